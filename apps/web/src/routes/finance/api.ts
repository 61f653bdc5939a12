import { keepPreviousData, queryOptions, useMutation, useQueryClient } from '@tanstack/react-query';
import { companyHeader, unwrap } from '../../lib/api.ts';
import { api } from '../../lib/client.ts';
import { saveFile } from '../../lib/download.ts';
import type { ScopeKey } from '../../lib/scope.tsx';
import { FINANCE, KIND_PATH, listQuery, type Kind, type ListSearch, type Obligation, type ObligationDetail, type ObligationPage, type Payment } from './model.ts';

/** One key factory; every write invalidates the whole scope prefix, since balances are derived on the server. */
export const financeKeys = {
  root: (slug: string) => [FINANCE, slug] as const,
  list: (slug: string, kind: Kind, filters: object) => [FINANCE, slug, KIND_PATH[kind], filters] as const,
  detail: (slug: string, kind: Kind, id: string) => [FINANCE, slug, kind, id] as const,
  payments: (slug: string, filters: object) => [FINANCE, slug, 'payments', filters] as const,
};

const header = (companyId: string | null | undefined) => companyHeader(companyId);

export const obligationsQuery = (scope: ScopeKey, kind: Kind, search: ListSearch) => {
  const query = listQuery(kind, search);
  return queryOptions({
    queryKey: financeKeys.list(scope.slug, kind, query),
    placeholderData: keepPreviousData,
    queryFn: ({ signal }) =>
      unwrap(
        api.GET('/api/v1/finance/{kind}', { params: { header: header(scope.companyId), path: { kind: KIND_PATH[kind] }, query } as never, signal }),
      ) as Promise<ObligationPage>,
  });
};

export const obligationQuery = (scope: ScopeKey, kind: Kind, id: string) =>
  queryOptions({
    queryKey: financeKeys.detail(scope.slug, kind, id),
    retry: false,
    queryFn: ({ signal }) =>
      unwrap(
        api.GET('/api/v1/finance/{kind}/{id}', { params: { header: header(scope.companyId), path: { kind: KIND_PATH[kind], id } } as never, signal }),
      ) as Promise<ObligationDetail>,
  });

export interface PaymentFilters {
  authorization?: 'pending';
  paidFrom?: string;
  paidTo?: string;
  page: number;
}

export const paymentsQuery = (scope: ScopeKey, filters: PaymentFilters) =>
  queryOptions({
    queryKey: financeKeys.payments(scope.slug, filters),
    placeholderData: keepPreviousData,
    queryFn: ({ signal }) =>
      unwrap(
        api.GET('/api/v1/finance/payments', { params: { header: header(scope.companyId), query: { ...filters, pageSize: 50 } } as never, signal }),
      ) as Promise<{ items: Payment[]; page: number; pageSize: number; total: number }>,
  });

export interface Suggestion {
  contactId: string;
  projectId: string | null;
  suggestedConcept: string;
  suggestedAmount: string;
  currency: string;
  quoteFolio: string;
  quotedTotal: string;
  alreadyCommitted: string;
}

/** The prefill of a receivable from an accepted quote; asked once, not retried. */
export const suggestionQuery = (scope: ScopeKey, quoteId: string) =>
  queryOptions({
    queryKey: [FINANCE, scope.slug, 'suggestion', quoteId] as const,
    retry: false,
    staleTime: Infinity,
    queryFn: ({ signal }) =>
      unwrap(
        api.GET('/api/v1/finance/receivables/suggestion', { params: { header: header(scope.companyId), query: { quoteId } } as never, signal }),
      ) as Promise<Suggestion>,
  });

function useInvalidate(scope: ScopeKey) {
  const client = useQueryClient();
  return () => client.invalidateQueries({ queryKey: financeKeys.root(scope.slug) });
}

export type ObligationBody = Record<string, unknown>;

export function useCreateObligation(scope: ScopeKey, kind: Kind) {
  const invalidate = useInvalidate(scope);
  return useMutation({
    mutationFn: (body: ObligationBody) =>
      unwrap(
        api.POST('/api/v1/finance/{kind}', { params: { header: header(scope.companyId), path: { kind: KIND_PATH[kind] } } as never, body: body as never }),
      ) as Promise<ObligationDetail>,
    onSuccess: invalidate,
  });
}

/** Writes on an obligation name its own company. */
export function useObligationWrites(scope: ScopeKey, o: Pick<Obligation, 'id' | 'kind' | 'company'>) {
  const invalidate = useInvalidate(scope);
  const params = { header: header(o.company.id), path: { kind: KIND_PATH[o.kind], id: o.id } };
  const update = useMutation({
    mutationFn: (body: ObligationBody & { version: number }) =>
      unwrap(api.PATCH('/api/v1/finance/{kind}/{id}', { params, body } as never)) as Promise<ObligationDetail>,
    onSuccess: invalidate,
  });
  const cancel = useMutation({
    mutationFn: (body: { reason: string; version: number }) =>
      unwrap(api.POST('/api/v1/finance/{kind}/{id}/cancel', { params, body } as never)) as Promise<ObligationDetail>,
    onSettled: invalidate,
  });
  const remove = useMutation({
    mutationFn: (version: number) =>
      unwrap(api.DELETE('/api/v1/finance/{kind}/{id}', { params: { ...params, query: { version } } } as never)),
    onSettled: invalidate,
  });
  const record = useMutation({
    mutationFn: (body: Record<string, unknown>) =>
      unwrap(api.POST('/api/v1/finance/{kind}/{id}/payments', { params, body } as never)) as Promise<{ payment: Payment }>,
    onSettled: invalidate,
  });
  const approval = useMutation({
    mutationFn: ({ action, comment, version }: { action: 'request-authorization' | 'authorize' | 'withdraw-authorization'; comment: string | null; version: number }) =>
      unwrap(
        api.POST(`/api/v1/finance/payables/{id}/${action}` as '/api/v1/finance/payables/{id}/authorize', {
          params: { header: header(o.company.id), path: { id: o.id } },
          body: { comment, version },
        } as never),
      ) as Promise<ObligationDetail>,
    onSettled: invalidate,
  });
  return { update, cancel, remove, record, approval };
}

export type PaymentCommand = 'void' | 'authorize' | 'reject';

export function usePaymentCommand(scope: ScopeKey) {
  const invalidate = useInvalidate(scope);
  return useMutation({
    mutationFn: ({ payment, command, text }: { payment: Payment; command: PaymentCommand; text: string }) => {
      const body = command === 'void' ? { reason: text, version: payment.version } : { comment: command === 'authorize' && !text.trim() ? null : text, version: payment.version };
      return unwrap(
        api.POST(`/api/v1/finance/payments/{id}/${command}` as '/api/v1/finance/payments/{id}/void', {
          params: { header: header(payment.companyId), path: { id: payment.id } },
          body,
        } as never),
      ) as Promise<Payment>;
    },
    onSettled: invalidate,
  });
}

export function useAttachReceipt(scope: ScopeKey) {
  const invalidate = useInvalidate(scope);
  return useMutation({
    mutationFn: ({ payment, documentId }: { payment: Payment; documentId: string }) =>
      unwrap(
        api.PATCH('/api/v1/finance/payments/{id}/receipt', {
          params: { header: header(payment.companyId), path: { id: payment.id } },
          body: { receiptDocumentId: documentId, version: payment.version },
        } as never),
      ) as Promise<Payment>,
    onSettled: invalidate,
  });
}

/** The filtered list as its fixed file name. */
export async function exportObligations(scope: ScopeKey, kind: Kind, search: ListSearch): Promise<void> {
  const { status, overdue, q } = listQuery(kind, search) as Record<string, string | undefined>;
  const data = (await unwrap(
    api.GET('/api/v1/finance/{kind}/export', {
      params: { header: header(scope.companyId), path: { kind: KIND_PATH[kind] }, query: { ...(status ? { status } : {}), ...(overdue ? { overdue } : {}), ...(q ? { q } : {}) } },
      parseAs: 'blob',
    } as never),
  )) as Blob;
  saveFile(data, kind === 'payable' ? 'cuentas-por-pagar.csv' : 'cuentas-por-cobrar.csv', 'text/csv;charset=utf-8');
}
