import { createRoute, lazyRouteComponent } from '@tanstack/react-router';
import { searchValidator, type SearchOf } from '../../lib/search.ts';
import type { AppModule } from '../base.tsx';
import { SEARCH } from '../search-shapes.ts';
import { CRM } from '../module-names.ts';

export const clientsSearch = SEARCH.clients;
export type ClientsSearch = SearchOf<typeof clientsSearch>;

// Nothing of this module is kept on the device and none of its writes goes through the outbox:
// identities are shared between companies and must be checked by the server when written.
export const crm: AppModule = {
  name: CRM,
  nav: [
    {
      id: 'clientes',
      label: 'Clientes',
      module: CRM,
      summary: 'Contactos y organizaciones sin duplicados, con la relación comercial y el historial separados por empresa.',
      delivery: null,
    },
  ],
  scopeRoutes: (scope) => [
    createRoute({
      getParentRoute: () => scope,
      path: 'clientes',
      validateSearch: searchValidator(clientsSearch),
      component: lazyRouteComponent(() => import('./views/ClientsPage.tsx'), 'ClientsPage'),
    }),
    createRoute({
      getParentRoute: () => scope,
      path: 'clientes/duplicados',
      component: lazyRouteComponent(() => import('./views/DuplicatesPage.tsx'), 'DuplicatesPage'),
    }),
    createRoute({
      getParentRoute: () => scope,
      path: 'clientes/$companyContactId',
      component: lazyRouteComponent(() => import('./views/ClientDetailPage.tsx'), 'ClientDetailPage'),
    }),
  ],
};
