import { infiniteQueryOptions, keepPreviousData, queryOptions, useMutation, useQueryClient } from '@tanstack/react-query';
import { companyHeader, unwrap } from '../../lib/api.ts';
import { api } from '../../lib/client.ts';
import type { ScopeKey } from '../../lib/scope.tsx';
import { QUOTES, type CalcAnswer, type CalcRequest, type QuoteContent, type QuoteDetail } from './model.ts';

/** The slug keeps companies apart; each query sends the company its key names. */
export const quoteKeys = {
  root: (slug: string) => [QUOTES, slug] as const,
  list: (slug: string) => [QUOTES, slug, 'list'] as const,
  detail: (slug: string, id: string) => [QUOTES, slug, 'detail', id] as const,
  calc: (slug: string, body: string) => [QUOTES, slug, 'calc', body] as const,
  issuers: (slug: string) => [QUOTES, slug, 'issuers'] as const,
  clients: (slug: string, text: string) => [QUOTES, slug, 'clients', text] as const,
  client: (slug: string, id: string) => [QUOTES, slug, 'preset-client', id] as const,
  brands: (slug: string) => ['brands', slug] as const,
  taxRates: (slug: string) => ['catalog', slug, 'tax-rates'] as const,
  catalog: (slug: string, filters: object) => ['catalog', slug, 'items', filters] as const,
};

const header = (scope: ScopeKey) => companyHeader(scope.companyId);

export const quotesQuery = (scope: ScopeKey) =>
  infiniteQueryOptions({
    queryKey: quoteKeys.list(scope.slug),
    initialPageParam: null as string | null,
    queryFn: ({ pageParam, signal }) =>
      unwrap(api.GET('/api/v1/quotes', { params: { header: header(scope), query: { limit: 50, ...(pageParam ? { cursor: pageParam } : {}) } } as never, signal })),
    getNextPageParam: (last) => last.nextCursor ?? undefined,
  });

export const quoteQuery = (scope: ScopeKey, id: string) =>
  queryOptions({
    queryKey: quoteKeys.detail(scope.slug, id),
    retry: false,
    queryFn: ({ signal }) => unwrap(api.GET('/api/v1/quotes/{id}', { params: { header: header(scope), path: { id } } as never, signal })) as Promise<QuoteDetail>,
  });

/** An answer remembers the request it answers, so that the editor uses it only against those same lines. */
export interface CalcResult {
  body: string;
  answer: CalcAnswer;
}

export const calcQuery = (scope: ScopeKey, body: string) =>
  queryOptions({
    queryKey: quoteKeys.calc(scope.slug, body),
    retry: false,
    staleTime: Infinity,
    placeholderData: keepPreviousData,
    queryFn: async ({ signal }): Promise<CalcResult> => ({
      body,
      answer: await unwrap(
        api.POST('/api/v1/quotes/calculate', { params: { header: header(scope) } as never, body: JSON.parse(body) as CalcRequest, signal }),
      ),
    }),
  });

export const issuersQuery = (scope: ScopeKey) =>
  queryOptions({
    queryKey: quoteKeys.issuers(scope.slug),
    staleTime: 5 * 60_000,
    queryFn: ({ signal }) => unwrap(api.GET('/api/v1/quotes/issuers', { params: { header: header(scope) } as never, signal })),
  });

export const brandsQuery = (scope: ScopeKey) =>
  queryOptions({
    queryKey: quoteKeys.brands(scope.slug),
    staleTime: 5 * 60_000,
    queryFn: ({ signal }) => unwrap(api.GET('/api/v1/brands', { params: { header: header(scope) }, signal })),
  });

export const taxRatesQuery = (scope: ScopeKey) =>
  queryOptions({
    queryKey: quoteKeys.taxRates(scope.slug),
    staleTime: 60_000,
    queryFn: ({ signal }) => unwrap(api.GET('/api/v1/catalog/tax-rates', { params: { header: header(scope) } as never, signal })),
  });

/** The active concepts offered to a quote in its currency (the first page: the editor's picker). */
export const catalogOptionsQuery = (scope: ScopeKey, currency: string) =>
  queryOptions({
    queryKey: quoteKeys.catalog(scope.slug, { active: true, currency, picker: true }),
    staleTime: 60_000,
    queryFn: ({ signal }) =>
      unwrap(api.GET('/api/v1/catalog/items', { params: { header: header(scope), query: { active: 'true', currency, limit: 200 } } as never, signal })),
  });

export const clientsQuery = (scope: ScopeKey, text: string) =>
  queryOptions({
    queryKey: quoteKeys.clients(scope.slug, text),
    placeholderData: keepPreviousData,
    queryFn: ({ signal }) =>
      unwrap(
        api.GET('/api/v1/crm/company-contacts', {
          params: { header: header(scope), query: { ...(text ? { q: text } : {}), limit: 20, deleted: 'false' } } as never,
          signal,
        }),
      ),
  });

/** A client named in the address, confirmed by the server before the form offers it. */
export const presetClientQuery = (scope: ScopeKey, id: string) =>
  queryOptions({
    queryKey: quoteKeys.client(scope.slug, id),
    retry: false,
    queryFn: async ({ signal }) => {
      const c = (await unwrap(api.GET('/api/v1/crm/company-contacts/{id}', { params: { header: header(scope), path: { id } } as never, signal }))) as {
        id: string;
        organization?: { tradeName?: string | null; legalName?: string | null } | null;
        contact?: { displayName?: string | null } | null;
      };
      return { id: c.id, name: c.organization?.tradeName || c.organization?.legalName || c.contact?.displayName || 'Cliente' };
    },
  });

function useSettled(scope: ScopeKey) {
  const client = useQueryClient();
  return (detail: QuoteDetail) => {
    client.setQueryData(quoteKeys.detail(scope.slug, detail.id), detail);
    void client.invalidateQueries({ queryKey: quoteKeys.list(scope.slug) });
  };
}

export function useCreateQuote(scope: ScopeKey) {
  const settle = useSettled(scope);
  return useMutation({
    mutationFn: ({ content, idempotencyKey }: { content: QuoteContent; idempotencyKey: string }) =>
      unwrap(
        api.POST('/api/v1/quotes', { params: { header: { ...header(scope), 'Idempotency-Key': idempotencyKey } } as never, body: content }),
      ) as Promise<QuoteDetail>,
    onSuccess: settle,
  });
}

export function useSaveDraft(scope: ScopeKey, id: string) {
  const settle = useSettled(scope);
  return useMutation({
    mutationFn: (body: QuoteContent & { version: number; projectId: string | null }) =>
      unwrap(api.PUT('/api/v1/quotes/{id}/draft', { params: { header: header(scope), path: { id } } as never, body })) as Promise<QuoteDetail>,
    onSuccess: settle,
  });
}

export function useDuplicateQuote(scope: ScopeKey, id: string) {
  const settle = useSettled(scope);
  return useMutation({
    mutationFn: () => unwrap(api.POST('/api/v1/quotes/{id}/duplicate', { params: { header: header(scope), path: { id } } as never })) as Promise<QuoteDetail>,
    onSuccess: settle,
  });
}

export function useTrashQuote(scope: ScopeKey, id: string) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (version: number) =>
      unwrap(api.DELETE('/api/v1/quotes/{id}', { params: { header: header(scope), path: { id }, query: { version } } as never })),
    onSuccess: () => client.invalidateQueries({ queryKey: quoteKeys.root(scope.slug) }),
  });
}

/** The draft printed by the server, opened in a new window; the address is released once it has loaded. */
export async function previewPdf(scope: ScopeKey, id: string): Promise<void> {
  const blob = (await unwrap(
    api.GET('/api/v1/quotes/{id}/preview.pdf', { params: { header: header(scope), path: { id } } as never, parseAs: 'blob' }),
  )) as Blob;
  const url = URL.createObjectURL(new Blob([blob], { type: 'application/pdf' }));
  window.open(url, '_blank', 'noopener');
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}
