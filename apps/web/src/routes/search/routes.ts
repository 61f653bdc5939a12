import { createRoute, lazyRouteComponent } from '@tanstack/react-router';
import { searchValidator } from '../../lib/search.ts';
import type { AppModule } from '../base.tsx';
import { SEARCH as SHAPES } from '../search-shapes.ts';


// Results are never saved on the device: the root is not registered with the cache.
export const search: AppModule = {
  name: 'search',
  scopeRoutes: (scope) => [
    createRoute({
      getParentRoute: () => scope,
      path: 'buscar',
      validateSearch: searchValidator(SHAPES.search),
      component: lazyRouteComponent(() => import('./views/SearchPage.tsx'), 'SearchPage'),
    }),
  ],
};
