import { useQuery } from '@tanstack/react-query';
import { useNavigate } from '@tanstack/react-router';
import { useId, useState, type FormEvent, type ReactNode } from 'react';
import { Dialog } from '../../../components/Dialog.tsx';
import { Alert } from '../../../components/elements.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { useScope } from '../../../lib/scope.tsx';
import { scopeSlug, type MeCompany } from '../../../lib/session.ts';
import { useDebounced } from '../../../lib/use-debounced.ts';
import { evaluationQuery, useCreateApproval } from '../api.ts';
import { MAX_EVIDENCE, createBody, draftFrom, emptyDraft, evaluationInput, validateDraft, type Draft } from '../draft.ts';
import { CURRENCIES, DIRECT_TYPES, METHODS, METHOD_LABEL, SUBJECT_LABEL, approvalErrorText, newIdempotencyKey, previewDiscount, type ApprovalDetail } from '../model.ts';

export function NewRequestDialog({ companies, from, onClose }: { companies: readonly MeCompany[]; from?: ApprovalDetail; onClose: () => void }) {
  const { scope, key } = useScope();
  const navigate = useNavigate();
  const ids = useId();
  const create = useCreateApproval(key);
  const corporate = scope.kind === 'corporate';
  const firstCompany = scope.kind === 'company' ? scope.company.id : (companies[0]?.id ?? '');
  const [draft, setDraft] = useState<Draft>(() => (from ? draftFrom(from, firstCompany) : emptyDraft(firstCompany)));
  // One key for the life of the dialog: a second submit is the same request, never another one.
  const [idempotencyKey] = useState(newIdempotencyKey);
  const [tried, setTried] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const set = (patch: Partial<Draft>) => setDraft((d) => ({ ...d, ...patch }));
  const errors = tried ? validateDraft(draft) : [];
  const preview = draft.type === 'discount' ? previewDiscount(draft.baseAmount, draft.discountPct) : null;
  const input = useDebounced(evaluationInput(draft), 400);
  const evaluation = useQuery(evaluationQuery(draft.companyId, input));

  const submit = (event: FormEvent) => {
    event.preventDefault();
    setTried(true);
    if (validateDraft(draft).length) return;
    setFailure(null);
    create.mutate(
      { companyId: draft.companyId, body: createBody(draft, idempotencyKey) },
      {
        onSuccess: (created) => {
          onClose();
          const company = companies.find((c) => c.id === created.companyId);
          const slug = corporate && company ? scopeSlug(company) : scope.slug;
          void navigate({ to: '/c/$scope/aprobaciones/$approvalId', params: { scope: slug, approvalId: created.id } });
        },
        onError: (error) => setFailure(approvalErrorText(error)),
      },
    );
  };

  const field = (id: string, label: string, control: ReactNode, hint?: string) => (
    <div className="field">
      <label className="field__label" htmlFor={`${ids}-${id}`}>
        {label}
      </label>
      {control}
      {hint && <p className="field__hint">{hint}</p>}
    </div>
  );
  const text = (id: keyof Draft, label: string, max: number, multiline = false) =>
    field(
      id,
      label,
      multiline ? (
        <textarea id={`${ids}-${id}`} maxLength={max} value={draft[id] as string} onChange={(e) => set({ [id]: e.target.value })} />
      ) : (
        <input id={`${ids}-${id}`} maxLength={max} value={draft[id] as string} onChange={(e) => set({ [id]: e.target.value })} />
      ),
    );
  const amount = (id: 'amount' | 'baseAmount', label: string) =>
    field(id, label, <input id={`${ids}-${id}`} inputMode="decimal" autoComplete="off" value={draft[id]} onChange={(e) => set({ [id]: e.target.value })} />);
  const date = (id: 'dueOn' | 'startsOn' | 'endsOn', label: string) =>
    field(id, label, <input id={`${ids}-${id}`} type="date" value={draft[id]} onChange={(e) => set({ [id]: e.target.value })} />);
  const currency = field(
    'currency',
    'Moneda',
    <select id={`${ids}-currency`} value={draft.currency} onChange={(e) => set({ currency: e.target.value })}>
      {CURRENCIES.map((c) => (
        <option key={c}>{c}</option>
      ))}
    </select>,
  );

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title="Nueva solicitud de aprobación"
      description="Quien tenga la facultad de autorizar recibirá la solicitud en su bandeja."
      preventClose={create.isPending}
    >
      <form className="stack" onSubmit={submit} noValidate>
        {failure && <Alert tone="danger" title="No se registró la solicitud">{failure}</Alert>}
        {corporate &&
          field(
            'company',
            'Empresa',
            <select id={`${ids}-company`} value={draft.companyId} onChange={(e) => set({ companyId: e.target.value })}>
              {companies.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.name}
                </option>
              ))}
            </select>,
          )}
        <fieldset className="field">
          <legend className="field__label">Tipo</legend>
          {DIRECT_TYPES.map((t) => (
            <label key={t} className="radio">
              <input type="radio" name={`${ids}-type`} checked={draft.type === t} onChange={() => set({ type: t })} /> {SUBJECT_LABEL[t]}
            </label>
          ))}
        </fieldset>
        {text('title', 'Título', 200)}
        {draft.type === 'discount' && (
          <>
            {text('counterparty', 'Cliente', 200)}
            {amount('baseAmount', 'Monto base')}
            {field('discountPct', 'Descuento (%)', <input id={`${ids}-discountPct`} inputMode="decimal" autoComplete="off" value={draft.discountPct} onChange={(e) => set({ discountPct: e.target.value })} />)}
            {currency}
            <p className="small" aria-live="polite">
              {preview
                ? `Descuento ${preview.discount} · Monto final ${preview.final} (cálculo informativo)`
                : 'Escribe el monto base y el porcentaje para ver el descuento.'}
            </p>
            {text('reason', 'Motivo', 2000, true)}
          </>
        )}
        {draft.type === 'payment' && (
          <>
            {text('payee', 'Beneficiario', 200)}
            {text('concept', 'Concepto', 500)}
            {amount('amount', 'Monto')}
            {currency}
            {date('dueOn', 'Vence')}
            {field(
              'method',
              'Forma de pago',
              <select id={`${ids}-method`} value={draft.method} onChange={(e) => set({ method: e.target.value as Draft['method'] })}>
                {METHODS.map((m) => (
                  <option key={m} value={m}>
                    {METHOD_LABEL[m]}
                  </option>
                ))}
              </select>,
            )}
          </>
        )}
        {draft.type === 'contract' && (
          <>
            {text('counterparty', 'Contraparte', 200)}
            {amount('amount', 'Monto (opcional)')}
            {currency}
            {date('startsOn', 'Inicio')}
            {date('endsOn', 'Término')}
            {field(
              'keyTerms',
              'Términos clave',
              <textarea id={`${ids}-keyTerms`} value={draft.keyTerms} onChange={(e) => set({ keyTerms: e.target.value })} />,
              'Uno por renglón.',
            )}
          </>
        )}
        {text('summary', 'Resumen', 4000, true)}
        {input && draft.companyId && (
          <p className="small muted" aria-live="polite">
            {evaluation.isFetching ? 'Consultando la política aplicable…' : (evaluation.data?.reason ?? '')}
          </p>
        )}
        <EvidenceRows draft={draft} onChange={(evidence) => set({ evidence })} ids={ids} />
        {errors.length > 0 && (
          <div role="alert" className="alert alert--danger">
            <div className="alert__body">
              <p className="alert__title">Revisa la solicitud</p>
              <ul className="appr-errors">
                {errors.map((e) => (
                  <li key={e}>{e}</li>
                ))}
              </ul>
            </div>
          </div>
        )}
        <SaveButton pending={create.isPending}>{create.isPending ? 'Enviando…' : 'Solicitar aprobación'}</SaveButton>
      </form>
    </Dialog>
  );
}

function EvidenceRows({ draft, onChange, ids }: { draft: Draft; onChange: (list: Draft['evidence']) => void; ids: string }) {
  const list = draft.evidence;
  const patch = (i: number, p: Partial<Draft['evidence'][number]>) => onChange(list.map((e, j) => (j === i ? { ...e, ...p } : e)));
  const add = (kind: 'note' | 'link') => onChange([...list, { kind, label: '', note: '', url: '' }]);
  return (
    <fieldset className="field appr-evidence-rows">
      <legend className="field__label">Evidencia</legend>
      {list.map((e, i) => (
        <div key={i} className="appr-evidence-row stack">
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-ev${i}-label`}>
              {e.kind === 'note' ? 'Etiqueta (opcional)' : 'Nombre del enlace'}
            </label>
            <input id={`${ids}-ev${i}-label`} maxLength={200} value={e.label} onChange={(ev) => patch(i, { label: ev.target.value })} />
          </div>
          {e.kind === 'note' ? (
            <div className="field">
              <label className="field__label" htmlFor={`${ids}-ev${i}-note`}>
                Nota
              </label>
              <textarea id={`${ids}-ev${i}-note`} maxLength={4000} value={e.note} onChange={(ev) => patch(i, { note: ev.target.value })} />
            </div>
          ) : (
            <div className="field">
              <label className="field__label" htmlFor={`${ids}-ev${i}-url`}>
                Enlace
              </label>
              <input id={`${ids}-ev${i}-url`} type="url" maxLength={2000} value={e.url} onChange={(ev) => patch(i, { url: ev.target.value })} />
            </div>
          )}
          <button type="button" className="button button--ghost button--small" onClick={() => onChange(list.filter((_, j) => j !== i))}>
            Quitar evidencia
          </button>
        </div>
      ))}
      {list.length < MAX_EVIDENCE && (
        <div className="actions">
          <button type="button" className="button button--outline button--small" onClick={() => add('note')}>
            Nota
          </button>
          <button type="button" className="button button--outline button--small" onClick={() => add('link')}>
            Enlace
          </button>
        </div>
      )}
      <p className="field__hint">Los documentos del expediente se adjuntan desde la solicitud, una vez creada.</p>
    </fieldset>
  );
}
