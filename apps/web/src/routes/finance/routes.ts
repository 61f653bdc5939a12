import { createRoute, lazyRouteComponent } from '@tanstack/react-router';
import { searchValidator, type SearchOf } from '../../lib/search.ts';
import type { AppModule } from '../base.tsx';
import { FINANCE } from '../module-names.ts';
import { SEARCH } from '../search-shapes.ts';

export const financeListSearch = SEARCH.financeList;
export const financeNewSearch = SEARCH.financeNew;
export const paymentsSearch = SEARCH.payments;
export type FinanceListSearch = SearchOf<typeof financeListSearch>;
export type FinanceNewSearch = SearchOf<typeof financeNewSearch>;
export type PaymentsSearch = SearchOf<typeof paymentsSearch>;

// Money never stays on the device: `finance` is on the never-persist list, no cache policy is
// registered and no write goes through the outbox.
export const finance: AppModule = {
  name: FINANCE,
  nav: [
    {
      id: 'cobros-y-pagos',
      label: 'Cobros y pagos',
      module: FINANCE,
      summary: 'Compromisos de cobro y pago, vencimientos, comprobantes y pagos parciales.',
      delivery: null,
    },
  ],
  scopeRoutes: (scope) => {
    const page = (path: string, file: () => Promise<Record<string, unknown>>, name: string, search?: Parameters<typeof searchValidator>[0]) =>
      createRoute({
        getParentRoute: () => scope,
        path: `cobros-y-pagos/${path}`,
        ...(search ? { validateSearch: searchValidator(search) } : {}),
        component: lazyRouteComponent(file as never, name as never),
      });
    const list = () => import('./views/ObligationsPage.tsx');
    const form = () => import('./views/ObligationFormPage.tsx');
    const detail = () => import('./views/ObligationDetailPage.tsx');
    return [
      page('por-cobrar', list, 'ReceivablesPage', financeListSearch),
      page('por-pagar', list, 'PayablesPage', financeListSearch),
      page('por-cobrar/nueva', form, 'NewReceivablePage', financeNewSearch),
      page('por-pagar/nueva', form, 'NewPayablePage', financeNewSearch),
      page('por-cobrar/$id', detail, 'ReceivablePage'),
      page('por-pagar/$id', detail, 'PayablePage'),
      page('pagos', () => import('./views/PaymentsPage.tsx'), 'PaymentsPage', paymentsSearch),
    ];
  },
};
