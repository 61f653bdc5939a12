import { useInfiniteQuery } from '@tanstack/react-query';
import { useId, useRef, useState, type FormEvent } from 'react';
import { Dialog } from '../../../components/Dialog.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { errorMessage } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { documentsQuery, useInstantiate } from '../api.ts';
import { CATEGORY_LABEL, DOCUMENT_CATEGORIES, titleFromTemplate, type Category, type DocumentDetail } from '../model.ts';

const TEMPLATES = { view: 'templates', sort: 'title_asc' } as const;

/** "Usar plantilla": a new document with a copy of the template's current file. */
export function TemplateDialog({
  defaults,
  onClose,
  onCreated,
}: {
  defaults: { projectId?: string; companyContactId?: string };
  onClose: () => void;
  onCreated: (doc: DocumentDetail) => void;
}) {
  const ids = useId();
  const { me, scope, key } = useScope();
  const list = useInfiniteQuery(documentsQuery(key, TEMPLATES, 100));
  const instantiate = useInstantiate(key);
  const [templateId, setTemplateId] = useState('');
  const [title, setTitle] = useState('');
  const [category, setCategory] = useState<Category>('other');
  const idempotency = useRef(crypto.randomUUID());
  const templates = list.data?.pages[0]?.items ?? [];
  const chosen = templates.find((t) => t.id === templateId);
  const companyName = (id: string) => me.companies.find((c) => c.id === id)?.name ?? '';

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!chosen || !title.trim()) return;
    instantiate.mutate(
      { templateId: chosen.id, companyId: chosen.companyId, key: idempotency.current, title, category, ...defaults },
      { onSuccess: onCreated },
    );
  };
  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title="Usar plantilla"
      description="Se crea un documento nuevo con una copia del archivo vigente de la plantilla."
      preventClose={instantiate.isPending}
    >
      {!list.isPending && templates.length === 0 ? (
        <div className="empty-state">
          <p className="empty-state__title">Aún no hay plantillas.</p>
          <p className="empty-state__text">La Dirección puede subir una por marca.</p>
        </div>
      ) : (
        <form className="stack" onSubmit={submit} noValidate>
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-t`}>
              Plantilla *
            </label>
            <select
              id={`${ids}-t`}
              value={templateId}
              onChange={(e) => {
                setTemplateId(e.target.value);
                const t = templates.find((x) => x.id === e.target.value);
                if (t) setTitle(titleFromTemplate(t.title));
              }}
            >
              <option value="">Elige una plantilla</option>
              {templates.map((t) => (
                <option key={t.id} value={t.id}>
                  {t.title} — {t.brandName ?? ''}
                  {scope.kind === 'corporate' && ` (${companyName(t.companyId)})`}
                </option>
              ))}
            </select>
          </div>
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-title`}>
              Título del documento nuevo *
            </label>
            <input id={`${ids}-title`} value={title} maxLength={200} onChange={(e) => setTitle(e.target.value)} />
          </div>
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-c`}>
              Categoría
            </label>
            <select id={`${ids}-c`} value={category} onChange={(e) => setCategory(e.target.value as Category)}>
              {DOCUMENT_CATEGORIES.map((c) => (
                <option key={c} value={c}>
                  {CATEGORY_LABEL[c]}
                </option>
              ))}
            </select>
          </div>
          {instantiate.isError && (
            <p className="text-danger" role="alert">
              {errorMessage(instantiate.error, chosen ? companyName(chosen.companyId) : null)}
            </p>
          )}
          <div className="actions">
            <SaveButton pending={instantiate.isPending} disabled={!chosen || !title.trim()}>
              Crear documento
            </SaveButton>
          </div>
        </form>
      )}
    </Dialog>
  );
}
