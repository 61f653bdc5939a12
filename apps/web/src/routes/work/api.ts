import { infiniteQueryOptions, queryOptions, useMutation, useQueryClient, type InfiniteData, type QueryClient } from '@tanstack/react-query';
import { companyHeader, unwrap } from '../../lib/api.ts';
import { api } from '../../lib/client.ts';
import { ApiError } from '../../lib/errors.ts';
import type { SendContext } from '../../lib/offline/operations.ts';
import type { ScopeKey } from '../../lib/scope.tsx';
import {
  listQuery,
  WORK,
  type Attachment,
  type Comment,
  type Person,
  type Task,
  type TaskChanges,
  type TaskCommand,
  type TaskCommandBody,
  type TaskCreateBody,
  type TaskDetail,
  type TaskFilters,
  type TaskBoard,
  type TaskCard,
  type TaskCardPage,
  type TaskStatus,
  type TaskPage,
  type TaskType,
  withChanges,
} from './model.ts';

export type EntityType = 'task' | 'project';

/** Every key of the module: `['work', <scope>, <kind>, …]`; the company of a request comes from the scope. */
export const workKeys = {
  all: [WORK] as const,
  taskPages: (scope: ScopeKey, filters: TaskFilters) => [WORK, scope, 'tasks', filters, 'pages'] as const,
  board: (scope: ScopeKey, filters: TaskFilters) => [WORK, scope, 'board', listQuery(filters, true)] as const,
  /** The cards of a board column past its first page: `count` of them from `start`. */
  column: (scope: ScopeKey, filters: TaskFilters, status: TaskStatus, start: string, count: number) =>
    [WORK, scope, 'column', listQuery(filters, true), status, start, count] as const,
  task: (scope: ScopeKey, id: string) => [WORK, scope, 'task', id] as const,
  types: (scope: ScopeKey, companyId: string | null) => [WORK, scope, 'types', companyId] as const,
  assignees: (scope: ScopeKey, companyId: string | null) => [WORK, scope, 'assignees', companyId] as const,
  comments: (scope: ScopeKey, type: EntityType, id: string) => [WORK, scope, 'comments', type, id] as const,
  activity: (scope: ScopeKey, type: EntityType, id: string) => [WORK, scope, 'activity', type, id, 'feed'] as const,
  attachments: (scope: ScopeKey, id: string) => [WORK, scope, 'attachments', 'task', id] as const,
};

type Kind = 'tasks' | 'board' | 'column' | 'task' | 'comments' | 'activity' | 'projects' | 'project';
// A task's write changes its project's counts too.
const AFTER_WRITES: readonly Kind[] = ['tasks', 'board', 'column', 'task', 'comments', 'activity', 'projects', 'project'];

/** After a write: the given kinds of every scope (a task shows in its company and in the corporate view). */
export function invalidateWork(client: QueryClient, kinds: readonly Kind[] = AFTER_WRITES): Promise<void> {
  return client.invalidateQueries({ queryKey: workKeys.all, predicate: (q) => kinds.includes(q.queryKey[2] as Kind) });
}

/**
 * An edit kept on this device shows at once wherever the task is cached: every list, board and
 * detail of every scope. The server's answer replaces it once the edit is sent.
 */
export function showQueuedEdit(client: QueryClient, taskId: string, changes: TaskChanges): void {
  const ofKind = (kind: Kind) => ({ queryKey: workKeys.all, predicate: (q: { queryKey: readonly unknown[] }) => q.queryKey[2] === kind });
  const names = new Map<string, string>();
  for (const [key, people] of client.getQueriesData<Person[]>({ queryKey: workKeys.all })) {
    if (key[2] === 'assignees') for (const p of people ?? []) names.set(p.id, p.displayName);
  }
  const patch = <T extends TaskCard>(task: T): T => (task.id === taskId ? withChanges(task, changes, names) : task);
  client.setQueriesData<InfiniteData<TaskPage>>(ofKind('tasks'), (data) =>
    data ? { ...data, pages: data.pages.map((page) => ({ ...page, items: page.items.map(patch) })) } : data,
  );
  client.setQueriesData<TaskBoard>(ofKind('board'), (data) =>
    data ? { ...data, columns: data.columns.map((column) => ({ ...column, items: column.items.map(patch) })) } : data,
  );
  client.setQueriesData<TaskCardPage>(ofKind('column'), (data) => (data ? { ...data, items: data.items.map(patch) } : data));
  client.setQueriesData<TaskDetail>(ofKind('task'), (data) => (data ? patch(data) : data));
}

const scopeHeader = (scope: ScopeKey) => companyHeader(scope.companyId);

// --- reads ------------------------------------------------------------------------------------

export const tasksQuery = (scope: ScopeKey, filters: TaskFilters) =>
  infiniteQueryOptions({
    queryKey: workKeys.taskPages(scope, filters),
    initialPageParam: null as string | null,
    queryFn: ({ queryKey: [, s, , f], pageParam, signal }) =>
      unwrap(
        api.GET('/api/v1/tasks', {
          params: { header: scopeHeader(s), query: { ...listQuery(f), limit: 50, ...(pageParam ? { cursor: pageParam } : {}) } },
          signal,
        }),
      ),
    getNextPageParam: (last) => last.nextCursor ?? undefined,
  });

export const boardQuery = (scope: ScopeKey, filters: TaskFilters) =>
  queryOptions({
    queryKey: workKeys.board(scope, filters),
    queryFn: ({ queryKey: [, s, , query], signal }) => unwrap(api.GET('/api/v1/tasks/board', { params: { header: scopeHeader(s), query }, signal })),
  });

/** More cards of one column, fetched page by page from where the board's own page ended. */
export const boardColumnQuery = (scope: ScopeKey, filters: TaskFilters, status: TaskStatus, start: string, count: number) =>
  queryOptions({
    queryKey: workKeys.column(scope, filters, status, start, count),
    queryFn: async ({ queryKey: [, s, , query, st, from, wanted], signal }): Promise<TaskCardPage> => {
      const items: TaskCard[] = [];
      let cursor: string | null = from;
      while (cursor && items.length < wanted) {
        const page: TaskCardPage = await unwrap(
          api.GET('/api/v1/tasks/board/column', {
            params: { header: scopeHeader(s), query: { ...query, status: st, cursor, limit: Math.min(100, wanted - items.length) } },
            signal,
          }),
        );
        items.push(...page.items);
        cursor = page.nextCursor;
      }
      return { items, nextCursor: cursor };
    },
  });

export const taskQuery = (scope: ScopeKey, id: string) =>
  queryOptions({
    queryKey: workKeys.task(scope, id),
    queryFn: ({ queryKey: [, s, , taskId], signal }) =>
      unwrap(api.GET('/api/v1/tasks/{id}', { params: { header: scopeHeader(s), path: { id: taskId } }, signal })),
    retry: (count, error) => !(error instanceof ApiError && error.status < 500) && count < 1,
  });

/** Task types of one company: the company chosen in the form, named by the key. */
export const taskTypesQuery = (scope: ScopeKey, companyId: string | null) =>
  queryOptions({
    queryKey: workKeys.types(scope, companyId),
    enabled: !!companyId,
    staleTime: 60_000,
    queryFn: ({ queryKey: [, , , company], signal }) =>
      unwrap(api.GET('/api/v1/task-types', { params: { header: { 'X-Company-Id': company ?? '' } }, signal })).then((r) => r.items as TaskType[]),
  });

export const assigneesQuery = (scope: ScopeKey, companyId: string | null) =>
  queryOptions({
    queryKey: workKeys.assignees(scope, companyId),
    enabled: !!companyId,
    staleTime: 60_000,
    queryFn: ({ queryKey: [, , , company], signal }) =>
      unwrap(api.GET('/api/v1/tasks/assignees', { params: { header: { 'X-Company-Id': company ?? '' } }, signal })).then((r) => r.items as Person[]),
  });

// Projects are not in the contract yet: their paths are called untyped.
type UntypedCall = (path: string, init: unknown) => Promise<{ data?: unknown; error?: unknown; response: Response }>;

export const commentsQuery = (scope: ScopeKey, type: EntityType, id: string) =>
  queryOptions({
    queryKey: workKeys.comments(scope, type, id),
    queryFn: ({ queryKey: [, s], signal }) =>
      unwrap(
        type === 'task'
          ? api.GET('/api/v1/tasks/{id}/comments', { params: { header: scopeHeader(s), path: { id }, query: { limit: 100 } }, signal })
          : (api.GET as UntypedCall)('/api/v1/projects/{id}/comments', { params: { header: scopeHeader(s), path: { id }, query: { limit: 100 } }, signal }),
      ).then((r) => (r as { items: Comment[] }).items),
  });

export const activityQuery = (scope: ScopeKey, type: EntityType, id: string) =>
  infiniteQueryOptions({
    queryKey: workKeys.activity(scope, type, id),
    initialPageParam: null as string | null,
    queryFn: ({ queryKey: [, s], pageParam, signal }) =>
      unwrap(
        api.GET(type === 'task' ? '/api/v1/tasks/{id}/activity' : ('/api/v1/projects/{id}/activity' as '/api/v1/tasks/{id}/activity'), {
          params: { header: scopeHeader(s), path: { id }, query: { limit: 20, ...(pageParam ? { cursor: pageParam } : {}) } },
          signal,
        }),
      ),
    getNextPageParam: (last) => last.nextCursor ?? undefined,
  });

export const attachmentsQuery = (scope: ScopeKey, id: string) =>
  queryOptions({
    queryKey: workKeys.attachments(scope, id),
    retry: false,
    queryFn: ({ queryKey: [, s], signal }) =>
      unwrap(api.GET('/api/v1/tasks/{id}/attachments', { params: { header: scopeHeader(s), path: { id } }, signal })).then(
        (r) => r.items as Attachment[],
      ),
  });

// --- sends of the offline operations ------------------------------------------------------------

function writeHeaders(ctx: SendContext) {
  return { 'Idempotency-Key': ctx.idempotencyKey, ...companyHeader(ctx.companyId) };
}

export const sendNewTask = (body: TaskCreateBody, ctx: SendContext) =>
  unwrap(api.POST('/api/v1/tasks', { params: { header: { 'X-Company-Id': ctx.companyId ?? '', ...writeHeaders(ctx) } }, body, signal: ctx.signal }));

export const sendTaskChanges = (taskId: string, changes: TaskChanges, ctx: SendContext) =>
  unwrap(
    api.PATCH('/api/v1/tasks/{id}', {
      params: { path: { id: taskId }, header: writeHeaders(ctx) },
      body: { ...changes, version: ctx.expectedVersion ?? 0 },
      signal: ctx.signal,
    }),
  );

export const sendComment = (type: EntityType, id: string, body: { body: string; mentions: string[] }, ctx: SendContext) =>
  unwrap(
    type === 'task'
      ? api.POST('/api/v1/tasks/{id}/comments', { params: { path: { id }, header: writeHeaders(ctx) }, body, signal: ctx.signal })
      : (api.POST as UntypedCall)('/api/v1/projects/{id}/comments', { params: { path: { id }, header: writeHeaders(ctx) }, body, signal: ctx.signal }),
  );

// --- writes that need a connection ----------------------------------------------------------------

type TaskRef = Pick<Task, 'id' | 'companyId' | 'version'>;

const rowParams = (task: Pick<Task, 'id' | 'companyId'>) => ({ path: { id: task.id }, header: { 'X-Company-Id': task.companyId } });

export function runCommand(task: TaskRef, command: TaskCommand, extra: Partial<TaskCommandBody> = {}): Promise<TaskDetail> {
  const path = `/api/v1/tasks/{id}/${command}` as '/api/v1/tasks/{id}/start';
  return unwrap(api.POST(path, { params: rowParams(task), body: { version: task.version, ...extra } }));
}

/** A task write: the work family is refreshed whatever the answer, so a conflict shows the current task. */
function useTaskWrite<V, R>(write: (vars: V) => Promise<R>) {
  const client = useQueryClient();
  return useMutation({ mutationFn: write, onSettled: () => invalidateWork(client) });
}

export const useTaskCommand = () =>
  useTaskWrite(({ task, command, extra }: { task: TaskRef; command: TaskCommand; extra?: Partial<TaskCommandBody> }) => runCommand(task, command, extra));

export const useRestoreTask = () =>
  useTaskWrite((task: TaskRef) => unwrap(api.POST('/api/v1/tasks/{id}/restore', { params: rowParams(task), body: { version: task.version } })));

export const useDeleteTask = () =>
  useTaskWrite((task: TaskRef) =>
    unwrap(api.DELETE('/api/v1/tasks/{id}', { params: { ...rowParams(task), query: { version: task.version } } })),
  );

export const useEvidenceRule = () =>
  useTaskWrite((task: TaskRef & Pick<Task, 'requiresEvidence'>) =>
    unwrap(
      api.PATCH('/api/v1/tasks/{id}/evidence-rule', {
        params: rowParams(task),
        body: { requiresEvidence: !task.requiresEvidence, version: task.version },
      }),
    ),
  );

/** Alt+Up/Down on the board; only the board is refreshed. */
export function useReorderTask() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: ({ task, beforeTaskId, afterTaskId }: { task: TaskRef; beforeTaskId: string | null; afterTaskId: string | null }) =>
      unwrap(api.POST('/api/v1/tasks/{id}/move', { params: rowParams(task), body: { version: task.version, beforeTaskId, afterTaskId } })),
    onSettled: () => invalidateWork(client, ['board']),
  });
}

const commentParams = (comment: Pick<Comment, 'id' | 'companyId'>) => ({ path: { id: comment.id }, header: { 'X-Company-Id': comment.companyId } });

export function useEditComment() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: ({ comment, body, version }: { comment: Comment; body: string; version: number }) =>
      unwrap(api.PATCH('/api/v1/comments/{id}', { params: commentParams(comment), body: { body, mentions: comment.mentions.map((m) => m.id), version } })),
    onSuccess: () => invalidateWork(client, ['comments', 'activity']),
  });
}

export function useDeleteComment() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (comment: Comment) => unwrap(api.DELETE('/api/v1/comments/{id}', { params: { ...commentParams(comment), query: { version: comment.version } } })),
    onSuccess: () => invalidateWork(client, ['comments', 'activity']),
  });
}

/** Links a document of the task's library, or unlinks one; the dossiers and task lists follow. */
export function useTaskAttachment(scope: ScopeKey, task: Pick<Task, 'id' | 'companyId'>) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (input: { link: { documentId: string; purpose: 'evidence' | 'attachment' } } | { unlink: string }) =>
      'link' in input
        ? unwrap(api.POST('/api/v1/tasks/{id}/attachments', { params: rowParams(task), body: input.link }))
        : unwrap(api.DELETE('/api/v1/attachments/{id}', { params: { path: { id: input.unlink }, header: { 'X-Company-Id': task.companyId } } })),
    onSettled: () =>
      Promise.all([
        client.invalidateQueries({ queryKey: workKeys.attachments(scope, task.id) }),
        client.invalidateQueries({ queryKey: ['dossier'] }),
        invalidateWork(client, ['tasks', 'activity']),
      ]),
  });
}
