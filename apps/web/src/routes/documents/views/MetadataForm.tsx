import { useEffect, useId, useState, type FormEvent } from 'react';
import { ConflictPanel, type ConflictRow } from '../../../components/offline/ConflictPanel.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { formatDateTime } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { usePatchDocument } from '../api.ts';
import { CATEGORY_LABEL, changedFields, CONFIDENTIALITY_LABEL, DOCUMENT_CATEGORIES, formOf, type Confidentiality, type DocumentDetail, type MetaForm } from '../model.ts';

function conflictRows(mine: MetaForm, current: DocumentDetail): ConflictRow[] {
  const theirs = formOf(current);
  return [
    { label: 'Título', mine: mine.title, current: theirs.title },
    { label: 'Categoría', mine: CATEGORY_LABEL[mine.category], current: CATEGORY_LABEL[theirs.category] },
    { label: 'Confidencialidad', mine: CONFIDENTIALITY_LABEL[mine.confidentiality], current: CONFIDENTIALITY_LABEL[theirs.confidentiality] },
    { label: 'Descripción', mine: mine.description, current: theirs.description },
    { label: 'Palabras clave', mine: mine.keywords, current: theirs.keywords },
    { label: 'Proyecto', mine: mine.projectId, current: theirs.projectId },
    { label: 'Cliente', mine: mine.companyContactId, current: theirs.companyContactId },
  ];
}

/** "Datos del documento": sends the version it is based on and only what changed. */
export function MetadataForm({ doc, disabled }: { doc: DocumentDetail; disabled: boolean }) {
  const ids = useId();
  const { key, me } = useScope();
  const company = me.companies.find((c) => c.id === doc.companyId);
  const patch = usePatchDocument(key, doc.id, doc.companyId);
  const [base, setBase] = useState(doc);
  const [values, setValues] = useState(() => formOf(doc));
  const [edited, setEdited] = useState(false);
  const [conflict, setConflict] = useState<DocumentDetail | null>(null);
  const [saved, setSaved] = useState(false);
  // Untouched, the form follows the stored document.
  useEffect(() => {
    if (!edited && !conflict) {
      setBase(doc);
      setValues(formOf(doc));
    }
  }, [doc]); // eslint-disable-line react-hooks/exhaustive-deps

  const readOnly = !doc.canEdit || !!doc.deletedAt;
  const set = <K extends keyof MetaForm>(k: K, v: MetaForm[K]) => {
    setEdited(true);
    setSaved(false);
    setValues((old) => ({ ...old, [k]: v }));
  };
  const privateAllowed = (company?.permissions.includes('documents:admin') && doc.ownerUserId === me.user.id) || doc.confidentiality === 'director_private';
  const submit = (e: FormEvent) => {
    e.preventDefault();
    patch.mutate(
      { version: base.version, ...changedFields(values, base) },
      {
        onSuccess: (next) => {
          setEdited(false);
          setSaved(true);
          if (next) setBase(next);
        },
        onError: (err) => {
          if (err instanceof ApiError && err.isConflict && err.body.current) setConflict(err.body.current as DocumentDetail);
        },
      },
    );
  };
  const library = [doc.projectName, doc.companyContactName].filter(Boolean).join(' · ') || (doc.projectId || doc.companyContactId ? 'Vinculado (nombre no disponible)' : 'General de la empresa');
  return (
    <section className="card stack" aria-labelledby={`${ids}-h`}>
      <h2 id={`${ids}-h`} className="card__title">
        Datos del documento
      </h2>
      <form className="stack" onSubmit={submit} noValidate>
        <fieldset className="stack" disabled={readOnly || disabled}>
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-title`}>
              Título
            </label>
            <input id={`${ids}-title`} value={values.title} maxLength={200} onChange={(e) => set('title', e.target.value)} />
          </div>
          {!doc.isTemplate && (
            <>
              <div className="field">
                <label className="field__label" htmlFor={`${ids}-cat`}>
                  Categoría
                </label>
                <select id={`${ids}-cat`} value={values.category} onChange={(e) => set('category', e.target.value as MetaForm['category'])}>
                  {DOCUMENT_CATEGORIES.map((c) => (
                    <option key={c} value={c}>
                      {CATEGORY_LABEL[c]}
                    </option>
                  ))}
                </select>
              </div>
              <div className="field">
                <label className="field__label" htmlFor={`${ids}-level`}>
                  Confidencialidad
                </label>
                <select id={`${ids}-level`} value={values.confidentiality} onChange={(e) => set('confidentiality', e.target.value as Confidentiality)}>
                  {(['normal', 'restricted', ...(privateAllowed ? ['director_private' as const] : [])] as Confidentiality[]).map((l) => (
                    <option key={l} value={l}>
                      {CONFIDENTIALITY_LABEL[l]}
                    </option>
                  ))}
                </select>
              </div>
            </>
          )}
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-desc`}>
              Descripción
            </label>
            <textarea id={`${ids}-desc`} value={values.description} maxLength={2000} rows={3} onChange={(e) => set('description', e.target.value)} />
          </div>
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-kw`}>
              Palabras clave
            </label>
            <input id={`${ids}-kw`} value={values.keywords} maxLength={500} aria-describedby={`${ids}-kw-hint`} onChange={(e) => set('keywords', e.target.value)} />
            <p id={`${ids}-kw-hint`} className="field__hint">
              Separadas por comas; ayudan a encontrarlo.
            </p>
          </div>
        </fieldset>
        <dl className="docs-meta">
          {!doc.isTemplate && (
            <>
              <dt>Expediente</dt>
              <dd>{library}</dd>
            </>
          )}
          <dt>Propietario</dt>
          <dd>
            {doc.ownerName} · creado {formatDateTime(doc.createdAt)}
          </dd>
        </dl>
        {conflict && (
          <ConflictPanel
            rows={conflictRows(values, conflict)}
            onKeepMine={() => {
              setBase(conflict);
              setConflict(null);
            }}
            onUseCurrent={() => {
              setBase(conflict);
              setValues(formOf(conflict));
              setEdited(false);
              setConflict(null);
            }}
          />
        )}
        {patch.isError && !conflict && !(patch.error instanceof ApiError && patch.error.isConflict) && (
          <p className="text-danger" role="alert">
            {errorMessage(patch.error, company?.name)}
          </p>
        )}
        {saved && <p role="status">Cambios guardados.</p>}
        {!readOnly && (
          <div className="actions">
            <SaveButton pending={patch.isPending} disabled={disabled || !!conflict || !values.title.trim()}>
              Guardar
            </SaveButton>
          </div>
        )}
      </form>
    </section>
  );
}
