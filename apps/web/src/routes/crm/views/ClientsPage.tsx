import { useInfiniteQuery } from '@tanstack/react-query';
import { Link, useNavigate, useSearch } from '@tanstack/react-router';
import { Plus, Users } from 'lucide-react';
import { useId, useState } from 'react';
import { Dialog } from '../../../components/Dialog.tsx';
import { FilterSearch } from '../../../components/FilterSearch.tsx';
import { EmptyState, PageHeader, Skeleton } from '../../../components/elements.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { showsError } from '../../../lib/errors.ts';
import { nextSearch } from '../../../lib/search.ts';
import { useScope } from '../../../lib/scope.tsx';
import { scopeSlug, type MeCompany } from '../../../lib/session.ts';
import { clientsQuery, type ClientFilters } from '../api.ts';
import { RELATIONSHIP_LABEL, RELATIONSHIP_TYPES } from '../model.ts';
import type { ClientsSearch } from '../routes.ts';
import '../crm.css';
import { ClientList } from './ClientList.tsx';
import { NewClientDialog } from './NewClientDialog.tsx';
import { LoadMore } from '../../../components/LoadMore.tsx';

export function ClientsPage() {
  const { me, scope, label, key, can } = useScope();
  const search = useSearch({ strict: false }) as ClientsSearch;
  const navigate = useNavigate();
  const [choosing, setChoosing] = useState(false);
  const [target, setTarget] = useState<MeCompany | null>(null);

  if (!can('crm', 'read'))
    return (
      <div className="stack">
        <PageHeader title="Clientes" />
        <EmptyState title={`No tienes acceso a Clientes en ${label}`} text="Si lo necesitas, pídelo a la Dirección." />
      </div>
    );

  const corporate = scope.kind === 'corporate';
  const creators = corporate ? me.companies.filter((c) => c.permissions.includes('crm:create')) : can('crm', 'create') ? [scope.company] : [];
  const write = (patch: Partial<Record<keyof ClientsSearch, unknown>>, replace = true) => {
    const next = nextSearch('merge-push', search as Record<string, unknown>, patch, { replace });
    void navigate({ to: '.', search: next.search as never, replace: next.replace });
  };
  const startNew = () => {
    if (creators.length === 1) setTarget(creators[0]!);
    else setChoosing(true);
  };
  const filters: ClientFilters = { q: search.q, relationshipType: search.tipo, status: search.estado, deleted: !!search.papelera };

  return (
    <div className="crm-page stack">
      <PageHeader
        title="Clientes"
        description={
          corporate
            ? 'Clientes de todas tus empresas. Cada empresa lleva su propio expediente e historial.'
            : `Personas y organizaciones con relación con ${scope.company.name}. Notas e historial son solo de esta empresa.`
        }
        actions={
          <>
            {can('crm', 'admin') && (
              <Link to="/c/$scope/clientes/duplicados" params={{ scope: scope.slug }} className="button button--outline">
                Posibles duplicados
              </Link>
            )}
            {creators.length > 0 && (
              <button type="button" className="button button--primary" onClick={startNew}>
                <Plus size={16} aria-hidden="true" /> Nuevo cliente
              </button>
            )}
          </>
        }
      />
      <Filters search={search} onWrite={write} />
      <Results
        filters={filters}
        scopeLabel={label}
        canCreate={creators.length > 0}
        onCreate={startNew}
        onClear={() => void navigate({ to: '.', search: {} as never, replace: true })}
        scopeKey={key}
        corporate={corporate}
        companies={me.companies}
      />
      <Dialog open={choosing} onOpenChange={setChoosing} title="¿En qué empresa registras al cliente?" description="El expediente y el historial quedan en esa empresa.">
        <div className="actions crm-company-choice">
          {creators.map((c) => (
            <button
              key={c.id}
              type="button"
              className="button button--outline"
              onClick={() => {
                setChoosing(false);
                setTarget(c);
              }}
            >
              {c.name}
            </button>
          ))}
        </div>
      </Dialog>
      {target && (
        <NewClientDialog
          company={target}
          onClose={() => setTarget(null)}
          onOpen={(company, id) => {
            setTarget(null);
            void navigate({ to: '/c/$scope/clientes/$companyContactId', params: { scope: scopeSlug(company), companyContactId: id } });
          }}
        />
      )}
    </div>
  );
}

function Results({
  filters,
  scopeLabel,
  canCreate,
  onCreate,
  onClear,
  scopeKey,
  corporate,
  companies,
}: {
  filters: ClientFilters;
  scopeLabel: string;
  canCreate: boolean;
  onCreate: () => void;
  onClear: () => void;
  scopeKey: ReturnType<typeof useScope>['key'];
  corporate: boolean;
  companies: readonly MeCompany[];
}) {
  const query = useInfiniteQuery(clientsQuery(scopeKey, filters));
  if (query.isPending)
    return (
      <div className="stack" aria-busy="true">
        <Skeleton label="Cargando clientes" />
        <Skeleton />
        <Skeleton width="80%" />
      </div>
    );
  if (showsError(query) || !query.data) return <QueryError error={query.error} onRetry={() => void query.refetch()} companyName={corporate ? null : scopeLabel} />;
  const seen = new Set<string>();
  const items = query.data.pages.flatMap((p) => p.items).filter((c) => !seen.has(c.id) && !!seen.add(c.id));
  const filtered = !!(filters.q || filters.relationshipType || filters.status || filters.deleted);
  if (!items.length) {
    if (filtered) {
      const title = filters.q
        ? `Ningún cliente coincide con «${filters.q}»`
        : filters.deleted
          ? 'La papelera está vacía'
          : 'Ningún cliente coincide con los filtros';
      return <EmptyState icon={Users} title={title} onClearFilters={onClear} />;
    }
    return (
      <EmptyState
        icon={Users}
        title={`Aún no hay clientes en ${scopeLabel}`}
        action={
          canCreate && (
            <button type="button" className="button button--primary button--small" onClick={onCreate}>
              Registrar el primero
            </button>
          )
        }
      />
    );
  }
  return (
    <div className="stack" aria-busy={query.isPlaceholderData || undefined}>
      <ClientList items={items} companies={companies} corporate={corporate} />
      <LoadMore query={query} className="crm-more" />
    </div>
  );
}

function Filters({ search, onWrite }: { search: ClientsSearch; onWrite: (patch: Partial<Record<keyof ClientsSearch, unknown>>) => void }) {
  const ids = useId();

  return (
    <div className="filters" role="search">
      <FilterSearch id={`${ids}-q`} value={search.q} placeholder="Nombre, correo, teléfono o RFC" maxLength={100} delay={300} onWrite={(q) => onWrite({ q })} />
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-type`}>
          Tipo
        </label>
        <select id={`${ids}-type`} value={search.tipo ?? ''} onChange={(e) => onWrite({ tipo: e.target.value || undefined })}>
          <option value="">Todos</option>
          {RELATIONSHIP_TYPES.map((t) => (
            <option key={t} value={t}>
              {RELATIONSHIP_LABEL[t]}
            </option>
          ))}
        </select>
      </div>
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-status`}>
          Estado
        </label>
        <select id={`${ids}-status`} value={search.estado ?? ''} onChange={(e) => onWrite({ estado: e.target.value || undefined })}>
          <option value="">Todos</option>
          <option value="active">Activos</option>
          <option value="inactive">Inactivos</option>
        </select>
      </div>
      <label className="check filters__trash">
        <input type="checkbox" checked={!!search.papelera} onChange={(e) => onWrite({ papelera: e.target.checked ? 1 : undefined })} />
        Papelera
      </label>
    </div>
  );
}
