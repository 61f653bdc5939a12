import { Link, useRouterState } from '@tanstack/react-router';
import type { NavItem } from '../../lib/session.ts';
import { FALLBACK_ICON, NAV_ICONS } from './navIcons.ts';

export function NavList({
  items,
  scopeSlug,
  compact,
  onNavigate,
}: {
  items: readonly NavItem[];
  scopeSlug: string;
  compact: boolean;
  onNavigate?: () => void;
}) {
  const pathname = useRouterState({ select: (s) => s.location.pathname });
  const available = items.filter((i) => !i.delivery && i.id !== 'administracion');
  const admin = items.find((i) => i.id === 'administracion' && !i.delivery);
  const soon = items.filter((i) => i.delivery);

  const link = (item: NavItem, dimmed = false) => {
    const href = `/c/${scopeSlug}/${item.id}`;
    const current = pathname === href || pathname.startsWith(`${href}/`);
    const Icon = NAV_ICONS[item.id] ?? FALLBACK_ICON;
    const tooltip = dimmed ? `${item.label} (pronto)` : item.label;
    return (
      <li key={item.id}>
        <Link
          to={href}
          className={`nav-link${dimmed ? ' nav-link--soon' : ''}`}
          aria-current={current ? 'page' : undefined}
          title={compact ? tooltip : undefined}
          aria-label={compact ? tooltip : undefined}
          onClick={onNavigate}
          preload="intent"
        >
          <Icon size={18} aria-hidden="true" />
          {!compact && <span className="nav-link__label">{item.label}</span>}
        </Link>
      </li>
    );
  };

  return (
    <nav className="nav" aria-label="Módulos">
      <ul>{available.map((i) => link(i))}</ul>
      {admin && (
        <>
          <hr className="nav__divider" />
          <ul>{link(admin)}</ul>
        </>
      )}
      {soon.length > 0 && (
        <>
          <hr className="nav__divider" />
          {!compact && <p className="nav__heading">Pronto</p>}
          <ul>{soon.map((i) => link(i, true))}</ul>
        </>
      )}
    </nav>
  );
}
