import { Link, Outlet, useParams, useRouterState } from '@tanstack/react-router';
import { PageHeader } from '../../components/elements.tsx';
import { ForbiddenView, NotFoundView } from '../../components/frame/views.tsx';
import { useScope } from '../../lib/scope.tsx';
import { adminTabs, visibleAdminTabs } from '../../lib/session.ts';

export function AdminLayout() {
  const { me, scope } = useScope();
  const pathname = useRouterState({ select: (s) => s.location.pathname });
  const tabs = visibleAdminTabs(me);
  if (!tabs.length) return <ForbiddenView />;
  return (
    <>
      <PageHeader
        title="Administración"
        description="Configuración del corporativo. Aplica a todas las empresas, sin importar la empresa activa."
      />
      <nav className="tabs" aria-label="Secciones de administración">
        {tabs.map((tab) => {
          const href = `/c/${scope.slug}/administracion/${tab.id}`;
          return (
            <Link key={tab.id} to={href} className="tabs__tab" aria-current={pathname === href ? 'page' : undefined}>
              {tab.label}
            </Link>
          );
        })}
      </nav>
      <Outlet />
    </>
  );
}

export function AdminTab() {
  const { tab } = useParams({ strict: false }) as { tab?: string };
  const { me, scope } = useScope();
  const known = adminTabs.find((t) => t.id === tab);
  if (!known) return <NotFoundView inScope={scope.slug} />;
  if (!visibleAdminTabs(me).some((t) => t.id === tab)) return <ForbiddenView />;
  return (
    <section className="placeholder">
      <h2>{known.label}</h2>
      <p>Próximamente</p>
    </section>
  );
}
