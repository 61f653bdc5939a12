import { createRoute, lazyRouteComponent } from '@tanstack/react-router';
import { searchValidator, type SearchOf } from '../../lib/search.ts';
import type { AppModule } from '../base.tsx';
import { SEARCH } from '../search-shapes.ts';
import { DOCUMENTS } from '../module-names.ts';

export const documentsSearch = SEARCH.documents;
export type DocumentsSearch = SearchOf<typeof documentsSearch>;

// Nothing of this module is kept on the device (documents, document, document-picker and dossier are
// never saved) and none of its writes goes through the outbox: download links must never be stored.
export const documents: AppModule = {
  name: DOCUMENTS,
  nav: [
    {
      id: 'documentos',
      label: 'Documentos',
      module: DOCUMENTS,
      summary: 'Expediente por proyecto o cliente, plantillas por marca, versiones y búsqueda.',
      delivery: null,
    },
  ],
  scopeRoutes: (scope) => [
    createRoute({
      getParentRoute: () => scope,
      path: 'documentos',
      validateSearch: searchValidator(documentsSearch),
      component: lazyRouteComponent(() => import('./views/DocumentsPage.tsx'), 'DocumentsPage'),
    }),
    createRoute({
      getParentRoute: () => scope,
      path: 'documentos/$documentId',
      component: lazyRouteComponent(() => import('./views/DetailPage.tsx'), 'DetailPage'),
    }),
  ],
};
