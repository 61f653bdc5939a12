import { createRoute, lazyRouteComponent } from '@tanstack/react-router';
import type { AppModule } from '../base.tsx';

/** The person's own account page, in any scope. */
export const account: AppModule = {
  name: 'account',
  scopeRoutes: (scope) => [
    createRoute({
      getParentRoute: () => scope,
      path: 'cuenta',
      component: lazyRouteComponent(() => import('./views/AccountPage.tsx'), 'AccountPage'),
    }),
  ],
};
