import { unwrap } from '../../lib/api.ts';
import { api } from '../../lib/client.ts';
import { ApiError } from '../../lib/errors.ts';
import { isDesktopHost } from '../../lib/host.ts';
import { invoke } from '../../lib/host-bridge.ts';

const CHUNK = 512 * 1024;

async function fetchFile(documentId: string, versionId: string, companyId: string, disposition: 'attachment' | 'inline') {
  const link = await unwrap(
    api.POST('/api/v1/documents/{id}/versions/{versionId}/download-link', {
      params: { header: { 'X-Company-Id': companyId }, path: { id: documentId, versionId } },
      body: { disposition },
    }),
  );
  return unwrap(api.GET('/api/v1/files/{token}', { params: { path: { token: link.token } }, parseAs: 'blob' })) as Promise<Blob>;
}

/** The file of one version; an expired link is asked for once more. */
export async function fetchVersion(documentId: string, versionId: string, companyId: string, disposition: 'attachment' | 'inline') {
  try {
    return await fetchFile(documentId, versionId, companyId, disposition);
  } catch (e) {
    if (e instanceof ApiError && e.code === 'FILE_LINK_EXPIRED') return fetchFile(documentId, versionId, companyId, disposition);
    throw e;
  }
}

function toBase64(bytes: Uint8Array): string {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

/**
 * Saves a version under its uploaded name: the browser's own download, or in the desktop window the
 * native save dialog, with the bytes handed over in bounded chunks. Answers where it went, or null
 * when the person cancelled.
 */
export async function downloadVersion(
  documentId: string,
  version: { id: string; originalFilename: string },
  companyId: string,
): Promise<string | null> {
  const blob = await fetchVersion(documentId, version.id, companyId, 'attachment');
  if (isDesktopHost()) {
    const start = await invoke<{ transferId: string | null }>('file_save', { action: 'begin', fileName: version.originalFilename, size: blob.size });
    if (!start.transferId) return null;
    const bytes = new Uint8Array(await blob.arrayBuffer());
    for (let at = 0; at < bytes.length; at += CHUNK)
      await invoke('file_save', { action: 'chunk', transferId: start.transferId, data: toBase64(bytes.subarray(at, at + CHUNK)) });
    const done = await invoke<{ path: string }>('file_save', { action: 'finish', transferId: start.transferId });
    return done.path;
  }
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = version.originalFilename;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
  return version.originalFilename;
}

/** Opens a viewable version in a new window without an opener. */
export async function viewVersion(documentId: string, versionId: string, companyId: string): Promise<void> {
  const blob = await fetchVersion(documentId, versionId, companyId, 'inline');
  const url = URL.createObjectURL(blob);
  window.open(url, '_blank', 'noopener,noreferrer');
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}
