import { createRoute, lazyRouteComponent } from '@tanstack/react-router';
import { oneOf, pattern, realDate, searchValidator, type SearchOf, type Shape } from '../../lib/search.ts';
import type { AppModule } from '../base.tsx';
import { MY_DAY, reduceForDevice, type MyDay } from './model.ts';

export const myDaySearch = { fecha: realDate, solo: oneOf(['mias']) } satisfies Shape;
export type MyDaySearch = SearchOf<typeof myDaySearch>;
export const closureSearch = { fecha: realDate, empresa: pattern(/^[a-z0-9-]{1,60}$/) } satisfies Shape;
export type ClosureSearch = SearchOf<typeof closureSearch>;
export const closuresSearch = { desde: realDate, hasta: realDate, estado: oneOf(['draft', 'submitted', 'reviewed']) } satisfies Shape;
export type ClosuresSearch = SearchOf<typeof closuresSearch>;

export const myDay: AppModule = {
  name: MY_DAY,
  nav: [
    {
      id: 'mi-dia',
      label: 'Mi día',
      module: null,
      summary: 'Agenda del día, tareas vencidas, prioridades, aprobaciones pendientes y alertas, en vista global o por empresa.',
      delivery: null,
    },
  ],
  // People lists are never kept; a day keeps only the sections that are safe on the device.
  cache: {
    roots: [MY_DAY],
    select: (key, data) => (key[2] === 'people' || !data ? undefined : reduceForDevice(data as MyDay)),
  },
  scopeRoutes: (scope) => [
    createRoute({
      getParentRoute: () => scope,
      path: 'mi-dia',
      validateSearch: searchValidator(myDaySearch),
      component: lazyRouteComponent(() => import('./views/MyDayPage.tsx'), 'MyDayPage'),
    }),
    // Closures need a connection: their root is never saved and none of their writes is queued.
    createRoute({
      getParentRoute: () => scope,
      path: 'mi-dia/cierre',
      validateSearch: searchValidator(closureSearch),
      component: lazyRouteComponent(() => import('./views/ClosurePage.tsx'), 'ClosurePage'),
    }),
    createRoute({
      getParentRoute: () => scope,
      path: 'mi-dia/cierres',
      validateSearch: searchValidator(closuresSearch),
      component: lazyRouteComponent(() => import('./views/ClosuresPage.tsx'), 'ClosuresPage'),
    }),
    createRoute({
      getParentRoute: () => scope,
      path: 'mi-dia/cierres/$closureId',
      component: lazyRouteComponent(() => import('./views/ClosureDetailPage.tsx'), 'ClosureDetailPage'),
    }),
  ],
};
