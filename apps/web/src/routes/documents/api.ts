import { infiniteQueryOptions, keepPreviousData, queryOptions, useMutation, useQueryClient } from '@tanstack/react-query';
import { companyHeader, unwrap } from '../../lib/api.ts';
import { api } from '../../lib/client.ts';
import type { ScopeKey } from '../../lib/scope.tsx';
import { DOCUMENTS, type DocumentDetail, type DocumentFilter, type DocumentSummary } from './model.ts';

/** The slug keeps companies apart; each query sends the company its key names. */
export const documentKeys = {
  root: (slug: string) => [DOCUMENTS, slug] as const,
  list: (slug: string, filter: DocumentFilter, limit: number) => [DOCUMENTS, slug, 'list', filter, limit] as const,
  detail: (slug: string, id: string) => [DOCUMENTS, slug, 'detail', id] as const,
  shares: (slug: string, id: string) => [DOCUMENTS, slug, 'shares', id] as const,
  candidates: (slug: string, id: string) => [DOCUMENTS, slug, 'share-candidates', id] as const,
  brands: (slug: string) => [DOCUMENTS, slug, 'brands'] as const,
  picker: (companyId: string, term: string) => ['document-picker', companyId, term] as const,
  dossier: (companyId: string, filter: object) => ['dossier', companyId, filter] as const,
};

const header = (scope: ScopeKey) => companyHeader(scope.companyId);

function listQuery(filter: DocumentFilter, limit: number, cursor: string | null, companyHeaders: Record<string, string>, signal?: AbortSignal) {
  return unwrap(
    api.GET('/api/v1/documents', {
      params: {
        header: companyHeaders,
        query: {
          view: filter.view,
          sort: filter.sort,
          limit,
          ...(filter.q ? { q: filter.q } : {}),
          ...(filter.category ? { category: filter.category } : {}),
          ...(filter.projectId ? { projectId: filter.projectId } : {}),
          ...(filter.companyContactId ? { companyContactId: filter.companyContactId } : {}),
          ...(cursor ? { cursor } : {}),
        },
      },
      signal,
    }),
  );
}

export const documentsQuery = (scope: ScopeKey, filter: DocumentFilter, limit = 50) =>
  infiniteQueryOptions({
    queryKey: documentKeys.list(scope.slug, filter, limit),
    initialPageParam: null as string | null,
    placeholderData: keepPreviousData,
    queryFn: ({ pageParam, signal }) => listQuery(filter, limit, pageParam, header(scope), signal),
    getNextPageParam: (last) => last.nextCursor ?? undefined,
  });

export const documentQuery = (scope: ScopeKey, id: string) =>
  queryOptions({
    queryKey: documentKeys.detail(scope.slug, id),
    retry: false,
    queryFn: ({ signal }) =>
      unwrap(api.GET('/api/v1/documents/{id}', { params: { header: header(scope), path: { id } }, signal })) as Promise<DocumentDetail>,
  });

export const sharesQuery = (scope: ScopeKey, id: string, companyId: string) =>
  queryOptions({
    queryKey: documentKeys.shares(scope.slug, id),
    queryFn: ({ signal }) =>
      unwrap(api.GET('/api/v1/documents/{id}/shares', { params: { header: { 'X-Company-Id': companyId }, path: { id } }, signal })),
  });

export const candidatesQuery = (scope: ScopeKey, id: string, companyId: string) =>
  queryOptions({
    queryKey: documentKeys.candidates(scope.slug, id),
    queryFn: ({ signal }) =>
      unwrap(api.GET('/api/v1/documents/{id}/share-candidates', { params: { header: { 'X-Company-Id': companyId }, path: { id } }, signal })),
  });

export const brandsQuery = (scope: ScopeKey) =>
  queryOptions({
    queryKey: documentKeys.brands(scope.slug),
    staleTime: 60_000,
    queryFn: ({ signal }) => unwrap(api.GET('/api/v1/brands', { params: { header: header(scope) }, signal })),
  });

/** The picker's list: the company's active documents, searched by relevance from two characters. */
export const pickerQuery = (companyId: string, term: string) =>
  queryOptions({
    queryKey: documentKeys.picker(companyId, term),
    placeholderData: keepPreviousData,
    queryFn: ({ signal }) =>
      listQuery(
        { view: 'active', sort: term.length >= 2 ? 'relevance' : 'updated_desc', ...(term.length >= 2 ? { q: term } : {}) },
        20,
        null,
        { 'X-Company-Id': companyId },
        signal,
      ),
  });

export type DossierFilter = { projectId: string } | { companyContactId: string };

/** One library query per filter, merged without repeats, newest first. */
export const dossierQuery = (companyId: string, filters: readonly DossierFilter[]) =>
  queryOptions({
    queryKey: documentKeys.dossier(companyId, filters),
    queryFn: async ({ signal }) => {
      const pages = await Promise.all(
        filters.map((f) => listQuery({ view: 'active', sort: 'updated_desc', ...f }, 100, null, { 'X-Company-Id': companyId }, signal)),
      );
      const byId = new Map<string, DocumentSummary>();
      for (const page of pages) for (const item of page.items) byId.set(item.id, item);
      return [...byId.values()].sort((a, b) => b.updatedAt.localeCompare(a.updatedAt));
    },
  });

// --- writes ----------------------------------------------------------------------------------------

export function useInvalidateDocuments(scope: ScopeKey) {
  const client = useQueryClient();
  return () =>
    Promise.all([
      client.invalidateQueries({ queryKey: documentKeys.root(scope.slug) }),
      client.invalidateQueries({ queryKey: ['document-picker'] }),
      client.invalidateQueries({ queryKey: ['dossier'] }),
    ]);
}

function useDocumentWrite<I>(scope: ScopeKey, id: string, run: (input: I) => Promise<DocumentDetail | null>) {
  const client = useQueryClient();
  const invalidate = useInvalidateDocuments(scope);
  return useMutation({
    mutationFn: run,
    onSuccess: (detail) => {
      if (detail) client.setQueryData(documentKeys.detail(scope.slug, id), detail);
    },
    onSettled: () => void invalidate(),
  });
}

export function usePatchDocument(scope: ScopeKey, id: string, companyId: string) {
  return useDocumentWrite(scope, id, (body: Record<string, unknown> & { version: number }) =>
    unwrap(api.PATCH('/api/v1/documents/{id}', { params: { header: { 'X-Company-Id': companyId }, path: { id } }, body })) as Promise<DocumentDetail>,
  );
}

export function useTrashMove(scope: ScopeKey, id: string, companyId: string) {
  return useDocumentWrite(scope, id, ({ action, version }: { action: 'trash' | 'restore'; version: number }) => {
    const params = { header: { 'X-Company-Id': companyId }, path: { id } };
    return unwrap(
      action === 'trash'
        ? api.POST('/api/v1/documents/{id}/trash', { params, body: { version } })
        : api.POST('/api/v1/documents/{id}/restore', { params, body: { version } }),
    ) as Promise<DocumentDetail>;
  });
}

export function useDeleteDocument(scope: ScopeKey, id: string, companyId: string) {
  return useDocumentWrite(scope, id, async (version: number) => {
    await unwrap(api.DELETE('/api/v1/documents/{id}', { params: { header: { 'X-Company-Id': companyId }, path: { id }, query: { version } } }));
    return null;
  });
}

export function useShare(scope: ScopeKey, id: string, companyId: string) {
  const client = useQueryClient();
  const invalidate = useInvalidateDocuments(scope);
  return useMutation({
    mutationFn: (input: { userId: string; access?: 'read' | 'update'; expiresAt?: string | null; revoke?: boolean }) => {
      const params = { header: { 'X-Company-Id': companyId }, path: { id, userId: input.userId } };
      return unwrap(
        input.revoke
          ? api.DELETE('/api/v1/documents/{id}/shares/{userId}', { params })
          : api.PUT('/api/v1/documents/{id}/shares/{userId}', { params, body: { access: input.access ?? 'read', expiresAt: input.expiresAt ?? null } }),
      );
    },
    onSettled: () => {
      void client.invalidateQueries({ queryKey: documentKeys.shares(scope.slug, id) });
      void invalidate();
    },
  });
}

export function useInstantiate(scope: ScopeKey) {
  const invalidate = useInvalidateDocuments(scope);
  return useMutation({
    mutationFn: (input: { templateId: string; companyId: string; key: string; title: string; category: string; projectId?: string; companyContactId?: string }) =>
      unwrap(
        api.POST('/api/v1/documents/{id}/instantiate', {
          params: { header: { 'X-Company-Id': input.companyId, 'Idempotency-Key': input.key }, path: { id: input.templateId } },
          body: {
            title: input.title.trim(),
            category: input.category as never,
            ...(input.projectId ? { projectId: input.projectId } : {}),
            ...(input.companyContactId ? { companyContactId: input.companyContactId } : {}),
          },
        }),
      ) as Promise<DocumentDetail>,
    onSettled: () => void invalidate(),
  });
}
