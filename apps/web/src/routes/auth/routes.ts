import { createRoute, lazyRouteComponent, redirect } from '@tanstack/react-router';
import { createElement } from 'react';
import { cut, oneOf, searchValidator } from '../../lib/search.ts';
import { loadPerson, type AppModule } from '../base.tsx';
import { LoginPage } from './views/LoginPage.tsx';

export const loginSearch = { reason: oneOf(['expired', 'logout']), redirect: cut(2000) };

/** Sign-in, and the set-up a session must finish before anything else (part of the start-up load). */
export const auth: AppModule = {
  name: 'auth',
  rootRoutes: (root) => {
    const login = createRoute({
      getParentRoute: () => root,
      path: '/login',
      validateSearch: searchValidator(loginSearch),
      component: function LoginRoute() {
        const search = login.useSearch();
        return createElement(LoginPage, { reason: search.reason, redirect: search.redirect });
      },
    });
    return [
      login,
      createRoute({
        getParentRoute: () => root,
        path: '/cambiar-contrasena',
        beforeLoad: async ({ context }) => {
          const me = await loadPerson(context.queryClient);
          if (me.session.mfaEnrollmentRequired) throw redirect({ to: '/verificacion-en-dos-pasos', replace: true });
        },
        component: lazyRouteComponent(() => import('../account/views/ForcedSetup.tsx'), 'PasswordChangePage'),
      }),
      createRoute({
        getParentRoute: () => root,
        path: '/verificacion-en-dos-pasos',
        beforeLoad: async ({ context }) => {
          await loadPerson(context.queryClient);
        },
        component: lazyRouteComponent(() => import('../account/views/ForcedSetup.tsx'), 'EnrolmentPage'),
      }),
    ];
  },
};
