import { useInfiniteQuery } from '@tanstack/react-query';
import { Link, useNavigate, useSearch } from '@tanstack/react-router';
import { FolderKanban, Plus } from 'lucide-react';
import { useId, useState } from 'react';
import { FilterSearch } from '../../../components/FilterSearch.tsx';
import { EmptyState, PageHeader, Skeleton } from '../../../components/elements.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { showsError } from '../../../lib/errors.ts';
import { nextSearch } from '../../../lib/search.ts';
import { useScope } from '../../../lib/scope.tsx';
import { scopeSlug, type MeCompany } from '../../../lib/session.ts';
import { projectsQuery } from '../projects-api.ts';
import { STATUS_FILTERS, type ProjectFilters } from '../projects-model.ts';
import type { ProjectsSearch } from '../routes.ts';
import '../work.css';
import { ProjectDialog } from './ProjectDialog.tsx';
import { ProjectList } from './ProjectList.tsx';
import { LoadMore } from '../../../components/LoadMore.tsx';

export function ProjectsPage() {
  const { me, scope, label, key, can } = useScope();
  const search = useSearch({ strict: false }) as ProjectsSearch;
  const navigate = useNavigate();
  const [creating, setCreating] = useState(false);

  if (!can('projects', 'read'))
    return (
      <div className="stack">
        <PageHeader title="Proyectos" />
        <EmptyState title={`No tienes acceso a Proyectos en ${label}`} text="Si lo necesitas, pídelo a la Dirección." />
      </div>
    );

  const corporate = scope.kind === 'corporate';
  const creators = corporate ? me.companies.filter((c) => c.permissions.includes('projects:create')) : can('projects', 'create') ? [scope.company] : [];
  const write = (patch: Partial<Record<keyof ProjectsSearch, unknown>>) => {
    const next = nextSearch('merge-push', search as Record<string, unknown>, patch, { replace: true });
    void navigate({ to: '.', search: next.search as never, replace: true });
  };
  const filters: ProjectFilters = { status: search.status, q: search.q, owner: search.owner, trash: !!search.trash };

  return (
    <div className="projects-page stack">
      <PageHeader
        title="Proyectos"
        description={corporate ? 'Todas tus empresas' : scope.company.name}
        actions={
          <>
            <Link to={'/c/$scope/proyectos/plantillas' as never} params={{ scope: scope.slug } as never} className="button button--outline">
              Plantillas de procesos
            </Link>
            {creators.length > 0 && (
              <button type="button" className="button button--primary" onClick={() => setCreating(true)}>
                <Plus size={16} aria-hidden="true" /> Nuevo proyecto
              </button>
            )}
          </>
        }
      />
      <Filters search={search} onWrite={write} canTrash={can('projects', 'update')} />
      <Results
        filters={filters}
        corporate={corporate}
        companyName={corporate ? null : scope.company.name}
        scopeKey={key}
        companies={me.companies}
        onClear={() => void navigate({ to: '.', search: {} as never, replace: true })}
      />
      {creating && (
        <ProjectDialog
          companies={creators}
          onClose={() => setCreating(false)}
          onSaved={(project) => {
            setCreating(false);
            const company = me.companies.find((c) => c.id === project.companyId);
            const slug = corporate || !company ? scope.slug : scopeSlug(company);
            void navigate({ to: '/c/$scope/proyectos/$projectId' as never, params: { scope: slug, projectId: project.id } as never });
          }}
        />
      )}
    </div>
  );
}

function Results({
  filters,
  corporate,
  companyName,
  scopeKey,
  companies,
  onClear,
}: {
  filters: ProjectFilters;
  corporate: boolean;
  companyName: string | null;
  scopeKey: ReturnType<typeof useScope>['key'];
  companies: readonly MeCompany[];
  onClear: () => void;
}) {
  const query = useInfiniteQuery(projectsQuery(scopeKey, filters));
  if (query.isPending)
    return (
      <div className="stack" aria-busy="true">
        <Skeleton label="Cargando proyectos" />
        <Skeleton />
        <Skeleton />
        <Skeleton />
        <Skeleton width="80%" />
      </div>
    );
  if (showsError(query) || !query.data) return <QueryError error={query.error} onRetry={() => void query.refetch()} companyName={companyName} />;
  const seen = new Set<string>();
  const items = query.data.pages.flatMap((p) => p.items).filter((p) => !seen.has(p.id) && !!seen.add(p.id));
  if (!items.length) {
    if (filters.q || filters.status || filters.owner || filters.trash)
      return (
        <EmptyState
          icon={FolderKanban}
          title="Ningún proyecto coincide con estos filtros"
          text="Prueba con otro estado, responsable o búsqueda."
          onClearFilters={onClear}
        />
      );
    return (
      <EmptyState
        icon={FolderKanban}
        title={corporate ? 'Aún no hay proyectos en tus empresas.' : `Aún no hay proyectos en ${companyName}.`}
        text="Crea el primero para agrupar tareas y documentos."
      />
    );
  }
  return (
    <div className="stack" aria-busy={query.isPlaceholderData || undefined}>
      <ProjectList items={items} companies={companies} corporate={corporate} />
      <LoadMore query={query} />
    </div>
  );
}

function Filters({
  search,
  onWrite,
  canTrash,
}: {
  search: ProjectsSearch;
  onWrite: (patch: Partial<Record<keyof ProjectsSearch, unknown>>) => void;
  canTrash: boolean;
}) {
  const ids = useId();
  return (
    <div className="filters" role="search">
      <FilterSearch id={`${ids}-q`} value={search.q} placeholder="Nombre o folio" maxLength={200} delay={350} onWrite={(q) => onWrite({ q })} />
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-status`}>
          Estado
        </label>
        <select id={`${ids}-status`} value={search.status ?? ''} onChange={(e) => onWrite({ status: e.target.value || undefined })}>
          {STATUS_FILTERS.map((s) => (
            <option key={s.value} value={s.value}>
              {s.label}
            </option>
          ))}
        </select>
      </div>
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-owner`}>
          Responsable
        </label>
        <select id={`${ids}-owner`} value={search.owner ?? ''} onChange={(e) => onWrite({ owner: e.target.value || undefined })}>
          <option value="">Todas las personas</option>
          <option value="me">Yo</option>
        </select>
      </div>
      {canTrash && (
        <label className="check filters__trash">
          <input type="checkbox" checked={!!search.trash} onChange={(e) => onWrite({ trash: e.target.checked ? 1 : undefined })} />
          Ver papelera
        </label>
      )}
    </div>
  );
}
