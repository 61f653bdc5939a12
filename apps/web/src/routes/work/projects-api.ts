import { infiniteQueryOptions, queryOptions, useMutation, useQueryClient } from '@tanstack/react-query';
import { companyHeader, unwrap } from '../../lib/api.ts';
import { api } from '../../lib/client.ts';
import { ApiError } from '../../lib/errors.ts';
import type { ScopeKey } from '../../lib/scope.tsx';
import { WORK } from './model.ts';
import {
  projectListQuery,
  type ProjectCommand,
  type ProjectCommandBody,
  type ProjectCreateBody,
  type ProjectDetail,
  type ProjectFilters,
  type ProjectPatchBody,
} from './projects-model.ts';

/** Keys under the work family, so that every task or project write refreshes both. */
export const projectKeys = {
  list: (scope: ScopeKey, filters: ProjectFilters) => [WORK, scope, 'projects', filters] as const,
  detail: (scope: ScopeKey, id: string) => [WORK, scope, 'project', id] as const,
};

export const projectsQuery = (scope: ScopeKey, filters: ProjectFilters) =>
  infiniteQueryOptions({
    queryKey: projectKeys.list(scope, filters),
    initialPageParam: null as string | null,
    queryFn: ({ queryKey: [, s, , f], pageParam, signal }) =>
      unwrap(
        api.GET('/api/v1/projects', {
          params: {
            header: companyHeader(s.companyId),
            query: { ...projectListQuery(f), limit: 100, ...(pageParam ? { cursor: pageParam } : {}) } as never,
          },
          signal,
        }),
      ),
    getNextPageParam: (last) => last.nextCursor ?? undefined,
  });

export const projectQuery = (scope: ScopeKey, id: string) =>
  queryOptions({
    queryKey: projectKeys.detail(scope, id),
    queryFn: ({ queryKey: [, s, , projectId], signal }) =>
      unwrap(api.GET('/api/v1/projects/{id}', { params: { header: companyHeader(s.companyId), path: { id: projectId } }, signal })),
    // A missing or hidden project is an answer, not a failure to retry.
    retry: (count, error) => !(error instanceof ApiError && error.status < 500) && count < 1,
  });

/** Documents linked to the project: links to files are never kept on the device (the work cache skips them). */
export const projectAttachmentsQuery = (scope: ScopeKey, project: Pick<ProjectDetail, 'id' | 'companyId'>) =>
  queryOptions({
    queryKey: [WORK, scope, 'attachments', 'project', project.id] as const,
    retry: false,
    queryFn: ({ signal }) =>
      unwrap(
        api.GET('/api/v1/projects/{id}/attachments', { params: { header: companyHeader(project.companyId), path: { id: project.id } }, signal }),
      ).then((r) => r.items),
  });

function useProjectWrite<V>(send: (vars: V) => Promise<ProjectDetail>) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: send,
    onSuccess: (project) => {
      client.setQueriesData<ProjectDetail>({ queryKey: [WORK], predicate: (q) => q.queryKey[2] === 'project' && q.queryKey[3] === project.id }, project);
    },
    // Tasks, counts, comments and activity may all have changed with the project.
    onSettled: () => client.invalidateQueries({ queryKey: [WORK] }),
  });
}

const header = (companyId: string) => ({ 'X-Company-Id': companyId });

export const useCreateProject = () =>
  useProjectWrite(({ companyId, body, key }: { companyId: string; body: ProjectCreateBody; key: string }) =>
    unwrap(api.POST('/api/v1/projects', { params: { header: { ...header(companyId), 'Idempotency-Key': key } }, body })),
  );

export const useEditProject = () =>
  useProjectWrite(({ project, body }: { project: Pick<ProjectDetail, 'id' | 'companyId'>; body: ProjectPatchBody }) =>
    unwrap(api.PATCH('/api/v1/projects/{id}', { params: { header: header(project.companyId), path: { id: project.id } }, body })),
  );

export const useProjectCommand = () =>
  useProjectWrite(
    ({ project, command, body }: { project: Pick<ProjectDetail, 'id' | 'companyId'>; command: ProjectCommand; body: ProjectCommandBody }) =>
      unwrap(
        (api.POST as unknown as (path: string, init: unknown) => Promise<{ data?: ProjectDetail; error?: unknown; response: Response }>)(
          `/api/v1/projects/{id}/${command}`,
          { params: { header: header(project.companyId), path: { id: project.id } }, body },
        ),
      ),
  );

export const useProjectConfidentiality = () =>
  useProjectWrite(({ project }: { project: Pick<ProjectDetail, 'id' | 'companyId' | 'confidentiality' | 'version'> }) =>
    unwrap(
      api.PATCH('/api/v1/projects/{id}/confidentiality', {
        params: { header: header(project.companyId), path: { id: project.id } },
        body: { confidentiality: project.confidentiality === 'restricted' ? 'normal' : 'restricted', version: project.version },
      }),
    ),
  );

export const useTrashProject = () =>
  useProjectWrite(({ project }: { project: Pick<ProjectDetail, 'id' | 'companyId' | 'version'> }) =>
    unwrap(api.DELETE('/api/v1/projects/{id}', { params: { header: header(project.companyId), path: { id: project.id }, query: { version: project.version } } })),
  );

export const useRestoreProject = () =>
  useProjectWrite(({ project }: { project: Pick<ProjectDetail, 'id' | 'companyId' | 'version'> }) =>
    unwrap(
      api.POST('/api/v1/projects/{id}/restore', {
        params: { header: header(project.companyId), path: { id: project.id } },
        body: { version: project.version },
      }),
    ),
  );

export const useAddMember = () =>
  useProjectWrite(({ project, userId }: { project: Pick<ProjectDetail, 'id' | 'companyId'>; userId: string }) =>
    unwrap(api.POST('/api/v1/projects/{id}/members', { params: { header: header(project.companyId), path: { id: project.id } }, body: { userId } })),
  );

export const useRemoveMember = () =>
  useProjectWrite(({ project, userId }: { project: Pick<ProjectDetail, 'id' | 'companyId'>; userId: string }) =>
    unwrap(
      api.DELETE('/api/v1/projects/{id}/members/{userId}', { params: { header: header(project.companyId), path: { id: project.id, userId } } }),
    ),
  );
