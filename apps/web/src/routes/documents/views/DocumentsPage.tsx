import { useInfiniteQuery } from '@tanstack/react-query';
import { useNavigate, useSearch } from '@tanstack/react-router';
import { FileText } from 'lucide-react';
import { useId, useState } from 'react';
import { FilterSearch } from '../../../components/FilterSearch.tsx';
import { EmptyState, PageHeader, Skeleton } from '../../../components/elements.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { showsError } from '../../../lib/errors.ts';
import { nextSearch } from '../../../lib/search.ts';
import { useScope } from '../../../lib/scope.tsx';
import { scopeSlug } from '../../../lib/session.ts';
import { documentsQuery } from '../api.ts';
import { CATEGORY_LABEL, DOCUMENT_CATEGORIES, filterOf, TAB_OF, type ApiView, type DocumentFilter } from '../model.ts';
import type { DocumentsSearch } from '../routes.ts';
import '../documents.css';
import { DocumentList } from './DocumentList.tsx';
import { useOnline } from './parts.tsx';
import { TemplateDialog } from './TemplateDialog.tsx';
import { UploadDialog } from './UploadDialog.tsx';
import { LoadMore } from '../../../components/LoadMore.tsx';

const TABS: { view: ApiView; label: string }[] = [
  { view: 'active', label: 'Activos' },
  { view: 'templates', label: 'Plantillas' },
  { view: 'shared_with_me', label: 'Compartidos conmigo' },
  { view: 'trash', label: 'Papelera' },
];

export function DocumentsPage() {
  const { me, scope, label, key, can } = useScope();
  const search = useSearch({ strict: false }) as DocumentsSearch;
  const navigate = useNavigate();
  const online = useOnline();
  const ids = useId();
  const [usingTemplate, setUsingTemplate] = useState(false);

  if (!can('documents', 'read'))
    return (
      <div className="stack">
        <PageHeader title="Documentos" />
        <EmptyState title={`No tienes acceso a Documentos en ${label}`} text="Si lo necesitas, pídelo a la Dirección." />
      </div>
    );

  const filter = filterOf(search);
  const corporate = scope.kind === 'corporate';
  const templates = filter.view === 'templates';
  const creators = (corporate ? me.companies : [scope.company]).filter((c) => c.permissions.includes(templates ? 'documents:admin' : 'documents:create'));
  const canCreate = (corporate ? me.companies : [scope.company]).some((c) => c.permissions.includes('documents:create'));
  const write = (patch: Partial<Record<keyof DocumentsSearch, unknown>>, replace = true) => {
    const next = nextSearch('merge-push', search as Record<string, unknown>, patch, { replace });
    void navigate({ to: '.', search: next.search as never, replace: next.replace });
  };
  const library = filter.projectId || filter.companyContactId;
  const defaults = { ...(filter.projectId ? { projectId: filter.projectId } : {}), ...(filter.companyContactId ? { companyContactId: filter.companyContactId } : {}) };
  const open = (companyId: string, id: string) => {
    const company = me.companies.find((c) => c.id === companyId);
    void navigate({ to: '/c/$scope/documentos/$documentId', params: { scope: company ? scopeSlug(company) : scope.slug, documentId: id } });
  };

  return (
    <div className="docs-page stack">
      <PageHeader
        title="Documentos"
        description={`Expedientes, plantillas por marca y versiones de ${label}.`}
        actions={
          canCreate && (
            <>
              <button type="button" className="button button--outline" disabled={!online} onClick={() => setUsingTemplate(true)}>
                Usar plantilla
              </button>
              {creators.length > 0 && (
                <button type="button" className="button button--primary" disabled={!online} onClick={() => write({ subir: 1 }, false)}>
                  {templates ? 'Subir plantilla' : 'Subir documento'}
                </button>
              )}
            </>
          )
        }
      />
      {corporate && canCreate && <p className="muted small">En la vista Corporativo, al subir un documento eliges la empresa a la que pertenece.</p>}
      <nav className="docs-tabs" aria-label="Vistas de documentos">
        {TABS.map((t) => (
          <button
            key={t.view}
            type="button"
            className={`docs-tab${filter.view === t.view ? ' docs-tab--active' : ''}`}
            aria-current={filter.view === t.view ? 'page' : undefined}
            onClick={() => write({ vista: TAB_OF[t.view], categoria: undefined }, false)}
          >
            {t.label}
          </button>
        ))}
      </nav>
      <div className="filters" role="search">
        <FilterSearch id={`${ids}-q`} value={search.q} placeholder="Buscar por título, archivo o palabra clave…" maxLength={120} delay={300} onWrite={(q) => write({ q })} />
        {!templates && (
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-cat`}>
              Categoría
            </label>
            <select id={`${ids}-cat`} value={filter.category ?? ''} onChange={(e) => write({ categoria: e.target.value || undefined })}>
              <option value="">Todas</option>
              {DOCUMENT_CATEGORIES.map((c) => (
                <option key={c} value={c}>
                  {CATEGORY_LABEL[c]}
                </option>
              ))}
            </select>
          </div>
        )}
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-sort`}>
            Orden
          </label>
          <select id={`${ids}-sort`} value={filter.sort} onChange={(e) => write({ orden: { updated_desc: 'recientes', title_asc: 'titulo', relevance: 'relevancia' }[e.target.value] })}>
            <option value="updated_desc">Más recientes</option>
            <option value="title_asc">Título</option>
            {filter.q && <option value="relevance">Relevancia</option>}
          </select>
        </div>
        {(filter.q || filter.category || library) && (
          <button type="button" className="button button--ghost" onClick={() => write({ q: undefined, categoria: undefined, proyecto: undefined, cliente: undefined, orden: undefined })}>
            Limpiar filtros
          </button>
        )}
      </div>
      {library && (
        <p className="muted">
          Mostrando el expediente filtrado por {filter.projectId && filter.companyContactId ? 'proyecto y cliente' : filter.projectId ? 'proyecto' : 'cliente'}. Lo
          que subas aquí queda ligado a ese expediente.
        </p>
      )}
      <Results
        filter={filter}
        onUpload={canCreate ? () => write({ subir: 1 }, false) : undefined}
        onClear={() => write({ q: undefined, categoria: undefined, proyecto: undefined, cliente: undefined, orden: undefined })}
      />
      {search.subir && creators.length > 0 && (
        <UploadDialog
          companies={creators}
          template={templates}
          defaults={defaults}
          onClose={() => write({ subir: undefined })}
          onUploaded={(doc) => open(doc.companyId, doc.id)}
        />
      )}
      {usingTemplate && <TemplateDialog defaults={defaults} onClose={() => setUsingTemplate(false)} onCreated={(doc) => open(doc.companyId, doc.id)} />}
    </div>
  );
}

function Results({ filter, onUpload, onClear }: { filter: DocumentFilter; onUpload?: () => void; onClear: () => void }) {
  const { me, scope, label, key } = useScope();
  const query = useInfiniteQuery(documentsQuery(key, filter));
  const corporate = scope.kind === 'corporate';
  if (query.isPending)
    return (
      <div className="stack" aria-busy="true">
        <Skeleton label="Cargando documentos" />
        <Skeleton />
        <Skeleton width="80%" />
      </div>
    );
  if (showsError(query) || !query.data) return <QueryError error={query.error} onRetry={() => void query.refetch()} companyName={corporate ? null : label} />;
  const seen = new Set<string>();
  const items = query.data.pages.flatMap((p) => p.items).filter((d) => !seen.has(d.id) && !!seen.add(d.id));
  if (!items.length) {
    if (filter.q || filter.category || filter.projectId || filter.companyContactId)
      return <EmptyState icon={FileText} title="Ningún documento coincide con estos filtros" text="Prueba con otro tipo, marca o expediente." onClearFilters={onClear} />;
    if (filter.view === 'trash')
      return <EmptyState icon={FileText} title={`La papelera está vacía. Los documentos eliminados se conservan ${query.data.pages[0]?.trashRetentionDays ?? 30} días.`} />;
    if (filter.view === 'templates') return <EmptyState icon={FileText} title="Aún no hay plantillas. La Dirección puede subir una por marca." />;
    if (filter.view === 'shared_with_me') return <EmptyState icon={FileText} title="Nadie te ha compartido documentos todavía." />;
    return (
      <EmptyState
        icon={FileText}
        title={`Aún no hay documentos en ${label}`}
        action={
          onUpload && (
            <button type="button" className="button button--primary button--small" onClick={onUpload}>
              Subir documento
            </button>
          )
        }
      />
    );
  }
  return (
    <div className="stack" aria-busy={query.isPlaceholderData || undefined}>
      <DocumentList items={items} companies={me.companies} corporate={corporate} />
      <LoadMore query={query} className="docs-more" />
    </div>
  );
}
