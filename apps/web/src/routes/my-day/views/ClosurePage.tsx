import { useQuery } from '@tanstack/react-query';
import { Link, useNavigate, useSearch } from '@tanstack/react-router';
import { useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { Alert, EmptyState, PageHeader, Skeleton } from '../../../components/elements.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { errorMessage } from '../../../lib/errors.ts';
import { todayInZone } from '../../../lib/format.ts';
import { realDate } from '../../../lib/search.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useStore } from '../../../lib/store.ts';
import { closuresQuery, useCreateClosures } from '../api.ts';
import { CLOSURE_STATUS, createLabel, missingCompanies, OFFLINE_WRITE, selectedCompany, type ClosureCompany } from '../closures.ts';
import { businessDate } from '../model.ts';
import type { ClosureSearch } from '../routes.ts';
import '../my-day.css';
import { ClosureEditor } from './ClosureEditor.tsx';

const spanish = new Intl.Collator('es-MX', { sensitivity: 'base' });

/** The companies of the view: the scope's, or in the corporate view every one with My Day. */
function useClosureCompanies(): ClosureCompany[] {
  const { me, scope } = useScope();
  return useMemo(() => {
    const list = scope.kind === 'company' ? [scope.company] : me.companies.filter((c) => c.permissions.includes('my_day:read'));
    return [...list]
      .sort((a, b) => spanish.compare(a.name, b.name))
      .map((c) => ({ id: c.id, name: c.name, slug: c.slug, uiColor: c.uiColor, canCreate: c.permissions.includes('my_day:create'), canUpdate: c.permissions.includes('my_day:update') }));
  }, [me, scope]);
}

export function ClosurePage() {
  const { scope, key } = useScope();
  const search = useSearch({ strict: false }) as ClosureSearch;
  const navigate = useNavigate();
  const day = realDate(search.fecha) ?? todayInZone();
  const connected = useStore(connectionStore);
  const companies = useClosureCompanies();
  const list = useQuery({ ...closuresQuery(key, { from: day, to: day }), staleTime: 0 });
  const create = useCreateClosures();
  const [failure, setFailure] = useState<string | null>(null);
  const closures = list.data?.items ?? [];
  const selected = selectedCompany(companies, closures, search.empresa);
  const current = closures.find((c) => c.companyId === selected?.id);
  const missing = missingCompanies(companies, closures);
  const corporate = scope.kind === 'corporate';
  const companyName = scope.kind === 'company' ? scope.company.name : null;
  const tabs = useRef<(HTMLButtonElement | null)[]>([]);

  const choose = (c: ClosureCompany, focus = false) => {
    void navigate({ to: '.', search: { ...search, empresa: c.slug } as never, replace: true });
    if (focus) tabs.current[companies.indexOf(c)]?.focus();
  };
  const onTabKey = (e: KeyboardEvent, index: number) => {
    const step = e.key === 'ArrowRight' ? 1 : e.key === 'ArrowLeft' ? -1 : 0;
    const target = e.key === 'Home' ? companies[0] : e.key === 'End' ? companies[companies.length - 1] : step ? companies[(index + step + companies.length) % companies.length] : undefined;
    if (!target) return;
    e.preventDefault();
    choose(target, true);
  };
  const onCreate = async () => {
    setFailure(null);
    try {
      await create.mutateAsync({ companyId: key.companyId, date: day, ...(corporate ? { companyIds: missing.map((c) => c.id) } : {}) });
    } catch (err) {
      setFailure(errorMessage(err, companyName));
    }
  };

  return (
    <div className="closure-page stack">
      <PageHeader
        title={`Cierre del día — ${businessDate(day)}`}
        description="Avances, cobros registrados, bloqueos y decisiones pendientes de cada empresa, con notas para Dirección."
        actions={
          <Link to={`/c/${scope.slug}/mi-dia/cierres` as never} search={{} as never}>
            Historial de cierres
          </Link>
        }
      />
      {companies.length > 1 && (
        <div role="tablist" aria-label="Empresas" className="closure-tabs">
          {companies.map((c, i) => {
            const status = closures.find((x) => x.companyId === c.id)?.status ?? 'missing';
            const active = c.id === selected?.id;
            return (
              <button
                key={c.id}
                ref={(el) => {
                  tabs.current[i] = el;
                }}
                type="button"
                role="tab"
                aria-selected={active}
                tabIndex={active ? 0 : -1}
                className={`closure-tab${active ? ' is-active' : ''}`}
                onClick={() => choose(c)}
                onKeyDown={(e) => onTabKey(e, i)}
              >
                <span className="company-chip__dot" style={{ background: c.uiColor }} aria-hidden="true" />
                {c.name} <span className="small muted">{list.data ? CLOSURE_STATUS[status][0] : ''}</span>
              </button>
            );
          })}
        </div>
      )}
      {list.data && missing.length > 0 && (
        <div className="actions">
          <button type="button" className="button button--primary" disabled={!connected || create.isPending} aria-busy={create.isPending || undefined} onClick={() => void onCreate()}>
            {createLabel(corporate, missing.length)}
          </button>
          {!connected && <p className="small text-danger">{OFFLINE_WRITE}</p>}
        </div>
      )}
      {failure && <Alert tone="danger">{failure}</Alert>}
      {list.isPending ? (
        <Skeleton label="Cargando cierres" height="6rem" />
      ) : list.isError && !list.data ? (
        <div className="alert alert--danger" role="alert">
          <div className="alert__body">
            <p className="alert__title">No se pudieron cargar los cierres</p>
            <p className="alert__text">{errorMessage(list.error, companyName)}</p>
          </div>
          <button type="button" className="button button--outline button--small" aria-label="Reintentar cargar cierres" onClick={() => void list.refetch()}>
            Reintentar
          </button>
        </div>
      ) : current && selected ? (
        <div role={companies.length > 1 ? 'tabpanel' : undefined} aria-label={selected.name}>
          <ClosureEditor key={current.id} closureId={current.id} companyName={selected.name} canUpdate={selected.canUpdate} />
        </div>
      ) : (
        selected && (
          <EmptyState
            title={`Aún no hay cierre de ${selected.name} para este día`}
            text={
              companies.some((c) => c.canCreate)
                ? 'Crea el borrador para calcular los datos del día y agregar notas.'
                : 'Solo quien tiene permiso de crear cierres puede iniciarlo.'
            }
          />
        )
      )}
    </div>
  );
}
