import { createRoute, lazyRouteComponent } from '@tanstack/react-router';
import { searchValidator } from '../../lib/search.ts';
import type { AppModule } from '../base.tsx';
import { SEARCH } from '../search-shapes.ts';


// Personal notices are never kept on the device and their actions never go through the outbox.
export const notifications: AppModule = {
  name: 'notifications',
  scopeRoutes: (scope) => [
    createRoute({
      getParentRoute: () => scope,
      path: 'notificaciones',
      validateSearch: searchValidator(SEARCH.notifications),
      component: lazyRouteComponent(() => import('./views/CentrePage.tsx'), 'CentrePage'),
    }),
    createRoute({
      getParentRoute: () => scope,
      path: 'notificaciones/preferencias',
      component: lazyRouteComponent(() => import('./views/PreferencesPage.tsx'), 'PreferencesPage'),
    }),
  ],
};
