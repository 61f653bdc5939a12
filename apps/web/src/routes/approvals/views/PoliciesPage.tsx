import { useQuery } from '@tanstack/react-query';
import { Link } from '@tanstack/react-router';
import { useId, useState, type FormEvent } from 'react';
import { EmptyState, PageHeader, Skeleton } from '../../../components/elements.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { showsError } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { evaluateOnce, policiesQuery } from '../api.ts';
import { CURRENCIES, SUBJECT_LABEL, SUBJECT_TYPES, isMoney, type ApprovalPolicy, type SubjectType } from '../model.ts';
import { conditionText } from '../policy.ts';
import '../approvals.css';
import { PolicyDialog } from './PolicyDialog.tsx';

export function PoliciesPage() {
  const { me, scope, key, can } = useScope();
  const [includeInactive, setIncludeInactive] = useState(false);
  const [editing, setEditing] = useState<ApprovalPolicy | 'new' | null>(null);
  const query = useQuery({ ...policiesQuery(key, includeInactive), enabled: can('approvals', 'read') });
  if (!can('approvals', 'read')) return <EmptyState title="No tienes acceso a Aprobaciones en este ámbito" />;

  const corporate = scope.kind === 'corporate';
  const editable = !corporate && can('finance', 'admin');
  const adminSomewhere = me.companies.some((c) => c.permissions.includes('finance:admin'));
  const policies = (query.data ?? []) as ApprovalPolicy[];

  return (
    <div className="stack">
      <Link to="/c/$scope/aprobaciones" params={{ scope: scope.slug }} className="small">
        ← Aprobaciones
      </Link>
      <PageHeader
        title="Políticas de autorización"
        description="Sin política aplicable, todo descuento, pago o contrato lo decide Director General."
        actions={
          editable && (
            <button type="button" className="button button--primary" onClick={() => setEditing('new')}>
              Nueva política
            </button>
          )
        }
      />
      {corporate && adminSomewhere && <p className="muted">Para crear o editar políticas, entra a la empresa correspondiente.</p>}
      <label className="checkbox">
        <input type="checkbox" checked={includeInactive} onChange={(e) => setIncludeInactive(e.target.checked)} /> Mostrar inactivas
      </label>
      {query.isPending ? (
        <Skeleton label="Cargando políticas" height="3rem" />
      ) : showsError(query) ? (
        <QueryError error={query.error} onRetry={() => void query.refetch()} />
      ) : policies.length === 0 ? (
        <EmptyState title="Sin políticas" text="Todo descuento, pago o contrato lo decide Director General." />
      ) : (
        <div className="table-wrap">
          <table className="table">
            <caption className="visually-hidden">Políticas de autorización</caption>
            <thead>
              <tr>
                <th scope="col">Prioridad</th>
                <th scope="col">Nombre</th>
                {corporate && <th scope="col">Empresa</th>}
                <th scope="col">Tipo</th>
                <th scope="col">Condición</th>
                <th scope="col">Decide</th>
                <th scope="col">Estado</th>
                {editable && <th scope="col">Editar</th>}
              </tr>
            </thead>
            <tbody>
              {policies.map((p) => (
                <tr key={p.id}>
                  <td>{p.priority}</td>
                  <td>{p.name}</td>
                  {corporate && <td>{me.companies.find((c) => c.id === p.companyId)?.name ?? '—'}</td>}
                  <td>{SUBJECT_LABEL[p.subjectType]}</td>
                  <td>{conditionText(p)}</td>
                  <td>{p.requiresApproval ? (p.approverRole?.name ?? '—') : 'No requiere'}</td>
                  <td>{p.isActive ? 'Activa' : 'Inactiva'}</td>
                  {editable && (
                    <td>
                      <button type="button" className="button button--ghost button--small" aria-label={`Editar ${p.name}`} onClick={() => setEditing(p)}>
                        Editar
                      </button>
                    </td>
                  )}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {scope.kind === 'company' && <Tester companyId={scope.company.id} />}
      {editing && scope.kind === 'company' && (
        <PolicyDialog companyId={scope.company.id} policy={editing === 'new' ? null : editing} onClose={() => setEditing(null)} />
      )}
    </div>
  );
}

function Tester({ companyId }: { companyId: string }) {
  const ids = useId();
  const [type, setType] = useState<SubjectType>('payment');
  const [amount, setAmount] = useState('');
  const [currency, setCurrency] = useState('MXN');
  const [pct, setPct] = useState('');
  const [result, setResult] = useState<string | null>(null);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    setResult('Evaluando…');
    evaluateOnce(companyId, {
      subjectType: type,
      ...(isMoney(amount) ? { amount: amount.trim(), currency } : {}),
      ...(type === 'discount' && pct.trim() ? { discountPct: pct.trim() } : {}),
    }).then(setResult, () => setResult('No se pudo evaluar. Revisa los datos.'));
  };

  return (
    <section className="card stack" aria-labelledby={`${ids}-h`}>
      <h2 id={`${ids}-h`}>Probar</h2>
      <form className="filters" onSubmit={submit}>
        <label className="field">
          <span className="field__label">Tipo</span>
          <select value={type} onChange={(e) => setType(e.target.value as SubjectType)}>
            {SUBJECT_TYPES.map((t) => (
              <option key={t} value={t}>
                {SUBJECT_LABEL[t]}
              </option>
            ))}
          </select>
        </label>
        <label className="field">
          <span className="field__label">Monto</span>
          <input inputMode="decimal" value={amount} onChange={(e) => setAmount(e.target.value)} />
        </label>
        <label className="field">
          <span className="field__label">Moneda</span>
          <select value={currency} onChange={(e) => setCurrency(e.target.value)}>
            {CURRENCIES.map((c) => (
              <option key={c}>{c}</option>
            ))}
          </select>
        </label>
        {type === 'discount' && (
          <label className="field">
            <span className="field__label">Descuento (%)</span>
            <input inputMode="decimal" value={pct} onChange={(e) => setPct(e.target.value)} />
          </label>
        )}
        <button type="submit" className="button button--outline">
          Probar
        </button>
      </form>
      {result && (
        <p role="status" aria-live="polite">
          {result}
        </p>
      )}
    </section>
  );
}
