import { createRoute, lazyRouteComponent, redirect, type AnyRoute } from '@tanstack/react-router';
import { lazy } from 'react';
import { ForbiddenView } from '../components/frame/views.tsx';
import { searchValidator, type Shape } from '../lib/search.ts';
import { visibleAdminTabs, type Me } from '../lib/session.ts';
import type { Guard, ScopeRoute } from './base.tsx';
import { SEARCH } from './search-shapes.ts';

// The modules still to be built: each path shows its page in the frame with its summary, behind its
// guard, until the module brings its own routes.

// The navigation table and its icons come with the first placeholder shown, not with the start page.
const ModuleView = lazy(() => import('./ModuleView.tsx').then((m) => ({ default: m.ModuleView })));
const ModulePlaceholder = lazy(() => import('./ModuleView.tsx').then((m) => ({ default: m.ModulePlaceholder })));

function modulePage(navId: string, guard?: Guard) {
  return function ModuleRoute() {
    return <ModuleView navId={navId} guard={guard} />;
  };
}

const read = (module: string, title?: string, text?: string): Guard => ({ module, action: 'read', title, text });


interface Child {
  path: string;
  nav: string;
  search?: Shape;
  guard?: Guard;
}

const CHILDREN: Child[] = [
  { path: 'tablero', nav: 'tablero', guard: { dashboard: true } },
  { path: 'minutas', nav: 'minutas' },
  { path: 'minutas/$minuteId', nav: 'minutas' },
  { path: 'minutas/$minuteId/imprimir', nav: 'minutas' },
  { path: 'llamadas', nav: 'llamadas' },
  { path: 'llamadas/$callId', nav: 'llamadas' },
  { path: 'mercado', nav: 'mercado', search: SEARCH.market, guard: read('market') },
  { path: 'proyectos/plantillas', nav: 'proyectos', guard: read('projects') },
  { path: 'iniciativas', nav: 'iniciativas', search: SEARCH.initiatives, guard: read('initiatives') },
  { path: 'iniciativas/$initiativeId', nav: 'iniciativas', guard: read('initiatives') },
  { path: 'prospectos', nav: 'prospectos', search: SEARCH.prospects },
  { path: 'prospectos/$prospectId', nav: 'prospectos' },
  { path: 'cotizaciones/cotizador', nav: 'cotizaciones' },
  { path: 'cotizaciones/$quoteId/aprobar', nav: 'cotizaciones' },
  { path: 'cotizaciones/$quoteId/versiones/$versionNo', nav: 'cotizaciones' },
  { path: 'cobros-y-pagos/resumen', nav: 'cobros-y-pagos' },
  { path: 'cobros-y-pagos/proveedores', nav: 'cobros-y-pagos' },
  { path: 'cobros-y-pagos/proveedores/$id', nav: 'cobros-y-pagos' },
  { path: 'cobros-y-pagos/anticipos', nav: 'cobros-y-pagos' },
  { path: 'cobros-y-pagos/facturas', nav: 'cobros-y-pagos' },
  { path: 'cobros-y-pagos/facturas/nueva', nav: 'cobros-y-pagos' },
  { path: 'cobros-y-pagos/facturas/$id', nav: 'cobros-y-pagos' },
  { path: 'cobros-y-pagos/facturas/$id/editar', nav: 'cobros-y-pagos' },
  { path: 'herramientas', nav: 'herramientas', search: SEARCH.tools, guard: read('tools') },
  { path: 'talentos', nav: 'talentos' },
  { path: 'talentos/$talentId', nav: 'talentos' },
  { path: 'redes', nav: 'redes', search: SEARCH.social },
  { path: 'redes/calendario', nav: 'redes' },
  { path: 'redes/cuentas/$accountId', nav: 'redes' },
  { path: 'viajes', nav: 'viajes' },
  { path: 'viajes/salidas/$departureId', nav: 'viajes' },
  { path: 'viajes/$experienceId', nav: 'viajes' },
  { path: 'agente-atencion', nav: 'agente-atencion', search: SEARCH.agent },
  { path: 'agente-atencion/conversaciones/$conversationId', nav: 'agente-atencion' },
  { path: 'eventos', nav: 'eventos' },
  { path: 'eventos/$eventId', nav: 'eventos' },
  { path: 'catalogo-talentos', nav: 'catalogo-talentos' },
  { path: 'whatsapp', nav: 'whatsapp', search: SEARCH.whatsapp },
  { path: 'whatsapp/solicitudes', nav: 'whatsapp' },
  { path: 'whatsapp/$conversationId', nav: 'whatsapp' },
  {
    path: 'analitica',
    nav: 'analitica',
    guard: read(
      'analytics',
      'La analítica no está disponible en esta vista',
      'Los tableros por empresa son de la Dirección; se ven solo en las empresas donde tienes membresía con ese permiso.',
    ),
  },
  {
    path: 'rendimiento',
    nav: 'rendimiento',
    guard: { module: 'accounting', action: 'admin', title: 'Rendimiento no está disponible', text: 'Los resultados por empresa son de la Dirección.' },
  },
  {
    path: 'rendimiento/configuracion',
    nav: 'rendimiento',
    guard: {
      module: 'accounting',
      action: 'admin',
      title: 'La configuración de Rendimiento no está disponible',
      text: 'Las categorías y los tipos de cambio los administra la Dirección.',
    },
  },
  { path: 'gastos-e-ingresos', nav: 'gastos-e-ingresos', guard: read('accounting', 'Gastos e ingresos no está disponible en esta vista') },
  { path: 'automatizaciones/contratos/$draftId', nav: 'automatizaciones' },
  { path: 'plantilla', nav: 'plantilla' },
  { path: 'plantilla/$workerId', nav: 'plantilla' },
];


/** Notification and search links: paths that only redirect, replacing the history entry. */
const redirects = (scopeRoute: ScopeRoute): AnyRoute[] => [
  createRoute({
    getParentRoute: () => scopeRoute,
    path: 'cobros-y-pagos',
    beforeLoad: ({ params }) => {
      throw redirect({ href: `/c/${params.scope}/cobros-y-pagos/por-cobrar`, replace: true });
    },
  }),
  createRoute({
    getParentRoute: () => scopeRoute,
    path: 'automatizaciones',
    beforeLoad: ({ params }) => {
      throw redirect({ href: `/c/${params.scope}/automatizaciones/reglas`, replace: true });
    },
  }),
  createRoute({
    getParentRoute: () => scopeRoute,
    path: 'automatizaciones/$tab',
    beforeLoad: ({ params }) => {
      if (!['reglas', 'cobranza', 'pagos', 'contratos', 'eventos'].includes(params.tab))
        throw redirect({ href: `/c/${params.scope}/automatizaciones/reglas`, replace: true });
    },
    component: modulePage('automatizaciones'),
  }),
];


/** Every placeholder path under `/c/$scope`, the catch-all for unknown segments last. */
export function placeholderRoutes(scopeRoute: ScopeRoute): AnyRoute[] {
  const adminRoute = createRoute({
    getParentRoute: () => scopeRoute,
    path: 'administracion',
    component: lazyRouteComponent(() => import('./admin/AdminLayout.tsx'), 'AdminLayout'),
  });
  const adminIndex = createRoute({
    getParentRoute: () => adminRoute,
    path: '/',
    beforeLoad: ({ context, params }) => {
      const me = (context as { me?: Me }).me;
      const first = me ? visibleAdminTabs(me)[0] : undefined;
      if (first) throw redirect({ href: `/c/${params.scope}/administracion/${first.id}`, replace: true });
    },
    component: () => <ForbiddenView />,
  });
  const adminTabRoute = createRoute({
    getParentRoute: () => adminRoute,
    path: '$tab',
    component: lazyRouteComponent(() => import('./admin/AdminLayout.tsx'), 'AdminTab'),
  });
  const modulePlaceholder = createRoute({
    getParentRoute: () => scopeRoute,
    path: '$module',
    component: function Placeholder() {
      const { module } = modulePlaceholder.useParams();
      return <ModulePlaceholder segment={module} />;
    },
  });
  const children = CHILDREN.map((child) =>
    createRoute({
      getParentRoute: () => scopeRoute,
      path: child.path,
      validateSearch: child.search ? searchValidator(child.search) : undefined,
      component: modulePage(child.nav, child.guard),
    }),
  );
  return [adminRoute.addChildren([adminIndex, adminTabRoute]), ...children, ...redirects(scopeRoute), modulePlaceholder];
}
