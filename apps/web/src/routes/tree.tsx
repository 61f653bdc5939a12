import type { QueryClient } from '@tanstack/react-query';
import { createRoute, createRouter, redirect } from '@tanstack/react-router';
import { cachePolicy } from '../lib/offline/controller.ts';
import { offlineOperations } from '../lib/offline/operations.ts';
import { defaultScopeSlug } from '../lib/session.ts';
import { account } from './account/routes.ts';
import { auth } from './auth/routes.ts';
import { requirePerson, rootRoute, scopeRoute, type AppModule } from './base.tsx';
import { myDay } from './my-day/routes.ts';
import { NoCompaniesView } from './NoCompaniesView.tsx';
import { placeholderRoutes } from './placeholders.tsx';
import { RouteErrorView } from '../components/frame/views.tsx';
import { work } from './work/routes.ts';
import { channel } from './channel/routes.ts';
import { crm } from './crm/routes.ts';
import { approvals } from './approvals/routes.ts';
import { agenda } from './agenda/routes.ts';
import { documents } from './documents/routes.ts';
import { quotes } from './quotes/routes.ts';
import { finance } from './finance/routes.ts';
import { notifications } from './notifications/routes.ts';
import { search } from './search/routes.ts';

/** The built modules; each brings its routes, navigation, saved queries and offline writes. */
export const MODULES: readonly AppModule[] = [auth, account, myDay, channel, agenda, work, crm, documents, quotes, finance, approvals, notifications, search];

/** What modules keep on the device and write offline, registered before anything saved is read. */
export function registerModules(): void {
  for (const module of MODULES) {
    if (module.cache) cachePolicy.register({ module: module.name, ...module.cache });
    for (const operation of module.operations ?? []) offlineOperations.register(operation);
  }
}

const indexRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: '/',
  beforeLoad: async ({ context }) => {
    const me = await requirePerson(context.queryClient);
    const slug = defaultScopeSlug(me);
    throw redirect({ href: slug ? `/c/${slug}/mi-dia` : '/sin-empresas', replace: true });
  },
});

/** The start page's own name (the desktop window and some bookmarks open it) is the root. */
const startPageRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: '/index.html',
  beforeLoad: () => {
    throw redirect({ to: '/', replace: true });
  },
});

const noCompaniesRoute = createRoute({ getParentRoute: () => rootRoute, path: '/sin-empresas', component: NoCompaniesView });

const scopeIndex = createRoute({
  getParentRoute: () => scopeRoute,
  path: '/',
  beforeLoad: ({ params }) => {
    throw redirect({ href: `/c/${params.scope}/mi-dia`, replace: true });
  },
});

const routeTree = rootRoute.addChildren([
  indexRoute,
  startPageRoute,
  noCompaniesRoute,
  ...MODULES.flatMap((m) => m.rootRoutes?.(rootRoute) ?? []),
  scopeRoute.addChildren([scopeIndex, ...MODULES.flatMap((m) => m.scopeRoutes?.(scopeRoute) ?? []), ...placeholderRoutes(scopeRoute)]),
]);

export function createAppRouter(queryClient: QueryClient) {
  return createRouter({
    routeTree,
    context: { queryClient },
    defaultPreload: 'intent',
    defaultPendingMinMs: 0,
    scrollRestoration: true,
    defaultErrorComponent: RouteErrorView,
  });
}

declare module '@tanstack/react-router' {
  interface Register {
    router: ReturnType<typeof createAppRouter>;
  }
}
