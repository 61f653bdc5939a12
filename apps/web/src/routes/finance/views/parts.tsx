import { Link, useRouterState } from '@tanstack/react-router';
import type { ReactNode } from 'react';
import { Badge, EmptyState, PageHeader } from '../../../components/elements.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useStore } from '../../../lib/store.ts';
import { FINANCE, formatDay, obligationBadges, type Obligation } from '../model.ts';
import '../finance.css';

// Suppliers, advances, invoices and the summary join these tabs when they are built.
const TABS = [
  { slug: 'por-cobrar', label: 'Por cobrar' },
  { slug: 'por-pagar', label: 'Por pagar' },
  { slug: 'pagos', label: 'Pagos' },
];

/** The module's title, description and tabs; without finance:read only the title and why. */
export function FinanceFrame({ children }: { children: ReactNode }) {
  const { scope, label, can } = useScope();
  const pathname = useRouterState({ select: (s) => s.location.pathname });
  if (!can(FINANCE, 'read'))
    return (
      <div className="stack">
        <PageHeader title="Cobros y pagos" />
        <EmptyState title={`No tienes acceso a Cobros y pagos en ${label}`} text="Si lo necesitas, pídelo a la Dirección." />
      </div>
    );
  const description =
    scope.kind === 'company'
      ? `Compromisos de cobro y pago de ${label}, con vencimientos, comprobantes y pagos parciales. Facturas en borrador listas para timbrar con un PAC (aún no contratado); no sustituye contabilidad.`
      : 'Compromisos de cobro y pago de todas tus empresas. Para registrar, elige una empresa.';
  return (
    <div className="stack">
      <PageHeader title="Cobros y pagos" description={description} />
      <nav className="tabs" aria-label="Secciones de Cobros y pagos">
        {TABS.map((tab) => {
          const href = `/c/${scope.slug}/cobros-y-pagos/${tab.slug}`;
          return (
            <Link key={tab.slug} to={href} className="tabs__tab" aria-current={pathname.startsWith(href) ? 'page' : undefined}>
              {tab.label}
            </Link>
          );
        })}
      </nav>
      {children}
    </div>
  );
}

export function ObligationBadges({ o }: { o: Pick<Obligation, 'status' | 'paymentStage' | 'overdue'> }) {
  return (
    <span className="finance-badges">
      {obligationBadges(o).map(([text, tone]) => (
        <Badge key={text} tone={tone}>
          {text}
        </Badge>
      ))}
    </span>
  );
}

export function CompanyChip({ company }: { company: Obligation['company'] }) {
  return (
    <span className="finance-chip">
      <span className="finance-chip__dot" style={{ background: company.uiColor }} aria-hidden="true" />
      {company.name}
    </span>
  );
}

/** "05 nov 25": the calendar day as the server sent it, never shifted by a zone. */
export function Day({ date }: { date: string }) {
  return <>{formatDay(date)}</>;
}

/** Every write of this module needs the server: offline the buttons are disabled. */
export function useOnline(): boolean {
  return useStore(connectionStore);
}

export function Pager({ page, pages, onPage }: { page: number; pages: number; onPage: (page: number) => void }) {
  return (
    <nav className="finance-pager" aria-label="Páginas">
      <button type="button" className="button button--outline button--small" disabled={page <= 1} onClick={() => onPage(page - 1)}>
        ‹ Anterior
      </button>
      <span>{`${page} de ${pages}`}</span>
      <button type="button" className="button button--outline button--small" disabled={page >= pages} onClick={() => onPage(page + 1)}>
        Siguiente ›
      </button>
    </nav>
  );
}
