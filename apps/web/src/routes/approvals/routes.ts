import { createRoute, lazyRouteComponent } from '@tanstack/react-router';
import { searchValidator, type SearchOf } from '../../lib/search.ts';
import type { AppModule } from '../base.tsx';
import { SEARCH } from '../search-shapes.ts';
import { APPROVALS } from '../module-names.ts';

export const approvalsSearch = SEARCH.approvals;
export type ApprovalsSearch = SearchOf<typeof approvalsSearch>;

// Nothing of this module is kept on the device and none of its writes goes through the outbox:
// a decision binds the exact version the server holds, so it is taken online only.
export const approvals: AppModule = {
  name: APPROVALS,
  nav: [
    {
      id: 'aprobaciones',
      label: 'Aprobaciones',
      module: APPROVALS,
      summary: 'Bandeja de aprobación de la versión exacta: propuesta, evidencia, aprobación o rechazo con comentario.',
      delivery: null,
    },
  ],
  scopeRoutes: (scope) => [
    createRoute({
      getParentRoute: () => scope,
      path: 'aprobaciones',
      validateSearch: searchValidator(approvalsSearch),
      component: lazyRouteComponent(() => import('./views/InboxPage.tsx'), 'InboxPage'),
    }),
    createRoute({
      getParentRoute: () => scope,
      path: 'aprobaciones/politicas',
      component: lazyRouteComponent(() => import('./views/PoliciesPage.tsx'), 'PoliciesPage'),
    }),
    createRoute({
      getParentRoute: () => scope,
      path: 'aprobaciones/$approvalId',
      component: lazyRouteComponent(() => import('./views/DetailPage.tsx'), 'DetailPage'),
    }),
  ],
};
