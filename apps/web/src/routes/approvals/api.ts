import { infiniteQueryOptions, keepPreviousData, queryOptions, useMutation, useQueryClient } from '@tanstack/react-query';
import { companyHeader, unwrap } from '../../lib/api.ts';
import { api } from '../../lib/client.ts';
import type { ScopeKey } from '../../lib/scope.tsx';
import { APPROVALS, type ApprovalDetail, type ApprovalPolicy, type PolicyInput, type ApprovalStatus, type CreateBody, type EvidenceInput, type SubjectType } from './model.ts';

export type View = 'to_decide' | 'mine' | 'all';
export interface ApprovalFilters {
  view: View;
  status?: ApprovalStatus;
  subjectType?: SubjectType;
}

/** The slug keeps companies apart; the query function sends the company the scope names. */
export const approvalKeys = {
  root: (slug: string) => [APPROVALS, slug] as const,
  list: (slug: string, filters: ApprovalFilters) => [APPROVALS, slug, 'list', filters] as const,
  detail: (slug: string, id: string) => [APPROVALS, slug, 'detail', id] as const,
  summary: (slug: string) => [APPROVALS, slug, 'summary'] as const,
  evaluate: (companyId: string, input: object) => ['approval-policies', 'evaluate', companyId, input] as const,
};

const header = (scope: ScopeKey) => companyHeader(scope.companyId);

export const approvalsQuery = (scope: ScopeKey, filters: ApprovalFilters) =>
  infiniteQueryOptions({
    queryKey: approvalKeys.list(scope.slug, filters),
    initialPageParam: null as string | null,
    placeholderData: keepPreviousData,
    queryFn: ({ pageParam, signal }) =>
      unwrap(
        api.GET('/api/v1/approvals', {
          params: {
            header: header(scope),
            query: {
              view: filters.view,
              ...(filters.status ? { status: filters.status } : {}),
              ...(filters.subjectType ? { subjectType: filters.subjectType } : {}),
              limit: 50,
              ...(pageParam ? { cursor: pageParam } : {}),
            },
          },
          signal,
        }),
      ),
    getNextPageParam: (last) => last.nextCursor ?? undefined,
  });

export const summaryQuery = (scope: ScopeKey) =>
  queryOptions({
    queryKey: approvalKeys.summary(scope.slug),
    refetchInterval: 60_000,
    queryFn: ({ signal }) => unwrap(api.GET('/api/v1/approvals/summary', { params: { header: header(scope) }, signal })),
  });

export const approvalQuery = (scope: ScopeKey, id: string) =>
  queryOptions({
    queryKey: approvalKeys.detail(scope.slug, id),
    retry: false,
    queryFn: ({ signal }) => unwrap(api.GET('/api/v1/approvals/{id}', { params: { header: header(scope), path: { id } }, signal })) as Promise<ApprovalDetail>,
  });

export interface EvaluationInput {
  subjectType: SubjectType;
  amount?: string;
  currency?: string;
  discountPct?: string;
}

export const evaluationQuery = (companyId: string, input: EvaluationInput | null) =>
  queryOptions({
    queryKey: approvalKeys.evaluate(companyId, input ?? {}),
    enabled: !!input && !!companyId,
    staleTime: 30_000,
    retry: false,
    queryFn: ({ signal }) =>
      unwrap(api.POST('/api/v1/approval-policies/evaluate', { params: { header: { 'X-Company-Id': companyId } }, body: input as never, signal })),
  });

// --- writes ----------------------------------------------------------------------------------------

function useInvalidate(scope: ScopeKey) {
  const client = useQueryClient();
  return () => client.invalidateQueries({ queryKey: approvalKeys.root(scope.slug) });
}

export function useDecide(scope: ScopeKey, id: string, companyId: string) {
  const client = useQueryClient();
  const invalidate = useInvalidate(scope);
  return useMutation({
    mutationFn: (input: { decision: 'approve' | 'reject'; detail: ApprovalDetail; comment: string }) => {
      const comment = input.comment.trim();
      const params = { header: { 'X-Company-Id': companyId }, path: { id } };
      return (
        input.decision === 'approve'
          ? unwrap(
              api.POST('/api/v1/approvals/{id}/approve', {
                params,
                body: {
                  version: input.detail.version,
                  subjectVersion: input.detail.subjectVersion,
                  subjectHash: input.detail.subjectHash,
                  ...(comment ? { comment } : {}),
                },
              }),
            )
          : unwrap(api.POST('/api/v1/approvals/{id}/reject', { params, body: { version: input.detail.version, comment } }))
      ) as Promise<ApprovalDetail>;
    },
    onSuccess: (detail) => {
      client.setQueryData(approvalKeys.detail(scope.slug, id), detail);
      void invalidate();
    },
  });
}

export function useWithdraw(scope: ScopeKey, id: string, companyId: string) {
  const invalidate = useInvalidate(scope);
  return useMutation({
    mutationFn: (input: { version: number; reason: string }) =>
      unwrap(
        api.POST('/api/v1/approvals/{id}/withdraw', {
          params: { header: { 'X-Company-Id': companyId }, path: { id } },
          body: { version: input.version, ...(input.reason.trim() ? { reason: input.reason.trim() } : {}) },
        }),
      ),
    onSettled: invalidate,
  });
}

export function useAddEvidence(scope: ScopeKey, id: string, companyId: string) {
  const invalidate = useInvalidate(scope);
  return useMutation({
    mutationFn: (input: { version: number; evidence: EvidenceInput }) =>
      unwrap(
        api.POST('/api/v1/approvals/{id}/evidence', {
          params: { header: { 'X-Company-Id': companyId }, path: { id } },
          body: { ...input.evidence, version: input.version } as never,
        }),
      ),
    onSettled: invalidate,
  });
}

export function useRemoveEvidence(scope: ScopeKey, id: string, companyId: string) {
  const invalidate = useInvalidate(scope);
  return useMutation({
    mutationFn: (input: { version: number; evidenceId: string }) =>
      unwrap(
        api.DELETE('/api/v1/approvals/{id}/evidence/{evidenceId}', {
          params: { header: { 'X-Company-Id': companyId }, path: { id, evidenceId: input.evidenceId }, query: { version: input.version } },
        }),
      ),
    onSettled: invalidate,
  });
}

export function useCreateApproval(scope: ScopeKey) {
  const invalidate = useInvalidate(scope);
  return useMutation({
    mutationFn: (input: { companyId: string; body: CreateBody }) =>
      unwrap(api.POST('/api/v1/approvals', { params: { header: { 'X-Company-Id': input.companyId } }, body: input.body })) as Promise<ApprovalDetail>,
    onSuccess: () => void invalidate(),
  });
}

// --- policies --------------------------------------------------------------------------------------

export const policyKeys = {
  root: (slug: string) => ['approval-policies', slug] as const,
  list: (slug: string, includeInactive: boolean) => ['approval-policies', slug, { includeInactive }] as const,
  roles: ['approval-policies', 'approver-roles'] as const,
};

export const policiesQuery = (scope: ScopeKey, includeInactive: boolean) =>
  queryOptions({
    queryKey: policyKeys.list(scope.slug, includeInactive),
    placeholderData: keepPreviousData,
    queryFn: ({ signal }) =>
      unwrap(
        api.GET('/api/v1/approval-policies', { params: { header: header(scope), query: { includeInactive: includeInactive ? 'true' : 'false' } }, signal }),
      ).then((r) => r.items as ApprovalPolicy[]),
  });

export const rolesQuery = () =>
  queryOptions({
    queryKey: policyKeys.roles,
    staleTime: 5 * 60_000,
    queryFn: ({ signal }) => unwrap(api.GET('/api/v1/approval-policies/approver-roles', { signal })).then((r) => r.items),
  });

export function useSavePolicy(scope: ScopeKey, companyId: string) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (input: { id?: string; version?: number; body: PolicyInput }) =>
      (input.id
        ? unwrap(
            api.PATCH('/api/v1/approval-policies/{id}', {
              params: { header: { 'X-Company-Id': companyId }, path: { id: input.id } },
              body: { ...input.body, version: input.version! },
            }),
          )
        : unwrap(api.POST('/api/v1/approval-policies', { params: { header: { 'X-Company-Id': companyId } }, body: input.body }))) as Promise<ApprovalPolicy>,
    onSettled: () => client.invalidateQueries({ queryKey: policyKeys.root(scope.slug) }),
  });
}

export async function evaluateOnce(companyId: string, input: EvaluationInput): Promise<string> {
  const answer = await unwrap(api.POST('/api/v1/approval-policies/evaluate', { params: { header: { 'X-Company-Id': companyId } }, body: input as never }));
  return answer.reason;
}
