import { useInfiniteQuery } from '@tanstack/react-query';
import { Link } from '@tanstack/react-router';
import { Badge, EmptyState, PageHeader, Skeleton } from '../../../components/elements.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { formatAmount } from '../../../lib/decimal-text.ts';
import { useScope } from '../../../lib/scope.tsx';
import { quotesQuery } from '../api.ts';
import { QUOTES } from '../model.ts';
import '../quotes.css';
import { CompanyGate } from './parts.tsx';
import { LoadMore } from '../../../components/LoadMore.tsx';

/** The company's quotes, latest change first, a page at a time. */
export function QuotesPage() {
  return (
    <CompanyGate title="Cotizaciones" action="read">
      <QuoteList />
    </CompanyGate>
  );
}

function QuoteList() {
  const { key, label, scope, can } = useScope();
  const query = useInfiniteQuery(quotesQuery(key));
  const items = query.data?.pages.flatMap((p) => p.items) ?? [];
  return (
    <div className="stack">
      <PageHeader
        title="Cotizaciones"
        description={`Cotizaciones de ${label}.`}
        actions={
          can(QUOTES, 'create') && (
            <Link to="/c/$scope/cotizaciones/nueva" params={{ scope: scope.slug }} className="button button--primary">
              Nueva cotización
            </Link>
          )
        }
      />
      {query.isError && !query.data ? (
        <QueryError error={query.error} onRetry={() => void query.refetch()} companyName={label} />
      ) : query.isPending ? (
        <Skeleton height="12rem" label="Cargando cotizaciones" />
      ) : items.length === 0 ? (
        <EmptyState title="Sin cotizaciones" text="Las cotizaciones de esta empresa aparecerán aquí." />
      ) : (
        <div className="table-wrap">
          <table className="table">
            <caption className="visually-hidden">{`Cotizaciones de ${label}`}</caption>
            <thead>
              <tr>
                <th scope="col">Número</th>
                <th scope="col">Título</th>
                <th scope="col">Cliente</th>
                <th scope="col">Estado</th>
                <th scope="col" className="numeric">
                  Total
                </th>
              </tr>
            </thead>
            <tbody>
              {items.map((q) => (
                <tr key={q.id}>
                  <td>
                    <Link to="/c/$scope/cotizaciones/$quoteId" params={{ scope: scope.slug, quoteId: q.id }}>
                      {q.number}
                    </Link>
                  </td>
                  <td>{q.title}</td>
                  <td>{q.clientName}</td>
                  <td>
                    <Badge>{q.statusLabel}</Badge>
                  </td>
                  <td className="numeric">{formatAmount(q.total, q.currency)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      <LoadMore query={query} />
    </div>
  );
}
