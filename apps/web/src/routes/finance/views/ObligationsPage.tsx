import { useQuery } from '@tanstack/react-query';
import { Link, useNavigate, useSearch } from '@tanstack/react-router';
import { useState } from 'react';
import { Alert, EmptyState, Skeleton } from '../../../components/elements.tsx';
import { FilterSearch } from '../../../components/FilterSearch.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { errorMessage } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { exportObligations, obligationsQuery } from '../api.ts';
import { FINANCE, formatMoney, hasFilters, KIND_LABEL, KIND_SLUG, outstandingLine, pageCount, type Kind, type ListSearch } from '../model.ts';
import { CompanyChip, Day, FinanceFrame, ObligationBadges, Pager } from './parts.tsx';

export function ReceivablesPage() {
  return <ObligationsPage kind="receivable" />;
}

export function PayablesPage() {
  return <ObligationsPage kind="payable" />;
}

function ObligationsPage({ kind }: { kind: Kind }) {
  return (
    <FinanceFrame>
      <ObligationList key={kind} kind={kind} />
    </FinanceFrame>
  );
}

function ObligationList({ kind }: { kind: Kind }) {
  const { key, scope, label, can } = useScope();
  const search = useSearch({ strict: false }) as ListSearch;
  const navigate = useNavigate();
  const query = useQuery(obligationsQuery(key, kind, search));
  const [exporting, setExporting] = useState(false);
  const [exportError, setExportError] = useState<string | null>(null);
  const words = KIND_LABEL[kind];
  const base = `/c/${scope.slug}/cobros-y-pagos/${KIND_SLUG[kind]}`;
  // Each filter change replaces the entry and goes back to the first page.
  const setFilter = (patch: Partial<ListSearch>) =>
    void navigate({ to: base, search: { ...search, ...patch, pagina: undefined } as never, replace: true });
  const corporate = scope.kind !== 'company';
  const page = query.data;

  const runExport = async () => {
    setExporting(true);
    setExportError(null);
    try {
      await exportObligations(key, kind, search);
    } catch (e) {
      setExportError(errorMessage(e, label));
    } finally {
      setExporting(false);
    }
  };

  return (
    <section className="stack" aria-label={words.many}>
      <div className="finance-toolbar">
        <div className="field">
          <label htmlFor={`estado-${kind}`}>Estado</label>
          <select id={`estado-${kind}`} value={search.estado ?? 'pendientes'} onChange={(e) => setFilter({ estado: e.target.value as ListSearch['estado'] })}>
            <option value="pendientes">Pendientes</option>
            <option value="pagadas">Pagadas</option>
            <option value="canceladas">Canceladas</option>
            <option value="todas">Todas</option>
          </select>
        </div>
        {kind === 'payable' && (
          <div className="field">
            <label htmlFor="autorizacion">Autorización</label>
            <select id="autorizacion" value={search.autorizacion ?? ''} onChange={(e) => setFilter({ autorizacion: (e.target.value || undefined) as ListSearch['autorizacion'] })}>
              <option value="">Todas</option>
              <option value="scheduled">Programados</option>
              <option value="requested">Por autorizar</option>
              <option value="authorized">Autorizados</option>
            </select>
          </div>
        )}
        <label className="finance-check">
          <input type="checkbox" checked={!!search.vencidas} onChange={(e) => setFilter({ vencidas: e.target.checked || undefined })} />
          Solo vencidas
        </label>
        <div className="field">
          <label htmlFor={`q-${kind}`}>Buscar</label>
          <FilterSearch id={`q-${kind}`} value={search.q} placeholder="Folio o concepto" maxLength={100} delay={300} onWrite={(q) => setFilter({ q })} />
        </div>
        <div className="finance-toolbar__actions">
          {can(FINANCE, 'export') && (
            <button type="button" className="button button--outline" disabled={exporting} onClick={() => void runExport()}>
              Exportar
            </button>
          )}
          {!corporate && can(FINANCE, 'create') && (
            <Link to={`${base}/nueva`} className="button button--primary">
              {kind === 'receivable' ? 'Nueva por cobrar' : 'Nueva por pagar'}
            </Link>
          )}
        </div>
      </div>
      {exportError && <Alert tone="danger">{exportError}</Alert>}
      {query.isError && !page ? (
        <QueryError error={query.error} onRetry={() => void query.refetch()} companyName={label} />
      ) : !page ? (
        <div className="stack" aria-label={`Cargando ${words.many.toLowerCase()}`}>
          {[0, 1, 2, 3, 4].map((n) => (
            <Skeleton key={n} height="2.25rem" />
          ))}
        </div>
      ) : page.items.length === 0 ? (
        hasFilters(search) ? (
          <EmptyState title="Ningún registro coincide con los filtros" onClearFilters={() => void navigate({ to: base, search: {} as never, replace: true })} />
        ) : (
          <EmptyState
            title={`Aún no hay ${words.many.toLowerCase()} en ${label}`}
            text={corporate ? 'Elige una empresa para registrar.' : undefined}
            action={
              !corporate && can(FINANCE, 'create') ? (
                <Link to={`${base}/nueva`}>{`Nueva ${words.one}`}</Link>
              ) : undefined
            }
          />
        )
      ) : (
        <>
          <div className="table-wrap finance-table">
            <table className="table">
              <caption className="visually-hidden">{`${words.many} de ${label}`}</caption>
              <thead>
                <tr>
                  <th scope="col">Folio</th>
                  {corporate && <th scope="col">Empresa</th>}
                  <th scope="col">{words.counterpart}</th>
                  <th scope="col">Concepto</th>
                  <th scope="col">Vence</th>
                  <th scope="col" className="numeric">
                    Saldo
                  </th>
                  <th scope="col">Estado</th>
                </tr>
              </thead>
              <tbody>
                {page.items.map((o) => (
                  <tr key={o.id}>
                    <td>
                      <Link to={`${base}/${o.id}`}>{o.folio}</Link>
                    </td>
                    {corporate && (
                      <td>
                        <CompanyChip company={o.company} />
                      </td>
                    )}
                    <td>{o.contact.displayName}</td>
                    <td>{o.concept}</td>
                    <td>
                      <Day date={o.dueOn} />
                    </td>
                    <td className="numeric">{formatMoney(o.balance, o.currency)}</td>
                    <td>
                      <ObligationBadges o={o} />
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
          <ul className="finance-cards" aria-label={words.many}>
            {page.items.map((o) => (
              <li key={o.id} className="finance-card">
                <div className="finance-card__head">
                  <Link to={`${base}/${o.id}`}>{o.folio}</Link>
                  <ObligationBadges o={o} />
                </div>
                <p>{o.contact.displayName}</p>
                <p className="muted">{o.concept}</p>
                <p className="numeric">{formatMoney(o.balance, o.currency)}</p>
              </li>
            ))}
          </ul>
          <p className="finance-total">
            <strong>Total pendiente:</strong> {outstandingLine(page.outstandingByCurrency)}
          </p>
          <Pager
            page={page.page}
            pages={pageCount(page.total, page.pageSize)}
            onPage={(n) => void navigate({ to: base, search: { ...search, pagina: n > 1 ? n : undefined } as never })}
          />
        </>
      )}
    </section>
  );
}
