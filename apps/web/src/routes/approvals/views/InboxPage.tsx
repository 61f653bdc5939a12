import { useInfiniteQuery, useQuery } from '@tanstack/react-query';
import { Link, useNavigate, useSearch } from '@tanstack/react-router';
import { Plus } from 'lucide-react';
import { useState } from 'react';
import { EmptyState, PageHeader, Skeleton } from '../../../components/elements.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { showsError } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import type { MeCompany } from '../../../lib/session.ts';
import { relativeTime } from '../../my-day/model.ts';
import { approvalsQuery, summaryQuery, type ApprovalFilters, type View } from '../api.ts';
import { STATUSES, STATUS_LABEL, SUBJECT_LABEL, SUBJECT_TYPES, moneyText, pctText, type ApprovalStatus, type ApprovalSummary, type SubjectType } from '../model.ts';
import type { ApprovalsSearch } from '../routes.ts';
import '../approvals.css';
import { NewRequestDialog } from './NewRequestDialog.tsx';
import { CompanyChip, StatusBadge } from './parts.tsx';
import { LoadMore } from '../../../components/LoadMore.tsx';

type Tab = NonNullable<ApprovalsSearch['vista']>;
const VIEW: Record<Tab, View> = { 'por-decidir': 'to_decide', 'mis-solicitudes': 'mine', historial: 'all' };

/** Companies where the person may ask for approvals: the scope's own, or any of theirs in the corporate view. */
export function useCreators(): MeCompany[] {
  const { me, scope, can } = useScope();
  if (scope.kind === 'corporate') return me.companies.filter((c) => c.permissions.includes('approvals:create'));
  return can('approvals', 'create') ? [scope.company] : [];
}

export function InboxPage() {
  const { me, scope, label, key, can } = useScope();
  const search = useSearch({ strict: false }) as ApprovalsSearch;
  const navigate = useNavigate();
  const creators = useCreators();
  const [creating, setCreating] = useState(false);
  const mayDecide = can('approvals', 'approve');
  const summary = useQuery({ ...summaryQuery(key), enabled: mayDecide && can('approvals', 'read') });

  if (!can('approvals', 'read'))
    return (
      <div className="stack">
        <PageHeader title="Aprobaciones" />
        <EmptyState title={`No tienes acceso a Aprobaciones en ${label}`} text="Si lo necesitas, pídelo a la Dirección." />
      </div>
    );

  const tabs: { id: Tab; label: string }[] = [
    ...(mayDecide ? [{ id: 'por-decidir' as const, label: `Por decidir${summary.data ? ` (${summary.data.toDecide})` : ''}` }] : []),
    ...(creators.length > 0 ? [{ id: 'mis-solicitudes' as const, label: 'Mis solicitudes' }] : []),
    { id: 'historial' as const, label: 'Historial' },
  ];
  const tab: Tab = tabs.find((t) => t.id === search.vista)?.id ?? tabs[0]!.id;
  const filters: ApprovalFilters = {
    view: VIEW[tab],
    ...(search.tipo ? { subjectType: search.tipo as SubjectType } : {}),
    ...(search.estado && tab !== 'por-decidir' ? { status: search.estado as ApprovalStatus } : {}),
  };
  const write = (patch: Partial<ApprovalsSearch>) => void navigate({ to: '.', search: { ...search, ...patch } as never, replace: true });
  const corporate = scope.kind === 'corporate';

  return (
    <div className="stack">
      <PageHeader
        title="Aprobaciones"
        description={
          corporate
            ? 'Solicitudes de todas tus empresas. Cada decisión queda vinculada a la versión revisada.'
            : `Propuestas de ${label} con su evidencia: se aprueban o rechazan con comentario.`
        }
        actions={
          <>
            <Link to="/c/$scope/aprobaciones/politicas" params={{ scope: scope.slug }} className="button button--outline">
              Políticas
            </Link>
            {creators.length > 0 && (
              <button type="button" className="button button--primary" onClick={() => setCreating(true)}>
                <Plus size={16} aria-hidden="true" /> Nueva solicitud
              </button>
            )}
          </>
        }
      />
      <div className="tabs" role="tablist" aria-label="Bandejas de aprobación">
        {tabs.map((t) => (
          <button key={t.id} type="button" role="tab" className="tabs__tab" aria-selected={t.id === tab} onClick={() => write({ vista: t.id, estado: undefined })}>
            {t.label}
          </button>
        ))}
      </div>
      <div className="filters">
        <label className="field">
          <span className="field__label">Tipo</span>
          <select value={search.tipo ?? ''} onChange={(e) => write({ tipo: (e.target.value || undefined) as never })}>
            <option value="">Todos</option>
            {SUBJECT_TYPES.map((t) => (
              <option key={t} value={t}>
                {SUBJECT_LABEL[t]}
              </option>
            ))}
          </select>
        </label>
        {tab !== 'por-decidir' && (
          <label className="field">
            <span className="field__label">Estado</span>
            <select value={search.estado ?? ''} onChange={(e) => write({ estado: (e.target.value || undefined) as never })}>
              <option value="">Todos</option>
              {STATUSES.map((s) => (
                <option key={s} value={s}>
                  {STATUS_LABEL[s]}
                </option>
              ))}
            </select>
          </label>
        )}
      </div>
      <Results
        tab={tab}
        filters={filters}
        filtered={!!filters.subjectType || !!filters.status}
        onClear={() => write({ tipo: undefined, estado: undefined })}
        onCreate={creators.length > 0 ? () => setCreating(true) : undefined}
        companies={me.companies}
      />
      {creating && <NewRequestDialog companies={creators} onClose={() => setCreating(false)} />}
    </div>
  );
}

function Results({
  tab,
  filters,
  filtered,
  onClear,
  onCreate,
  companies,
}: {
  tab: Tab;
  filters: ApprovalFilters;
  filtered: boolean;
  onClear: () => void;
  onCreate?: () => void;
  companies: readonly MeCompany[];
}) {
  const { scope, key } = useScope();
  const query = useInfiniteQuery(approvalsQuery(key, filters));
  const items = query.data?.pages.flatMap((p) => p.items) ?? [];

  if (query.isPending)
    return (
      <div className="stack" aria-busy="true">
        <Skeleton label="Cargando solicitudes" height="3rem" />
        <Skeleton height="3rem" />
      </div>
    );
  if (showsError(query)) return <QueryError error={query.error} onRetry={() => void query.refetch()} />;
  if (items.length === 0) {
    if (filtered)
      return (
        <EmptyState
          title="No hay solicitudes con estos filtros."
          action={
            <button type="button" className="button button--outline button--small" onClick={onClear}>
              Quitar filtros
            </button>
          }
        />
      );
    if (tab === 'por-decidir') return <EmptyState title="Nada por decidir" text="Cuando la asistente solicite una aprobación aparecerá aquí." />;
    if (tab === 'mis-solicitudes')
      return (
        <EmptyState
          title="Aún no has solicitado aprobaciones."
          action={
            onCreate && (
              <button type="button" className="button button--primary button--small" onClick={onCreate}>
                Nueva solicitud
              </button>
            )
          }
        />
      );
    return <EmptyState title="Sin solicitudes todavía." />;
  }
  return (
    <div className="stack" aria-busy={query.isFetching || undefined}>
      <ul className="appr-list">
        {items.map((item) => (
          <Row key={item.id} item={item} mine={tab === 'mis-solicitudes'} slug={scope.slug} company={scope.kind === 'corporate' ? companies.find((c) => c.id === item.companyId) : undefined} />
        ))}
      </ul>
      <LoadMore query={query} />
    </div>
  );
}

function Row({ item, mine, slug, company }: { item: ApprovalSummary; mine: boolean; slug: string; company?: MeCompany }) {
  const when = mine ? (item.decidedAt ?? item.requestedAt) : item.requestedAt;
  const subject = item.subjectType === 'discount' && item.discountPct ? `${SUBJECT_LABEL.discount} ${pctText(item.discountPct)} %` : SUBJECT_LABEL[item.subjectType];
  return (
    <li className="appr-row">
      <div className="stack" style={{ gap: '0.25rem' }}>
        <Link to="/c/$scope/aprobaciones/$approvalId" params={{ scope: slug, approvalId: item.id }} className="appr-row__title">
          {item.title}
        </Link>
        <div className="appr-row__meta">
          <span>{subject}</span>
          <StatusBadge status={item.status} />
          {company && <CompanyChip company={company} />}
        </div>
        <p className="small muted">
          Solicitada por {item.requestedBy.displayName} · {relativeTime(when)}
          {item.evidenceCount > 0 && ` · ${item.evidenceCount} ${item.evidenceCount === 1 ? 'evidencia' : 'evidencias'}`}
        </p>
        {item.status === 'rejected' && item.decisionComment && <p className="small">“{item.decisionComment}”</p>}
      </div>
      <div className="appr-row__amount">{item.amount && item.currency ? moneyText(item.amount, item.currency) : <span className="muted">Sin monto</span>}</div>
    </li>
  );
}
