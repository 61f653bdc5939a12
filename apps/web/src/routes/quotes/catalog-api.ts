import { infiniteQueryOptions, keepPreviousData, useMutation, useQueryClient } from '@tanstack/react-query';
import { companyHeader, unwrap } from '../../lib/api.ts';
import { api } from '../../lib/client.ts';
import type { ScopeKey } from '../../lib/scope.tsx';
import type { CatalogItem, CatalogUnit, TaxRate } from './model.ts';

// The catalogue and tax rates live under their own `catalog` root: every write refreshes all of it.
export const catalogKeys = {
  root: (slug: string) => ['catalog', slug] as const,
  items: (slug: string, filters: { search: string }) => ['catalog', slug, 'items', filters] as const,
};

const header = (scope: ScopeKey) => companyHeader(scope.companyId);

export const catalogItemsQuery = (scope: ScopeKey, search: string) =>
  infiniteQueryOptions({
    queryKey: catalogKeys.items(scope.slug, { search }),
    initialPageParam: null as string | null,
    placeholderData: keepPreviousData,
    queryFn: ({ pageParam, signal }) =>
      unwrap(
        api.GET('/api/v1/catalog/items', {
          params: { header: header(scope), query: { limit: 50, ...(search ? { search } : {}), ...(pageParam ? { cursor: pageParam } : {}) } } as never,
          signal,
        }),
      ),
    getNextPageParam: (last) => last.nextCursor ?? undefined,
  });

function useCatalogWrite<I, O>(scope: ScopeKey, write: (input: I) => Promise<O>) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: write,
    onSettled: () => client.invalidateQueries({ queryKey: catalogKeys.root(scope.slug) }),
  });
}

export function useCreateTaxRate(scope: ScopeKey) {
  return useCatalogWrite(scope, (body: { name: string; rate: string }) =>
    unwrap(api.POST('/api/v1/catalog/tax-rates', { params: { header: header(scope) } as never, body: { ...body, kind: 'transferred' } })) as Promise<TaxRate>,
  );
}

export function useUpdateTaxRate(scope: ScopeKey) {
  return useCatalogWrite(scope, ({ id, ...body }: { id: string; version: number; isActive?: boolean; isDefault?: true }) =>
    unwrap(api.PATCH('/api/v1/catalog/tax-rates/{id}', { params: { header: header(scope), path: { id } } as never, body })) as Promise<TaxRate>,
  );
}

export interface ConceptFields {
  sku: string | null;
  name: string;
  description: string | null;
  unit: CatalogUnit;
  unitPrice: string;
  defaultTaxRateId: string | null;
}

export function useCreateConcept(scope: ScopeKey) {
  return useCatalogWrite(scope, (body: ConceptFields & { cost?: { unitCost: string } }) =>
    unwrap(api.POST('/api/v1/catalog/items', { params: { header: header(scope) } as never, body: body as never })) as Promise<CatalogItem>,
  );
}

export function usePatchConcept(scope: ScopeKey) {
  return useCatalogWrite(scope, ({ id, ...body }: ConceptFields & { id: string; version: number }) =>
    unwrap(api.PATCH('/api/v1/catalog/items/{id}', { params: { header: header(scope), path: { id } } as never, body: body as never })) as Promise<CatalogItem>,
  );
}

export function usePutCost(scope: ScopeKey) {
  return useCatalogWrite(scope, ({ id, ...body }: { id: string; unitCost: string; version?: number }) =>
    unwrap(api.PUT('/api/v1/catalog/items/{id}/cost', { params: { header: header(scope), path: { id } } as never, body: body as never })),
  );
}
