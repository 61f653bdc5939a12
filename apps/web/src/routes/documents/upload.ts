import { unwrap } from '../../lib/api.ts';
import { api } from '../../lib/client.ts';
import { ApiError } from '../../lib/errors.ts';
import { formatBytes, MAX_BYTES, type Category, type Confidentiality, type DocumentDetail } from './model.ts';

export type UploadStage = { label: string; percent: number };

export interface NewDocumentFields {
  title: string;
  category: Category;
  confidentiality: Confidentiality;
  isTemplate: boolean;
  brandId?: string | null;
  projectId?: string | null;
  companyContactId?: string | null;
}

export type UploadPurpose =
  | { kind: 'new_document'; fields: NewDocumentFields; idempotencyKey: string }
  | { kind: 'new_version'; documentId: string; version: number; changeNote: string };

export async function sha256Hex(file: Blob): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', await file.arrayBuffer());
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
}

/** The bytes are already with the server: only the registration is left (a new version after a conflict). */
export class ReceivedUpload extends Error {
  constructor(
    readonly uploadId: string,
    readonly cause: ApiError,
  ) {
    super(cause.message);
  }
}

/**
 * Fingerprint, intent, bytes and registration of one file in `companyId`. A version conflict on
 * registering leaves the received upload usable: it is thrown as ReceivedUpload.
 */
export async function uploadWithIntent(
  file: File,
  companyId: string,
  purpose: UploadPurpose,
  onStage: (stage: UploadStage) => void,
): Promise<DocumentDetail | null> {
  if (file.size > MAX_BYTES) throw new ApiError(413, { code: 'FILE_TOO_LARGE', message: 'El archivo supera el máximo de 50 MB.' });
  const header = { 'X-Company-Id': companyId };
  onStage({ label: 'Calculando huella…', percent: 20 });
  const sha256 = await sha256Hex(file);
  const intent = await unwrap(
    api.POST('/api/v1/documents/upload-intents', {
      params: { header },
      body: {
        purpose: purpose.kind,
        ...(purpose.kind === 'new_version' ? { documentId: purpose.documentId } : {}),
        fileName: file.name,
        mimeType: file.type || 'application/octet-stream',
        sizeBytes: file.size,
        sha256,
      },
    }),
  );
  onStage({ label: `Subiendo… (${formatBytes(file.size)})`, percent: 60 });
  if (intent.driver === 's3' && intent.url) {
    // The signed address needs no credentials, and none are sent to it.
    const res = await fetch(intent.url, { method: 'PUT', headers: intent.headers, body: file, credentials: 'omit' });
    if (!res.ok) {
      const body = await res.json().catch(() => ({}));
      throw new ApiError(res.status, { code: body?.code ?? `HTTP_${res.status}`, message: body?.message });
    }
  } else {
    await unwrap(
      api.PUT('/api/v1/files/uploads/{uploadId}', {
        params: { path: { uploadId: intent.uploadId } },
        body: file as never,
        bodySerializer: (b: unknown) => b as BodyInit,
        headers: { 'Content-Type': 'application/octet-stream' },
      }),
    );
  }
  onStage({ label: 'Registrando…', percent: 90 });
  return register(intent.uploadId, companyId, purpose);
}

/** Registers an upload the server already holds. */
export async function register(uploadId: string, companyId: string, purpose: UploadPurpose): Promise<DocumentDetail | null> {
  const header = { 'X-Company-Id': companyId };
  if (purpose.kind === 'new_document') {
    const f = purpose.fields;
    return unwrap(
      api.POST('/api/v1/documents', {
        params: { header: { ...header, 'Idempotency-Key': purpose.idempotencyKey } },
        body: {
          uploadId,
          title: f.title.trim(),
          category: f.isTemplate ? 'template' : f.category,
          confidentiality: f.isTemplate ? 'normal' : f.confidentiality,
          isTemplate: f.isTemplate,
          ...(f.isTemplate && f.brandId ? { brandId: f.brandId } : {}),
          ...(!f.isTemplate && f.projectId ? { projectId: f.projectId } : {}),
          ...(!f.isTemplate && f.companyContactId ? { companyContactId: f.companyContactId } : {}),
        },
      }),
    ) as Promise<DocumentDetail>;
  }
  const note = purpose.changeNote.trim();
  try {
    await unwrap(
      api.POST('/api/v1/documents/{id}/versions', {
        params: { header, path: { id: purpose.documentId } },
        body: { version: purpose.version, uploadId, ...(note ? { changeNote: note } : {}) },
      }),
    );
  } catch (e) {
    if (e instanceof ApiError && e.isConflict) throw new ReceivedUpload(uploadId, e);
    throw e;
  }
  return null;
}
