import { Link } from '@tanstack/react-router';
import type { ReactNode } from 'react';
import { Skeleton } from '../../../components/elements.tsx';
import { useScope } from '../../../lib/scope.tsx';
import type { MyDay, Section } from '../model.ts';

type Companies = MyDay['companies'];

export function ModuleLink({ module, search, children }: { module: string; search?: Record<string, string>; children: ReactNode }) {
  const { scope } = useScope();
  return (
    <Link to={`/c/${scope.slug}/${module}` as never} search={(search ?? {}) as never}>
      {children}
    </Link>
  );
}

/** One card of the page; a section the person may not see leaves no trace. */
export function SectionCard({
  id,
  title,
  section,
  loading,
  shown,
  empty,
  onRetry,
  actions,
  more,
  footer,
  children,
}: {
  id: string;
  title: string;
  section: Section | undefined;
  loading: boolean;
  shown: number;
  empty: string;
  onRetry: () => void;
  actions?: ReactNode;
  more?: { module: string; label: string };
  footer?: ReactNode;
  children?: ReactNode;
}) {
  const headingId = `card-${id}`;
  if (!loading && (!section || section.status === 'not_permitted')) return null;
  const unavailable = section?.status === 'not_available';
  return (
    <section className={`card my-day__card${unavailable ? ' is-dimmed' : ''}`} aria-labelledby={headingId}>
      <div className="my-day__card-head">
        <h2 id={headingId} className="my-day__card-title">
          {title}
          {section?.status === 'ok' && section.total > 0 && (
            <span className="badge" aria-live="polite">
              {section.total}
            </span>
          )}
        </h2>
        {!unavailable && actions}
      </div>
      {loading && !section ? (
        <div className="stack" aria-busy="true">
          <Skeleton />
          <Skeleton width="80%" />
          <Skeleton width="60%" />
        </div>
      ) : section?.status === 'error' ? (
        <div className="alert alert--danger" role="alert">
          <p className="alert__title">No se pudo cargar esta sección</p>
          <button type="button" className="button button--outline button--small" aria-label={`Reintentar ${title}`} onClick={onRetry}>
            Reintentar
          </button>
        </div>
      ) : unavailable ? (
        <p className="muted">{section?.availableIn === 'E3' || section?.availableIn === 'E4' ? 'Próximamente.' : 'Aún no disponible.'}</p>
      ) : shown === 0 && !children ? (
        <p className="muted">{empty}</p>
      ) : (
        <>
          {shown === 0 ? <p className="muted">{empty}</p> : null}
          {children}
          {section?.truncated && (
            <p className="small">
              Mostrando {shown} de {section.total}
              {more && (
                <>
                  {' '}
                  <ModuleLink module={more.module}>{more.label}</ModuleLink>
                </>
              )}
            </p>
          )}
        </>
      )}
      {!unavailable && footer}
    </section>
  );
}

export function Chip({ companies, companyId, general }: { companies: Companies; companyId: string | null | undefined; general?: boolean }) {
  const { scope } = useScope();
  if (scope.kind !== 'corporate') return null;
  if (!companyId) return general ? <span className="company-chip">General</span> : null;
  const c = companies.find((x) => x.id === companyId);
  if (!c) return null;
  return (
    <span className="company-chip">
      <span className="company-chip__dot" style={{ background: c.uiColor }} aria-hidden="true" />
      {c.name}
    </span>
  );
}
