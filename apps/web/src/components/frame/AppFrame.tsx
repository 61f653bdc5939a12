import { useQueryClient, useQuery } from '@tanstack/react-query';
import { useNavigate } from '@tanstack/react-router';
import { Menu, PanelLeftClose, PanelLeftOpen, RefreshCw } from 'lucide-react';
import { useEffect, useState, useSyncExternalStore, type ReactNode } from 'react';
import { connectionStore } from '../../lib/api.ts';
import { bindOfflineUser } from '../../lib/offline/controller.ts';
import { canUpdateDesktop, runDesktopUpdateCheck } from '../../lib/desktop-update.ts';
import { healthQuery } from '../../lib/client.ts';
import { signOut } from '../../lib/sign-out.ts';
import { useStore } from '../../lib/store.ts';
import { scopeLabel, type Me, type NavItem, type Scope } from '../../lib/session.ts';
import { ConnectionStatus } from '../ConnectionStatus.tsx';
import { StepUpHost } from '../StepUpHost.tsx';
import { OfflineNotices, PendingChangesIndicator } from '../offline/PendingChanges.tsx';
import { Sheet } from '../Dialog.tsx';
import { CompanySwitcher } from './CompanySwitcher.tsx';
import { NotificationBell } from './NotificationBell.tsx';
import { SearchButton } from './SearchButton.tsx';
import { NavList, type NavBadge } from './NavList.tsx';
import { scopeColors, swatchBackground } from './ScopeSwatch.tsx';
import { UserMenu } from './UserMenu.tsx';

type Width = 'wide' | 'medium' | 'narrow';

function subscribeResize(listener: () => void) {
  window.addEventListener('resize', listener);
  return () => window.removeEventListener('resize', listener);
}

function readWidth(): Width {
  const w = window.innerWidth;
  return w >= 1280 ? 'wide' : w >= 768 ? 'medium' : 'narrow';
}

export function useWidth(): Width {
  return useSyncExternalStore(subscribeResize, readWidth, () => 'wide');
}

const SIDEBAR_KEY = 'tsl.sidebar';

function readSidebarCollapsed(): boolean {
  try {
    return localStorage.getItem(SIDEBAR_KEY) === 'collapsed';
  } catch {
    return false;
  }
}

function Brand({ compact }: { compact: boolean }) {
  return (
    <div className="brand">
      <img src="/icons/icon.svg" alt="" width={28} height={28} />
      {!compact && <span className="brand__name">Tesela</span>}
    </div>
  );
}

function RefreshButton() {
  const queryClient = useQueryClient();
  const [running, setRunning] = useState(false);
  async function refresh() {
    if (running) return;
    setRunning(true);
    try {
      await queryClient.refetchQueries({ type: 'active' });
    } finally {
      setRunning(false);
    }
  }
  return (
    <button
      type="button"
      className="button button--ghost button--icon"
      onClick={refresh}
      aria-label={running ? 'Actualizando…' : 'Actualizar'}
      title="Actualizar"
      aria-disabled={running || undefined}
    >
      <RefreshCw size={18} aria-hidden="true" className={running ? 'spin' : undefined} />
    </button>
  );
}

function OfflineBanner() {
  const connected = useStore(connectionStore);
  const { refetch } = useQuery(healthQuery);
  if (connected) return null;
  return (
    <div className="offline-banner" role="status">
      <p>
        <strong>Sin conexión con el servidor.</strong> Puedes consultar lo que ya cargaste. Las tareas, comentarios y
        pendientes del canal que guardes quedan en este equipo y se envían al reconectar; lo demás (aprobaciones, pagos,
        permisos) espera a que vuelva la conexión.
      </p>
      <button type="button" className="button button--small button--outline" onClick={() => void refetch()}>
        Reintentar
      </button>
    </div>
  );
}

/** Everything around a scope's view: navigation, header, notices, toasts. */
export function AppFrame({
  me,
  scope,
  items,
  badges,
  children,
}: {
  me: Me;
  scope: Scope;
  items: readonly NavItem[];
  badges?: Readonly<Record<string, NavBadge>>;
  children: ReactNode;
}) {
  const width = useWidth();
  const queryClient = useQueryClient();
  const navigate = useNavigate();
  const [collapsed, setCollapsed] = useState(readSidebarCollapsed);
  const [drawer, setDrawer] = useState(false);
  const [scrolled, setScrolled] = useState(false);
  const label = scopeLabel(scope);
  const colors = scopeColors(me, scope);

  useEffect(() => {
    document.title = `${label} · Tesela`;
  }, [label]);

  useEffect(() => {
    const onScroll = () => setScrolled(window.scrollY > 0);
    window.addEventListener('scroll', onScroll, { passive: true });
    return () => window.removeEventListener('scroll', onScroll);
  }, []);

  useEffect(() => {
    void bindOfflineUser(me.user.id);
  }, [me.user.id]);

  function toggleSidebar() {
    const next = !collapsed;
    setCollapsed(next);
    try {
      localStorage.setItem(SIDEBAR_KEY, next ? 'collapsed' : 'expanded');
    } catch {
      // The choice lasts until the window closes.
    }
  }

  const compact = width === 'medium' || (width === 'wide' && collapsed);
  const strip = <span className="sidebar__strip" aria-hidden="true" style={{ background: swatchBackground(colors, 'to bottom') }} />;

  return (
    <div className={`frame frame--${width}${compact ? ' frame--compact' : ''}`}>
      <a className="skip-link" href="#contenido" onClick={(e) => {
        e.preventDefault();
        document.getElementById('contenido')?.focus();
      }}>
        Saltar al contenido
      </a>
      {width !== 'narrow' && (
        <aside className="sidebar">
          {strip}
          <Brand compact={compact} />
          <NavList items={items} scopeSlug={scope.slug} compact={compact} badges={badges} />
          <div className="sidebar__foot">
            <ConnectionStatus compact={compact} />
            {width === 'wide' && (
              <button
                type="button"
                className="button button--ghost sidebar__toggle"
                onClick={toggleSidebar}
                aria-label={collapsed ? 'Expandir barra lateral' : 'Contraer barra lateral'}
              >
                {collapsed ? <PanelLeftOpen size={18} aria-hidden="true" /> : <PanelLeftClose size={18} aria-hidden="true" />}
                {!collapsed && <span>Contraer</span>}
              </button>
            )}
          </div>
        </aside>
      )}
      <Sheet open={drawer && width !== 'wide'} onOpenChange={setDrawer} title="Navegación">
        <div className="drawer">
          {strip}
          <Brand compact={false} />
          <NavList items={items} scopeSlug={scope.slug} compact={false} badges={badges} onNavigate={() => setDrawer(false)} />
          <ConnectionStatus />
        </div>
      </Sheet>
      <div className="frame__main">
        <header className={`header${scrolled ? ' header--scrolled' : ''}`}>
          {width !== 'wide' && (
            <button type="button" className="button button--ghost button--icon" aria-label="Abrir menú" onClick={() => setDrawer(true)}>
              <Menu size={20} aria-hidden="true" />
            </button>
          )}
          <CompanySwitcher me={me} scope={scope} />
          <div className="header__tools">
            <SearchButton scope={scope} wide={width === 'wide'} />
            <PendingChangesIndicator compact={width === 'narrow'} />
            <RefreshButton />
            <NotificationBell />
            <UserMenu
              me={me}
              scopeSlug={scope.slug}
              wide={width === 'wide'}
              onCheckUpdates={canUpdateDesktop() ? () => void runDesktopUpdateCheck(true) : undefined}
              onSignOut={() =>
                void signOut(queryClient, () => navigate({ to: '/login', search: { reason: 'logout' }, replace: true }))
              }
            />
          </div>
        </header>
        <OfflineBanner />
        <OfflineNotices />
        <main id="contenido" className="content" tabIndex={-1}>
          {children}
        </main>
      </div>
      <StepUpHost />
    </div>
  );
}
