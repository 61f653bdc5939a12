import type { components } from '@tsl/contracts';
import { infiniteQueryOptions, queryOptions, type QueryClient } from '@tanstack/react-query';
import { unwrap } from '../../lib/api.ts';
import { api } from '../../lib/client.ts';
import { ApiError } from '../../lib/errors.ts';
import { zonedParts } from '../../lib/format.ts';

type S = components['schemas'];
export type Task = S['Task'];
export type TaskDetail = S['TaskDetail'];
export type TaskStatus = S['TaskStatus'];
export type TaskPriority = S['TaskPriority'];
export type TaskCommand = S['TaskCommand'];
export type TaskAction = S['TaskAction'];
export type TaskPage = S['TaskPage'];
export type TaskBoard = S['TaskBoard'];
export type TaskDue = S['TaskDue'];
export type TaskCreateBody = S['TaskCreateRequest'];
export type TaskPatchBody = S['TaskPatchRequest'];
export type TaskCommandBody = S['TaskCommandRequest'];
export type Comment = S['Comment'];
export type Person = S['PersonRef'];
export type TaskType = S['TaskType'];
export type ActivityPage = S['ActivityPage'];
export type Attachment = S['Attachment'];

export const STATUSES: readonly TaskStatus[] = ['pending', 'in_progress', 'blocked', 'done', 'cancelled'];
export const STATUS_LABEL: Record<TaskStatus, string> = {
  pending: 'Pendiente',
  in_progress: 'En curso',
  blocked: 'Bloqueada',
  done: 'Terminada',
  cancelled: 'Cancelada',
};
export const STATUS_TONE = {
  pending: 'neutral',
  in_progress: 'info',
  blocked: 'danger',
  done: 'success',
  cancelled: 'neutral',
} as const satisfies Record<TaskStatus, string>;

export const PRIORITIES: readonly TaskPriority[] = ['urgent', 'high', 'medium', 'low'];
export const PRIORITY_LABEL: Record<TaskPriority, string> = { urgent: 'Urgente', high: 'Alta', medium: 'Media', low: 'Baja' };
export const PRIORITY_HINT: Record<TaskPriority, string> = {
  urgent: 'Atender hoy',
  high: 'Lo siguiente',
  medium: 'En su momento',
  low: 'Cuando haya espacio',
};

export const COMMANDS: readonly TaskCommand[] = ['start', 'pause', 'block', 'unblock', 'complete', 'cancel', 'reopen'];
export const COMMAND_LABEL: Record<TaskCommand, string> = {
  start: 'Iniciar',
  pause: 'Pausar',
  block: 'Bloquear',
  unblock: 'Desbloquear',
  complete: 'Terminar',
  cancel: 'Cancelar',
  reopen: 'Reabrir',
};
export const DIALOG_COMMANDS: ReadonlySet<TaskCommand> = new Set(['block', 'cancel', 'reopen', 'complete']);

const RULES: Record<TaskCommand, { from: readonly TaskStatus[]; to: (from: TaskStatus, target: TaskStatus) => TaskStatus }> = {
  start: { from: ['pending'], to: () => 'in_progress' },
  pause: { from: ['in_progress'], to: () => 'pending' },
  block: { from: ['pending', 'in_progress'], to: () => 'blocked' },
  unblock: { from: ['blocked'], to: (_f, target) => (target === 'pending' ? 'pending' : 'in_progress') },
  complete: { from: ['pending', 'in_progress'], to: () => 'done' },
  cancel: { from: ['pending', 'in_progress', 'blocked'], to: () => 'cancelled' },
  reopen: { from: ['done', 'cancelled'], to: (from) => (from === 'done' ? 'in_progress' : 'pending') },
};

/** The command that moves a task from one status to another, mirroring the server's rules. */
export function commandFor(from: TaskStatus, to: TaskStatus): TaskCommand | null {
  if (from === to) return null;
  return COMMANDS.find((c) => RULES[c].from.includes(from) && RULES[c].to(from, to) === to) ?? null;
}

/** Why no command leads from one status to the other. */
export function noMoveReason(from: TaskStatus, to: TaskStatus): string {
  if (from === 'blocked' && to === 'done') return 'Primero desbloquea la tarea.';
  if (from === 'done' && to === 'cancelled') return 'Una tarea terminada no se cancela: reábrela primero.';
  if (from === 'cancelled' && to !== 'pending') return 'Reabre la tarea antes de moverla.';
  return 'Ese movimiento no está disponible para esta tarea.';
}

export function isCommand(action: TaskAction): action is TaskCommand {
  return (COMMANDS as readonly string[]).includes(action);
}

export const commandsOf = (task: Pick<Task, 'allowedActions'>): TaskCommand[] => task.allowedActions.filter(isCommand);

const MONTHS = ['ene', 'feb', 'mar', 'abr', 'may', 'jun', 'jul', 'ago', 'sep', 'oct', 'nov', 'dic'];
const pad2 = (n: number) => String(n).padStart(2, '0');

/** "15 nov" for all-day dues, "15 nov, 18:00" otherwise, "Sin fecha" without one. */
export function formatDue(dueAt: string | null | undefined, allDay = false): string {
  if (!dueAt) return 'Sin fecha';
  const p = zonedParts(dueAt);
  const day = `${p.day} ${MONTHS[p.month - 1]}`;
  return allDay ? day : `${day}, ${pad2(p.hour)}:${pad2(p.minute)}`;
}

/** The form's local date and time of a due instant (time empty for all-day tasks). */
export function splitDue(dueAt: string | null | undefined, allDay: boolean): { date: string; time: string } {
  if (!dueAt) return { date: '', time: '' };
  const p = zonedParts(dueAt);
  return { date: p.date, time: allDay ? '' : `${pad2(p.hour)}:${pad2(p.minute)}` };
}

export function dueOf(date: string, time: string): TaskDue {
  return date ? { date, time: time || null } : null;
}

// --- filters -------------------------------------------------------------------------------

export interface TaskFilters {
  projectId?: string;
  assignee?: string;
  status?: string;
  priority?: string;
  due?: string;
  q?: string;
  trash?: 1;
}

export const ALL_STATUSES = STATUSES.join(',');

export function hasFilters(f: TaskFilters): boolean {
  return !!(f.projectId || f.assignee || f.status || f.priority || f.due || f.q || f.trash);
}

/** The request's query: only values present, the board without status and trash. */
export function listQuery(f: TaskFilters, board = false): Record<string, string> {
  const out: Record<string, string> = {};
  if (f.projectId) out.projectId = f.projectId;
  if (f.assignee) out.assigneeId = f.assignee;
  if (!board && f.status) out.status = f.status;
  if (f.priority) out.priority = f.priority;
  if (f.due) out.due = f.due;
  if (f.q) out.q = f.q;
  if (!board && f.trash) out.trash = 'true';
  return out;
}

// --- queries ---------------------------------------------------------------------------------

const companyHeader = (companyId: string | null | undefined) =>
  companyId ? { header: { 'X-Company-Id': companyId } } : {};

export const tasksQuery = (scopeKey: string, filters: TaskFilters) =>
  infiniteQueryOptions({
    queryKey: ['tasks', scopeKey, filters, 'pages'] as const,
    initialPageParam: null as string | null,
    queryFn: ({ pageParam, signal }) =>
      unwrap(
        api.GET('/api/v1/tasks', {
          params: { query: { ...listQuery(filters), limit: 50, ...(pageParam ? { cursor: pageParam } : {}) } as never },
          signal,
        }),
      ) as Promise<TaskPage>,
    getNextPageParam: (last) => last.nextCursor ?? undefined,
  });

export const boardQuery = (scopeKey: string, filters: TaskFilters) =>
  queryOptions({
    queryKey: ['task-board', scopeKey, listQuery(filters, true)] as const,
    queryFn: ({ signal }) =>
      unwrap(api.GET('/api/v1/tasks/board', { params: { query: listQuery(filters, true) as never }, signal })) as Promise<TaskBoard>,
  });

export const taskQuery = (scopeKey: string, id: string) =>
  queryOptions({
    queryKey: ['task', scopeKey, id] as const,
    queryFn: ({ signal }) => unwrap(api.GET('/api/v1/tasks/{id}', { params: { path: { id } }, signal })) as Promise<TaskDetail>,
    retry: (count, error) => !(error instanceof ApiError && error.status < 500) && count < 1,
  });

export const taskTypesQuery = (companyId: string | null) =>
  queryOptions({
    queryKey: ['task-types', companyId] as const,
    enabled: !!companyId,
    staleTime: 60_000,
    queryFn: ({ signal }) =>
      unwrap(api.GET('/api/v1/task-types', { params: companyHeader(companyId) as never, signal })).then((r) => r.items as TaskType[]),
  });

export const assigneesQuery = (companyId: string | null) =>
  queryOptions({
    queryKey: ['assignees', companyId] as const,
    enabled: !!companyId,
    staleTime: 60_000,
    queryFn: ({ signal }) =>
      unwrap(api.GET('/api/v1/tasks/assignees', { params: companyHeader(companyId) as never, signal })).then(
        (r) => r.items as Person[],
      ),
  });

export const commentsQuery = (type: 'task' | 'project', id: string) =>
  queryOptions({
    queryKey: ['comments', type, id] as const,
    queryFn: ({ signal }) =>
      unwrap(
        type === 'task'
          ? api.GET('/api/v1/tasks/{id}/comments', { params: { path: { id }, query: { limit: 100 } as never }, signal })
          : (api.GET as (p: string, o: unknown) => Promise<{ data?: unknown; error?: unknown; response: Response }>)(
              `/api/v1/projects/{id}/comments`,
              { params: { path: { id }, query: { limit: 100 } }, signal },
            ),
      ).then((r) => (r as { items: Comment[] }).items),
  });

export const activityQuery = (type: 'task' | 'project', id: string) =>
  infiniteQueryOptions({
    queryKey: ['activity', type, id, 'feed'] as const,
    initialPageParam: null as string | null,
    queryFn: ({ pageParam, signal }) =>
      unwrap(
        api.GET('/api/v1/tasks/{id}/activity', {
          params: { path: { id }, query: { limit: 20, ...(pageParam ? { cursor: pageParam } : {}) } as never },
          signal,
        }),
      ) as Promise<ActivityPage>,
    getNextPageParam: (last) => last.nextCursor ?? undefined,
  });

export const attachmentsQuery = (id: string) =>
  queryOptions({
    queryKey: ['attachments', 'task', id] as const,
    retry: false,
    queryFn: ({ signal }) =>
      unwrap(api.GET('/api/v1/tasks/{id}/attachments', { params: { path: { id } }, signal })).then((r) => r.items as Attachment[]),
  });

export const WORK_FAMILY = ['tasks', 'task-board', 'task', 'projects', 'project', 'activity', 'comments'] as const;

export function invalidateWork(client: QueryClient): Promise<unknown> {
  return Promise.all(WORK_FAMILY.map((root) => client.invalidateQueries({ queryKey: [root] })));
}

// --- commands ---------------------------------------------------------------------------------

export async function runCommand(task: Pick<Task, 'id' | 'companyId' | 'version'>, command: TaskCommand, extra: Partial<TaskCommandBody> = {}) {
  const path = `/api/v1/tasks/{id}/${command}` as '/api/v1/tasks/{id}/start';
  return unwrap(
    api.POST(path, {
      params: { path: { id: task.id }, header: { 'X-Company-Id': task.companyId } } as never,
      body: { version: task.version, ...extra },
    }),
  ) as Promise<TaskDetail>;
}
