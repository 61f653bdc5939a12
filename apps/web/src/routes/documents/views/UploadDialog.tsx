import { useQuery } from '@tanstack/react-query';
import { Upload } from 'lucide-react';
import { useId, useRef, useState, type DragEvent, type FormEvent } from 'react';
import { Dialog } from '../../../components/Dialog.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import type { MeCompany } from '../../../lib/session.ts';
import { brandsQuery, useInvalidateDocuments } from '../api.ts';
import {
  ACCEPT,
  CATEGORY_LABEL,
  CONFIDENTIALITY_HINT,
  CONFIDENTIALITY_LABEL,
  DOCUMENT_CATEGORIES,
  formatBytes,
  MAX_BYTES,
  titleFromFileName,
  TOO_LARGE,
  type Category,
  type Confidentiality,
  type DocumentDetail,
} from '../model.ts';
import { uploadWithIntent, type UploadStage } from '../upload.ts';
import { useScope } from '../../../lib/scope.tsx';
import { Progress, uploadFailure, UploadFailureAlert, type UploadFailure } from './Progress.tsx';

export interface UploadDefaults {
  projectId?: string;
  companyContactId?: string;
}

/** "Subir documento" or "Subir plantilla" into one company, chosen here in the corporate view. */
export function UploadDialog({
  companies,
  template = false,
  defaults,
  onClose,
  onUploaded,
}: {
  /** The companies it may go to; with one, it is fixed. */
  companies: readonly MeCompany[];
  template?: boolean;
  defaults?: UploadDefaults;
  onClose: () => void;
  onUploaded: (doc: DocumentDetail) => void;
}) {
  const ids = useId();
  const { key } = useScope();
  const invalidate = useInvalidateDocuments(key);
  const [companyId, setCompanyId] = useState(companies.length === 1 ? companies[0]!.id : '');
  const company = companies.find((c) => c.id === companyId);
  const [file, setFile] = useState<File | null>(null);
  const [fileError, setFileError] = useState<string | null>(null);
  const [title, setTitle] = useState('');
  const [category, setCategory] = useState<Category>('other');
  const [level, setLevel] = useState<Confidentiality>('normal');
  const [brandId, setBrandId] = useState('');
  const [stage, setStage] = useState<UploadStage | null>(null);
  const [failure, setFailure] = useState<UploadFailure | null>(null);
  const idempotency = useRef(crypto.randomUUID());
  const input = useRef<HTMLInputElement>(null);
  const brands = useQuery({ ...brandsQuery(key), enabled: template });
  const companyBrands = (brands.data?.items ?? []).filter((b) => b.companyId === companyId);
  const admin = !!company?.permissions.includes('documents:admin');
  const busy = stage !== null;

  const choose = (f: File | undefined) => {
    setFailure(null);
    if (!f) return;
    // Refused before any request is made.
    if (f.size > MAX_BYTES) {
      setFile(null);
      setFileError(TOO_LARGE);
      return;
    }
    setFileError(null);
    setFile(f);
    if (!title.trim()) setTitle(titleFromFileName(f.name));
  };
  const drop = (e: DragEvent) => {
    e.preventDefault();
    if (!busy) choose(e.dataTransfer.files[0]);
  };
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!file || !title.trim() || !company || (template && !brandId)) return;
    setFailure(null);
    try {
      const doc = await uploadWithIntent(
        file,
        company.id,
        {
          kind: 'new_document',
          idempotencyKey: idempotency.current,
          fields: {
            title,
            category,
            confidentiality: level,
            isTemplate: template,
            brandId,
            // The caller's library applies to the first company only.
            ...(company.id === companies[0]?.id ? defaults : {}),
          },
        },
        setStage,
      );
      await invalidate();
      if (doc) onUploaded(doc);
    } catch (err) {
      setFailure(uploadFailure(err, company.name));
      idempotency.current = crypto.randomUUID();
    } finally {
      setStage(null);
    }
  };

  const heading = template ? `Subir plantilla de ${company?.name ?? ''}` : `Subir documento a ${company?.name ?? ''}`;
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()} title={heading.trim()} preventClose={busy}>
      <form className="stack" onSubmit={submit} noValidate>
        {companies.length > 1 && (
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-company`}>
              ¿En qué empresa? *
            </label>
            <select id={`${ids}-company`} value={companyId} disabled={busy} onChange={(e) => setCompanyId(e.target.value)}>
              <option value="">Elige la empresa</option>
              {companies.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.name}
                </option>
              ))}
            </select>
          </div>
        )}
        <div className="docs-drop" onDragOver={(e) => e.preventDefault()} onDrop={drop}>
          <Upload size={20} aria-hidden="true" />
          <button type="button" className="button button--outline" disabled={busy} onClick={() => input.current?.click()}>
            Arrastra un archivo aquí o elige uno
          </button>
          <span className="muted small">PDF, imágenes, Office, texto · máx. 50 MB</span>
          <input ref={input} type="file" accept={ACCEPT} hidden aria-label="Archivo" onChange={(e) => choose(e.target.files?.[0])} />
          {file && (
            <p className="docs-file">
              {file.name} · {formatBytes(file.size)}
            </p>
          )}
          {fileError && (
            <p className="text-danger" role="alert">
              {fileError}
            </p>
          )}
        </div>
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-title`}>
            Título *
          </label>
          <input id={`${ids}-title`} value={title} maxLength={200} disabled={busy} onChange={(e) => setTitle(e.target.value)} />
        </div>
        {template ? (
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-brand`}>
              Marca *
            </label>
            <select id={`${ids}-brand`} value={brandId} disabled={busy} onChange={(e) => setBrandId(e.target.value)}>
              <option value="">Elige la marca</option>
              {companyBrands.map((b) => (
                <option key={b.id} value={b.id}>
                  {b.name}
                </option>
              ))}
            </select>
          </div>
        ) : (
          <>
            <div className="field">
              <label className="field__label" htmlFor={`${ids}-category`}>
                Categoría
              </label>
              <select id={`${ids}-category`} value={category} disabled={busy} onChange={(e) => setCategory(e.target.value as Category)}>
                {DOCUMENT_CATEGORIES.map((c) => (
                  <option key={c} value={c}>
                    {CATEGORY_LABEL[c]}
                  </option>
                ))}
              </select>
            </div>
            <fieldset className="field docs-levels" disabled={busy}>
              <legend className="field__label">Confidencialidad</legend>
              {(['normal', 'restricted', ...(admin ? ['director_private' as const] : [])] as Confidentiality[]).map((l) => (
                <label key={l} className="docs-level">
                  <input type="radio" name={`${ids}-level`} value={l} checked={level === l} onChange={() => setLevel(l)} />
                  <span>
                    {CONFIDENTIALITY_LABEL[l]}
                    <span className="muted small"> — {CONFIDENTIALITY_HINT[l]}</span>
                  </span>
                </label>
              ))}
            </fieldset>
          </>
        )}
        {stage && <Progress stage={stage} />}
        {failure && <UploadFailureAlert failure={failure} onPickAgain={() => input.current?.click()} />}
        <div className="actions">
          <SaveButton pending={busy} disabled={!file || !title.trim() || !company || (template && !brandId)}>
            Subir
          </SaveButton>
        </div>
      </form>
    </Dialog>
  );
}
