import { useQuery } from '@tanstack/react-query';
import { useId, useState, type FormEvent, type ReactNode } from 'react';
import { Dialog } from '../../../components/Dialog.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { useScope } from '../../../lib/scope.tsx';
import { useDebounced } from '../../../lib/use-debounced.ts';
import { pickerQuery } from '../api.ts';
import { CATEGORY_LABEL } from '../model.ts';
import { UploadDialog, type UploadDefaults } from './UploadDialog.tsx';

export interface PickedDocument {
  documentId: string;
  companyId: string;
  title: string;
}

/** Choose a document of a company's library, or upload a new one into it. */
export function DocumentPickerDialog({
  companyIds,
  allowUpload,
  uploadDefaults,
  title,
  submitLabel,
  pending = false,
  error,
  children,
  onPick,
  onClose,
}: {
  companyIds: readonly string[];
  allowUpload: boolean;
  uploadDefaults?: UploadDefaults;
  title: string;
  submitLabel: string;
  pending?: boolean;
  error?: ReactNode;
  children?: ReactNode;
  onPick: (picked: PickedDocument) => void;
  onClose: () => void;
}) {
  const ids = useId();
  const { me } = useScope();
  const [companyId, setCompanyId] = useState(companyIds[0] ?? '');
  const [term, setTerm] = useState('');
  const settled = useDebounced(term.trim(), 300);
  const [chosen, setChosen] = useState('');
  const [uploading, setUploading] = useState(false);
  const company = me.companies.find((c) => c.id === companyId);
  const canUpload = allowUpload && !!company?.permissions.includes('documents:create');
  const list = useQuery({ ...pickerQuery(companyId, settled.length >= 2 ? settled : ''), enabled: !!companyId });
  const items = list.data?.items ?? [];
  const picked = items.find((d) => d.id === chosen);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (picked) onPick({ documentId: picked.id, companyId: picked.companyId, title: picked.title });
  };
  if (uploading && company)
    return (
      <UploadDialog
        companies={[company]}
        defaults={companyId === companyIds[0] ? uploadDefaults : undefined}
        onClose={() => setUploading(false)}
        onUploaded={(doc) => {
          setUploading(false);
          onPick({ documentId: doc.id, companyId: doc.companyId, title: doc.title });
        }}
      />
    );
  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title={title}
      description={
        allowUpload
          ? 'Elige un documento del expediente de la empresa o sube uno nuevo.'
          : 'Elige un documento del expediente de la empresa. Para subir uno nuevo, hazlo primero en Documentos.'
      }
      preventClose={pending}
    >
      <form className="stack" onSubmit={submit} noValidate>
        {companyIds.length > 1 && (
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-company`}>
              Expediente de la empresa
            </label>
            <select id={`${ids}-company`} value={companyId} onChange={(e) => setCompanyId(e.target.value)}>
              {companyIds.map((id) => (
                <option key={id} value={id}>
                  {me.companies.find((c) => c.id === id)?.name ?? id}
                </option>
              ))}
            </select>
          </div>
        )}
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-q`}>
            Buscar
          </label>
          <input id={`${ids}-q`} type="search" placeholder="Título o palabra clave" value={term} onChange={(e) => setTerm(e.target.value)} />
        </div>
        <fieldset className="docs-picker" aria-busy={list.isFetching || undefined}>
          <legend className="visually-hidden">Documentos</legend>
          {items.length === 0 && !list.isPending && <p className="muted">No hay documentos que coincidan.</p>}
          {items.map((d) => (
            <label key={d.id} className="docs-level">
              <input type="radio" name={`${ids}-doc`} value={d.id} checked={chosen === d.id} onChange={() => setChosen(d.id)} />
              <span>
                {d.title}
                <span className="muted small"> · {CATEGORY_LABEL[d.category]}</span>
              </span>
            </label>
          ))}
        </fieldset>
        {children}
        {error}
        <div className="actions">
          {canUpload && (
            <button type="button" className="button button--outline" onClick={() => setUploading(true)}>
              Subir archivo nuevo
            </button>
          )}
          <SaveButton pending={pending} disabled={!picked}>
            {submitLabel}
          </SaveButton>
        </div>
      </form>
    </Dialog>
  );
}
