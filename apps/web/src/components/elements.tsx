import { ArrowDown, ArrowRight, ArrowUp, type LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { formatDelta } from '../lib/format.ts';

export type Tone = 'info' | 'success' | 'warning' | 'danger';

/** Warnings and dangers are announced as alerts, the others as status. */
export function Alert({ tone, title, children }: { tone: Tone; title?: ReactNode; children?: ReactNode }) {
  return (
    <div className={`alert alert--${tone}`} role={tone === 'warning' || tone === 'danger' ? 'alert' : 'status'}>
      <div className="alert__body">
        {title && <p className="alert__title">{title}</p>}
        {children && <div className="alert__text">{children}</div>}
      </div>
    </div>
  );
}

export function Badge({ tone = 'neutral', children }: { tone?: Tone | 'neutral'; children: ReactNode }) {
  return <span className={`badge badge--${tone}`}>{children}</span>;
}

export function PageHeader({ title, description, actions }: { title: string; description?: ReactNode; actions?: ReactNode }) {
  return (
    <header className="page-header">
      <div>
        <h1 className="page-header__title">{title}</h1>
        {description && <p className="page-header__description">{description}</p>}
      </div>
      {actions && <div className="page-header__actions">{actions}</div>}
    </header>
  );
}

export function EmptyState({
  title,
  text,
  icon: Icon,
  action,
  onClearFilters,
}: {
  title: string;
  text?: ReactNode;
  icon?: LucideIcon;
  action?: ReactNode;
  /** The filtered variant: offers to clear the filters. */
  onClearFilters?: () => void;
}) {
  return (
    <div className="empty-state">
      {Icon && <Icon size={32} aria-hidden="true" className="empty-state__icon" />}
      <p className="empty-state__title">{title}</p>
      {text && <p className="empty-state__text">{text}</p>}
      {onClearFilters && (
        <button type="button" className="button button--outline button--small" onClick={onClearFilters}>
          Limpiar filtros
        </button>
      )}
      {action}
    </div>
  );
}

export function Skeleton({ width = '100%', height = '1rem', label }: { width?: string; height?: string; label?: string }) {
  return <span className="skeleton" style={{ width, height }} aria-label={label} role={label ? 'img' : undefined} />;
}

function Sparkline({ series, label }: { series: readonly number[]; label: string }) {
  const min = Math.min(...series);
  const max = Math.max(...series);
  const span = max - min || 1;
  const points = series.map((v, i) => `${(i / (series.length - 1)) * 100},${30 - ((v - min) / span) * 28 - 1}`).join(' ');
  return (
    <svg className="stat-tile__spark" viewBox="0 0 100 30" preserveAspectRatio="none" role="img" aria-label={label}>
      <polyline points={points} fill="none" stroke="currentColor" strokeWidth="2" vectorEffect="non-scaling-stroke" />
    </svg>
  );
}

export function StatTile({
  label,
  value,
  change,
  series,
  seriesLabel,
  hint,
  icon: Icon,
  loading = false,
}: {
  label: string;
  value: string;
  change?: { fraction: number; period: string; risingIsGood?: boolean };
  series?: readonly number[];
  seriesLabel?: string;
  hint?: ReactNode;
  icon?: LucideIcon;
  loading?: boolean;
}) {
  if (loading) {
    return (
      <div className="stat-tile">
        <Skeleton width="50%" label={`Cargando ${label}`} />
        <Skeleton width="70%" height="1.75rem" />
      </div>
    );
  }
  let changeView: ReactNode = null;
  if (change) {
    const direction = change.fraction > 0 ? 'up' : change.fraction < 0 ? 'down' : 'flat';
    const good = change.risingIsGood ?? true;
    const verdict = direction === 'flat' ? 'neutral' : (direction === 'up') === good ? 'favorable' : 'unfavorable';
    const Arrow = direction === 'up' ? ArrowUp : direction === 'down' ? ArrowDown : ArrowRight;
    const spoken = verdict === 'neutral' ? ' sin cambio' : verdict === 'favorable' ? ' (favorable)' : ' (desfavorable)';
    changeView = (
      <p className={`stat-tile__change stat-tile__change--${verdict}`}>
        <Arrow size={14} aria-hidden="true" />
        {formatDelta(change.fraction, 1)} <span className="stat-tile__period">vs. {change.period}</span>
        <span className="visually-hidden">{spoken}</span>
      </p>
    );
  }
  return (
    <div className="stat-tile">
      <p className="stat-tile__label">
        {Icon && <Icon size={16} aria-hidden="true" />}
        {label}
      </p>
      <p className="stat-tile__value">{value}</p>
      {changeView}
      {series && series.length >= 2 && <Sparkline series={series} label={seriesLabel ?? `Tendencia de ${label}`} />}
      {hint && <p className="stat-tile__hint">{hint}</p>}
    </div>
  );
}
