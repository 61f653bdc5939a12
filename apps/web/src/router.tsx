import type { QueryClient } from '@tanstack/react-query';
import {
  createRootRouteWithContext,
  createRoute,
  createRouter,
  Outlet,
  redirect,
  useNavigate,
} from '@tanstack/react-router';
import { z } from 'zod';
import { ApiError } from './lib/errors.ts';
import { logout, meQuery } from './lib/client.ts';
import { defaultScopeSlug, firstName, resolveScope, scopeLabel, type Me } from './lib/session.ts';
import { LoginPage } from './routes/auth/LoginPage.tsx';
import { useQueryClient, useSuspenseQuery } from '@tanstack/react-query';

interface RouterContext {
  queryClient: QueryClient;
}

async function loadMe(queryClient: QueryClient): Promise<Me | null> {
  try {
    return await queryClient.ensureQueryData(meQuery);
  } catch (error) {
    if (error instanceof ApiError && error.status === 401) return null;
    throw error;
  }
}

const rootRoute = createRootRouteWithContext<RouterContext>()({ component: Outlet });

// A search validator never fails: a wrong value is simply absent.
const loginSearch = z.object({
  reason: z.enum(['expired', 'logout']).optional().catch(undefined),
  redirect: z.string().optional().catch(undefined),
});

const loginRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: '/login',
  validateSearch: loginSearch,
  component: function LoginRoute() {
    const search = loginRoute.useSearch();
    return <LoginPage reason={search.reason} redirect={search.redirect} />;
  },
});

const indexRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: '/',
  beforeLoad: async ({ context }) => {
    const me = await loadMe(context.queryClient);
    if (!me) throw redirect({ to: '/login', replace: true });
    const slug = defaultScopeSlug(me);
    throw redirect({ href: slug ? `/c/${slug}/mi-dia` : '/sin-empresas', replace: true });
  },
});

function Placeholder({ title, text }: { title: string; text: string }) {
  return (
    <main className="start">
      <h1>{title}</h1>
      <p className="start__lead">{text}</p>
    </main>
  );
}

const setupRoutes = [
  ['/verificacion-en-dos-pasos', 'Verificación en dos pasos'],
  ['/cambiar-contrasena', 'Cambiar contraseña'],
  ['/sin-empresas', 'Sin empresas'],
].map(([path, title]) =>
  createRoute({
    getParentRoute: () => rootRoute,
    path: path!,
    component: () => <Placeholder title={title!} text="Próximamente" />,
  }),
);

const scopeRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: '/c/$scope',
  beforeLoad: async ({ context, location }) => {
    const me = await loadMe(context.queryClient);
    if (!me) throw redirect({ to: '/login', search: { redirect: location.pathname }, replace: true });
  },
  component: ScopeHome,
});

const scopeRest = createRoute({ getParentRoute: () => scopeRoute, path: '$', component: () => null });

function ScopeHome() {
  const { scope: slug } = scopeRoute.useParams();
  const me = useSuspenseQuery(meQuery).data;
  const queryClient = useQueryClient();
  const navigate = useNavigate();
  const scope = resolveScope(me, slug);
  async function signOut() {
    try {
      await logout();
    } catch {
      // The local session is gone either way.
    }
    queryClient.clear();
    await navigate({ to: '/login', search: { reason: 'logout' }, replace: true });
  }
  return (
    <main className="start">
      <h1>Hola, {firstName(me.user.displayName)}</h1>
      <p className="start__lead">{scope ? scopeLabel(scope) : 'Empresa no disponible'}</p>
      <button type="button" className="button button--outline" onClick={signOut}>
        Cerrar sesión
      </button>
      <Outlet />
    </main>
  );
}

const routeTree = rootRoute.addChildren([loginRoute, indexRoute, ...setupRoutes, scopeRoute.addChildren([scopeRest])]);

export function createAppRouter(queryClient: QueryClient) {
  return createRouter({ routeTree, context: { queryClient }, defaultPreload: 'intent', scrollRestoration: true });
}

declare module '@tanstack/react-router' {
  interface Register {
    router: ReturnType<typeof createAppRouter>;
  }
}
