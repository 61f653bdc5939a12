import { useQuery } from '@tanstack/react-query';
import { useNavigate, useSearch } from '@tanstack/react-router';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Alert, EmptyState, PageHeader } from '../../../components/elements.tsx';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { suggestionQuery, useCreateObligation } from '../api.ts';
import { FINANCE, formatMoney, formBody, formErrors, KIND_LABEL, KIND_SLUG, type FormValues, type Kind } from '../model.ts';
import type { FinanceNewSearch } from '../routes.ts';
import { ObligationFields } from './ObligationFields.tsx';
import { FinanceFrame, useOnline } from './parts.tsx';

export function NewReceivablePage() {
  return <NewObligation kind="receivable" />;
}

export function NewPayablePage() {
  return <NewObligation kind="payable" />;
}

function NewObligation({ kind }: { kind: Kind }) {
  const { scope, can } = useScope();
  return (
    <FinanceFrame>
      {scope.kind !== 'company' ? (
        <EmptyState title="Elige una empresa para registrar" text="En la vista Corporativo solo se consulta. Cambia a una empresa con el selector superior." />
      ) : !can(FINANCE, 'create') ? (
        <EmptyState title={`No puedes registrar cuentas en ${scope.company.name}`} text="Si lo necesitas, pídelo a la Dirección." />
      ) : (
        <ObligationForm kind={kind} />
      )}
    </FinanceFrame>
  );
}

function ObligationForm({ kind }: { kind: Kind }) {
  const { key, scope, can } = useScope();
  const company = scope.kind === 'company' ? scope.company : null;
  const search = useSearch({ strict: false }) as FinanceNewSearch;
  const navigate = useNavigate();
  const online = useOnline();
  const create = useCreateObligation(key, kind);
  const [values, setValues] = useState<FormValues>({
    contactId: search.contactId ?? null,
    projectId: search.projectId ?? null,
    concept: '',
    amount: '',
    currency: 'MXN',
    dueOn: '',
    invoiceReference: '',
    notes: '',
    requiresApproval: true,
  });
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [message, setMessage] = useState<string | null>(null);
  const quoteId = kind === 'receivable' ? search.quoteId : undefined;
  const suggestion = useQuery({ ...suggestionQuery(key, quoteId ?? ''), enabled: !!quoteId });
  // The first answer overwrites the form once; later edits are the person's.
  const prefilled = useRef(false);
  useEffect(() => {
    const s = suggestion.data;
    if (!s || prefilled.current) return;
    prefilled.current = true;
    setValues((v) => ({
      ...v,
      contactId: s.contactId,
      ...(s.projectId ? { projectId: s.projectId } : {}),
      concept: s.suggestedConcept,
      amount: s.suggestedAmount,
      currency: s.currency,
    }));
  }, [suggestion.data]);
  if (!company) return null;
  const words = KIND_LABEL[kind];

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (create.isPending) return;
    const local = formErrors(kind, values);
    setErrors(local);
    setMessage(null);
    if (Object.keys(local).length) return;
    create.mutate({ ...formBody(kind, values), ...(quoteId && suggestion.data ? { quoteId } : {}) }, {
      onSuccess: (o) => void navigate({ to: `/c/${scope.slug}/cobros-y-pagos/${KIND_SLUG[kind]}/${o.id}` }),
      onError: (err) => {
        if (err instanceof ApiError && err.code === 'VALIDATION_ERROR' && err.body.issues?.length) {
          setErrors(Object.fromEntries(err.body.issues.map((i) => [i.path, i.message])));
          return;
        }
        setMessage(err instanceof ApiError && err.status === 422 ? err.message : errorMessage(err));
      },
    });
  };

  return (
    <form className="stack card" onSubmit={submit} noValidate>
      <PageHeader title={`Nueva ${words.one}`} description={`Se registra en ${company.name}. El saldo lo calcula el servidor a partir de los pagos.`} />
      {suggestion.data && (
        <Alert tone="info" title={`Prellenado desde ${suggestion.data.quoteFolio}`}>
          {`Total aceptado ${formatMoney(suggestion.data.quotedTotal, suggestion.data.currency)}; ya comprometido ${formatMoney(suggestion.data.alreadyCommitted, suggestion.data.currency)}. Aceptar una cotización no registra ningún cobro.`}
        </Alert>
      )}
      {suggestion.isError && <Alert tone="warning">{errorMessage(suggestion.error)}</Alert>}
      <ObligationFields
        kind={kind}
        company={company}
        values={values}
        onChange={(patch) => setValues((v) => ({ ...v, ...patch }))}
        errors={errors}
        canApprove={can(FINANCE, 'approve')}
        disabled={create.isPending}
      />
      {message && <Alert tone="danger">{message}</Alert>}
      <div className="finance-actions">
        <button type="button" className="button button--outline" onClick={() => window.history.back()}>
          Cancelar
        </button>
        <button type="submit" className="button button--primary" disabled={create.isPending || !online}>
          Registrar
        </button>
      </div>
    </form>
  );
}
