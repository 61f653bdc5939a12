import { useQuery } from '@tanstack/react-query';
import { Link, useNavigate, useSearch } from '@tanstack/react-router';
import { useId } from 'react';
import { Badge, EmptyState, PageHeader, Skeleton } from '../../../components/elements.tsx';
import { DateField } from '../../../components/DateTimeFields.tsx';
import { errorMessage } from '../../../lib/errors.ts';
import { realDate } from '../../../lib/search.ts';
import { useScope } from '../../../lib/scope.tsx';
import { closuresQuery } from '../api.ts';
import { CLOSURE_STATUS, contentText, listOrder, type ClosureStatus } from '../closures.ts';
import { businessDate, shortDateTime } from '../model.ts';
import type { ClosuresSearch } from '../routes.ts';
import '../my-day.css';

const STATUS_FILTER: [ClosureStatus | '', string][] = [
  ['', 'Todos'],
  ['draft', 'Borrador'],
  ['submitted', 'Enviado'],
  ['reviewed', 'Revisado'],
];

export function ClosuresPage() {
  const { me, scope, key } = useScope();
  const search = useSearch({ strict: false }) as ClosuresSearch;
  const navigate = useNavigate();
  const ids = useId();
  const from = realDate(search.desde);
  const to = realDate(search.hasta);
  const status = search.estado as ClosureStatus | undefined;
  const query = useQuery(closuresQuery(key, { from, to, status }));
  const companyName = scope.kind === 'company' ? scope.company.name : null;
  const set = (next: Partial<ClosuresSearch>) => void navigate({ to: '.', search: { ...search, ...next } as never, replace: true });
  const rows = listOrder(query.data?.items ?? []);

  return (
    <div className="closure-page stack">
      <PageHeader
        title="Cierres del día"
        description="Historial de cierres por empresa (por defecto, los últimos 14 días)."
        actions={
          <Link to={`/c/${scope.slug}/mi-dia/cierre` as never} search={{} as never}>
            Cerrar el día de hoy
          </Link>
        }
      />
      <div className="closure-filters" role="group" aria-label="Filtros">
        <div className="field">
          <label htmlFor={`${ids}-from`}>Desde</label>
          <DateField id={`${ids}-from`} value={from ?? ''} onChange={(v) => set({ desde: realDate(v) })} />
        </div>
        <div className="field">
          <label htmlFor={`${ids}-to`}>Hasta</label>
          <DateField id={`${ids}-to`} value={to ?? ''} onChange={(v) => set({ hasta: realDate(v) })} />
        </div>
        <div className="field">
          <label htmlFor={`${ids}-status`}>Estado</label>
          <select id={`${ids}-status`} value={status ?? ''} onChange={(e) => set({ estado: (e.target.value || undefined) as ClosuresSearch['estado'] })}>
            {STATUS_FILTER.map(([value, label]) => (
              <option key={label} value={value}>
                {label}
              </option>
            ))}
          </select>
        </div>
      </div>
      {query.isPending ? (
        <Skeleton label="Cargando el historial" height="6rem" />
      ) : query.isError && !query.data ? (
        <div className="alert alert--danger" role="alert">
          <div className="alert__body">
            <p className="alert__title">No se pudo cargar el historial</p>
            <p className="alert__text">{errorMessage(query.error, companyName)}</p>
          </div>
          <button type="button" className="button button--outline button--small" aria-label="Reintentar cargar el historial" onClick={() => void query.refetch()}>
            Reintentar
          </button>
        </div>
      ) : rows.length === 0 ? (
        <EmptyState title="Sin cierres en este periodo" text="Cambia las fechas o cierra el día de hoy." />
      ) : (
        <div className="table-wrap">
          <table className="table">
            <caption className="visually-hidden">Cierres del día</caption>
            <thead>
              <tr>
                <th scope="col">Fecha</th>
                <th scope="col">Empresa</th>
                <th scope="col">Estado</th>
                <th scope="col">Enviado</th>
                <th scope="col">Contenido</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((c) => {
                const company = me.companies.find((x) => x.id === c.companyId);
                const [label, tone] = CLOSURE_STATUS[c.status];
                return (
                  <tr key={c.id}>
                    <td>
                      <Link to={`/c/${scope.slug}/mi-dia/cierres/${c.id}` as never}>{businessDate(c.date)}</Link>
                    </td>
                    <td>
                      {company ? (
                        <span className="company-chip">
                          <span className="company-chip__dot" style={{ background: company.uiColor }} aria-hidden="true" />
                          {company.name}
                        </span>
                      ) : (
                        '—'
                      )}
                    </td>
                    <td>
                      <Badge tone={tone}>{label}</Badge>
                    </td>
                    <td>{c.submittedAt ? `${shortDateTime(c.submittedAt)}${c.submittedByName ? `, ${c.submittedByName}` : ''}` : '—'}</td>
                    <td>{contentText(c.counts)}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
