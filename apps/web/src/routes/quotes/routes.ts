import { createRoute, lazyRouteComponent } from '@tanstack/react-router';
import { searchValidator, type SearchOf } from '../../lib/search.ts';
import type { AppModule } from '../base.tsx';
import { QUOTES } from '../module-names.ts';
import { SEARCH } from '../search-shapes.ts';

export const quotesSearch = SEARCH.quotes;
export const newQuoteSearch = SEARCH.newQuote;
export type NewQuoteSearch = SearchOf<typeof newQuoteSearch>;

// Money never stays on the device: the roots `quotes` and `catalog` are on the never-persist list, no
// cache policy is registered and no write goes through the outbox.
export const quotes: AppModule = {
  name: QUOTES,
  nav: [
    {
      id: 'cotizaciones',
      label: 'Cotizaciones',
      module: QUOTES,
      summary: 'Catálogos por empresa, costos privados, impuestos, vigencia, versiones con huella y PDF.',
      delivery: null,
    },
  ],
  scopeRoutes: (scope) => [
    createRoute({
      getParentRoute: () => scope,
      path: 'cotizaciones',
      validateSearch: searchValidator(quotesSearch),
      component: lazyRouteComponent(() => import('./views/QuotesPage.tsx'), 'QuotesPage'),
    }),
    createRoute({
      getParentRoute: () => scope,
      path: 'cotizaciones/nueva',
      validateSearch: searchValidator(newQuoteSearch),
      component: lazyRouteComponent(() => import('./views/EditorPage.tsx'), 'NewQuotePage'),
    }),
    createRoute({
      getParentRoute: () => scope,
      path: 'cotizaciones/catalogo',
      component: lazyRouteComponent(() => import('./views/catalog/CatalogPage.tsx'), 'CatalogPage'),
    }),
    createRoute({
      getParentRoute: () => scope,
      path: 'cotizaciones/catalogo/impuestos',
      component: lazyRouteComponent(() => import('./views/catalog/TaxRatesPage.tsx'), 'TaxRatesPage'),
    }),
    createRoute({
      getParentRoute: () => scope,
      path: 'cotizaciones/catalogo/precios',
      component: lazyRouteComponent(() => import('./views/pricing/PricingPage.tsx'), 'PricingPage'),
    }),
    createRoute({
      getParentRoute: () => scope,
      path: 'cotizaciones/$quoteId',
      component: lazyRouteComponent(() => import('./views/EditorPage.tsx'), 'QuotePage'),
    }),
  ],
};
