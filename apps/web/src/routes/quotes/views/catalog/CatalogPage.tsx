import { useInfiniteQuery } from '@tanstack/react-query';
import { Link } from '@tanstack/react-router';
import { useState } from 'react';
import { EmptyState, PageHeader, Skeleton } from '../../../../components/elements.tsx';
import { QueryError } from '../../../../components/QueryError.tsx';
import { formatAmount } from '../../../../lib/decimal-text.ts';
import { useScope } from '../../../../lib/scope.tsx';
import { useDebounced } from '../../../../lib/use-debounced.ts';
import { catalogItemsQuery } from '../../catalog-api.ts';
import type { CatalogItem } from '../../model.ts';
import '../../quotes.css';
import { ConceptDialog } from './ConceptDialog.tsx';
import { LoadMore } from '../../../../components/LoadMore.tsx';

export function CatalogPage() {
  const { scope, label, can } = useScope();
  if (scope.kind !== 'company' || !can('catalog', 'read'))
    return (
      <div className="stack">
        <PageHeader title="Catálogo" />
        <EmptyState title={scope.kind === 'company' ? `No tienes acceso al catálogo de ${label}` : 'Elige una empresa para ver su catálogo'} />
      </div>
    );
  return <Catalog />;
}

function Catalog() {
  const { key, label, scope, can } = useScope();
  const [search, setSearch] = useState('');
  const term = useDebounced(search.trim(), 300);
  const query = useInfiniteQuery(catalogItemsQuery(key, term));
  const [editing, setEditing] = useState<CatalogItem | 'new' | null>(null);
  const seeCosts = can('quote_costs', 'read');
  const canEdit = can('catalog', 'update') || can('quote_costs', 'update');
  const canCreate = can('catalog', 'create');
  const items = query.data?.pages.flatMap((p) => p.items) ?? [];

  return (
    <div className="stack">
      <PageHeader
        title="Catálogo"
        description={`Conceptos y precios de ${label}. El costo es privado y nunca se imprime.`}
        actions={
          canCreate && (
            <button type="button" className="button button--primary" onClick={() => setEditing('new')}>
              Nuevo concepto
            </button>
          )
        }
      />
      <div className="actions">
        <Link to="/c/$scope/cotizaciones/catalogo/impuestos" params={{ scope: scope.slug }}>
          Impuestos
        </Link>
        <Link to="/c/$scope/cotizaciones/catalogo/precios" params={{ scope: scope.slug }}>
          Listas de precios y ciudades
        </Link>
      </div>
      <label className="field">
        <span className="field__label">Buscar</span>
        <input className="input" type="search" placeholder="Nombre o clave" value={search} onChange={(e) => setSearch(e.target.value)} />
      </label>
      {query.isError && !query.data ? (
        <QueryError error={query.error} onRetry={() => void query.refetch()} companyName={label} />
      ) : query.isPending ? (
        <Skeleton height="12rem" label="Cargando catálogo" />
      ) : items.length === 0 ? (
        term ? (
          <EmptyState title="Ningún concepto coincide" />
        ) : (
          <EmptyState title="Este catálogo está vacío. Agrega el primer concepto." text={canCreate ? undefined : 'Pide a la Dirección que lo configure.'} />
        )
      ) : (
        <div className="table-wrap">
          <table className="table">
            <caption>{`Catálogo de ${label}`}</caption>
            <thead>
              <tr>
                <th scope="col">Concepto</th>
                <th scope="col">Unidad</th>
                <th scope="col" className="numeric">
                  Precio
                </th>
                {seeCosts && (
                  <th scope="col" className="numeric">
                    Costo (privado)
                  </th>
                )}
                <th scope="col">Estado</th>
                {canEdit && (
                  <th scope="col">
                    <span className="visually-hidden">Acciones</span>
                  </th>
                )}
              </tr>
            </thead>
            <tbody>
              {items.map((c) => (
                <tr key={c.id}>
                  <td>
                    {c.name}
                    {c.sku && <div className="text-muted">{c.sku}</div>}
                  </td>
                  <td>{c.unit}</td>
                  <td className="numeric">{formatAmount(c.unitPrice, c.currency)}</td>
                  {seeCosts && <td className="numeric">{c.cost ? formatAmount(c.cost.unitCost, c.cost.currency) : '—'}</td>}
                  <td>{c.isActive ? 'Activo' : 'Inactivo'}</td>
                  {canEdit && (
                    <td>
                      <button type="button" className="button button--small button--outline" onClick={() => setEditing(c)}>
                        {`Editar ${c.name}`}
                      </button>
                    </td>
                  )}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      <LoadMore query={query} />
      {editing && <ConceptDialog concept={editing === 'new' ? null : editing} onClose={() => setEditing(null)} />}
    </div>
  );
}
