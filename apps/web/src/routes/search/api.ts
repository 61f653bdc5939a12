import { keepPreviousData, queryOptions } from '@tanstack/react-query';
import { companyHeader, unwrap } from '../../lib/api.ts';
import { api } from '../../lib/client.ts';
import type { ScopeKey } from '../../lib/scope.tsx';
import { SEARCH } from './model.ts';

export const searchKeys = {
  results: (scope: ScopeKey, text: string, module: string | null, limit: number) => [SEARCH, scope.slug, text, module, limit] as const,
};

/** Each text has its own key; the previous answer stays on screen until the new one arrives. */
export const searchQuery = (scope: ScopeKey, text: string, module: string | null, limit: number, enabled: boolean) =>
  queryOptions({
    queryKey: searchKeys.results(scope, text, module, limit),
    enabled,
    staleTime: 30_000,
    retry: false,
    placeholderData: keepPreviousData,
    queryFn: ({ signal }) =>
      unwrap(
        api.GET('/api/v1/search', {
          params: { header: companyHeader(scope.companyId), query: { q: text, limit, ...(module ? { modules: module } : {}) } },
          signal,
        }),
      ),
  });
