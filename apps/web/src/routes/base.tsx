import type { QueryClient } from '@tanstack/react-query';
import { createRootRouteWithContext, createRoute, lazyRouteComponent, Outlet, redirect, useParams, type AnyRoute } from '@tanstack/react-router';
import type { ReactNode } from 'react';
import { ForbiddenView, NotFoundView, RouteErrorView, UnavailableView } from '../components/frame/views.tsx';
import { ToastStack } from '../components/ToastStack.tsx';
import { activeCompanyStore } from '../lib/api.ts';
import { meQuery } from '../lib/client.ts';
import { ApiError } from '../lib/errors.ts';
import type { OfflineQueryPolicy } from '../lib/offline/cache-policy.ts';
import type { AnyOperation } from '../lib/offline/operations.ts';
import { useScope } from '../lib/scope.tsx';
import { canViewDashboard, defaultScopeSlug, resolveScope, visibleAdminTabs, type Me, type NavItem, type PermissionAction } from '../lib/session.ts';

interface RouterContext {
  queryClient: QueryClient;
}

/** Takes the cached person or reads Me; a 401 goes to sign-in, with the return path when given. */
export async function loadPerson(queryClient: QueryClient, returnPath?: string): Promise<Me> {
  try {
    return await queryClient.ensureQueryData(meQuery);
  } catch (error) {
    if (error instanceof ApiError && error.status === 401) {
      throw redirect({ to: '/login', search: returnPath ? { redirect: returnPath } : {}, replace: true });
    }
    throw error;
  }
}

export async function requirePerson(queryClient: QueryClient, returnPath?: string): Promise<Me> {
  const me = await loadPerson(queryClient, returnPath);
  if (me.session.mfaEnrollmentRequired) throw redirect({ to: '/verificacion-en-dos-pasos', replace: true });
  if (me.session.passwordChangeRequired) throw redirect({ to: '/cambiar-contrasena', replace: true });
  return me;
}

export const rootRoute = createRootRouteWithContext<RouterContext>()({
  component: function Root() {
    return (
      <>
        <Outlet />
        <ToastStack />
      </>
    );
  },
  errorComponent: RouteErrorView,
  notFoundComponent: () => <NotFoundView />,
});

export const scopeRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: '/c/$scope',
  beforeLoad: async ({ context, location, params }) => {
    const me = await requirePerson(context.queryClient, location.href);
    // The only place that sets the active company: before any child asks for anything.
    const scope = resolveScope(me, params.scope);
    const fallback = scope ? null : defaultScopeSlug(me);
    const effective = scope ?? (fallback ? resolveScope(me, fallback) : null);
    activeCompanyStore.set(effective?.kind === 'company' ? effective.company.id : null);
    return { me };
  },
  // The frame is not needed on the sign-in page; it loads alongside the first module page.
  component: lazyRouteComponent(() => import('./ScopeLayout.tsx'), 'ScopeLayout'),
  notFoundComponent: () => <ScopedNotFound />,
});

export type RootRoute = typeof rootRoute;
export type ScopeRoute = typeof scopeRoute;

function ScopedNotFound() {
  const { scope } = useParams({ strict: false }) as { scope?: string };
  return <NotFoundView inScope={scope} />;
}

/** What a module brings: its routes, navigation entries, what it keeps on the device and its offline writes. */
export interface AppModule {
  name: string;
  /** Routes at the top (sign-in, forced set-up). */
  rootRoutes?: (root: RootRoute) => AnyRoute[];
  /** Routes under `/c/$scope`. */
  scopeRoutes?: (scope: ScopeRoute) => AnyRoute[];
  nav?: readonly NavItem[];
  /** What it saves on the device; `module` names the policy when it differs from the module's name. */
  cache?: Omit<OfflineQueryPolicy, 'module'> & { module?: string };
  operations?: readonly AnyOperation[];
}

export type Guard =
  | { module: string; action: PermissionAction; title?: string; text?: string }
  | { dashboard: true }
  | { admin: true };

export function Guarded({ guard, children }: { guard?: Guard; children: ReactNode }) {
  const { me, scope, can } = useScope();
  if (!guard) return <>{children}</>;
  if ('dashboard' in guard) {
    return canViewDashboard(me, scope) ? (
      <>{children}</>
    ) : (
      <UnavailableView
        title="El tablero no está disponible en esta vista"
        text="Necesitas permiso de consulta en al menos uno de sus módulos (cobros, cotizaciones, aprobaciones, iniciativas, presencia digital, tareas, WhatsApp, eventos, viajes o prospectos)."
      />
    );
  }
  if ('admin' in guard) return visibleAdminTabs(me).length ? <>{children}</> : <ForbiddenView />;
  if (can(guard.module, guard.action)) return <>{children}</>;
  return guard.title ? <UnavailableView title={guard.title} text={guard.text} /> : <ForbiddenView />;
}
