import { Link, useRouterState } from '@tanstack/react-router';
import type { NavItem } from '../../lib/session.ts';
import { FALLBACK_ICON, NAV_ICONS } from './navIcons.ts';

/** A count beside an entry, with the sentence that says what it counts. */
export interface NavBadge {
  text: string;
  label: string;
}

export function NavList({
  items,
  scopeSlug,
  compact,
  badges,
  onNavigate,
}: {
  items: readonly NavItem[];
  scopeSlug: string;
  compact: boolean;
  badges?: Readonly<Record<string, NavBadge>>;
  onNavigate?: () => void;
}) {
  const pathname = useRouterState({ select: (s) => s.location.pathname });
  const available = items.filter((i) => !i.delivery && i.id !== 'administracion');
  const admin = items.find((i) => i.id === 'administracion' && !i.delivery);
  const soon = items.filter((i) => i.delivery);

  const link = (item: NavItem) => {
    const href = `/c/${scopeSlug}/${item.id}`;
    const current = pathname === href || pathname.startsWith(`${href}/`);
    const Icon = NAV_ICONS[item.id] ?? FALLBACK_ICON;
    const badge = badges?.[item.id];
    return (
      <li key={item.id}>
        <Link
          to={href}
          className="nav-link"
          aria-current={current ? 'page' : undefined}
          title={compact ? item.label : undefined}
          aria-label={compact ? item.label : undefined}
          onClick={onNavigate}
          preload="intent"
        >
          <Icon size={18} aria-hidden="true" />
          {!compact && <span className="nav-link__label">{item.label}</span>}
          {badge && (
            <span className="nav-link__badge" title={badge.label}>
              <span aria-hidden="true">{badge.text}</span>
              <span className="visually-hidden">{badge.label}</span>
            </span>
          )}
        </Link>
      </li>
    );
  };

  // Not built yet: named and reachable by keyboard, but disabled, so nobody takes it for a page
  // that works.
  const planned = (item: NavItem) => {
    const Icon = NAV_ICONS[item.id] ?? FALLBACK_ICON;
    const name = `${item.label} (pronto)`;
    return (
      <li key={item.id}>
        <span className="nav-link nav-link--soon" role="link" aria-disabled="true" tabIndex={0} title={name} aria-label={name}>
          <Icon size={18} aria-hidden="true" />
          {!compact && <span className="nav-link__label">{item.label}</span>}
        </span>
      </li>
    );
  };

  return (
    <nav className="nav" aria-label="Módulos">
      <ul>{available.map(link)}</ul>
      {admin && (
        <>
          <hr className="nav__divider" />
          <ul>{link(admin)}</ul>
        </>
      )}
      {soon.length > 0 && (
        <>
          <hr className="nav__divider" />
          {!compact && (
            <p className="nav__heading" aria-hidden="true">
              Pronto
            </p>
          )}
          <ul aria-label="Pronto">
            {soon.map(planned)}
          </ul>
        </>
      )}
    </nav>
  );
}
