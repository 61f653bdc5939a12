import { unwrap } from '../../lib/api.ts';
import { api } from '../../lib/client.ts';
import { cachePolicy, offlineQueryClient } from '../../lib/offline/controller.ts';
import { offlineOperations, type ConflictField, type SendContext } from '../../lib/offline/operations.ts';
import { formatDue, invalidateWork, PRIORITY_LABEL, type TaskCreateBody, type TaskDetail, type TaskDue, type TaskPatchBody, type TaskPriority } from './model.ts';

export const WORK_MODULE = 'tareas-proyectos';

cachePolicy.register({
  module: WORK_MODULE,
  roots: ['tasks', 'task-board', 'task', 'task-types', 'assignees', 'comments', 'activity', 'projects', 'project'],
});

function headers(ctx: SendContext): Record<string, string> {
  const out: Record<string, string> = { 'Idempotency-Key': ctx.idempotencyKey };
  if (ctx.companyId) out['X-Company-Id'] = ctx.companyId;
  return out;
}

const refresh = () => invalidateWork(offlineQueryClient()).then(() => undefined);

offlineOperations.register<TaskCreateBody, TaskDetail>({
  type: 'tasks.create',
  module: WORK_MODULE,
  describe: (p) => `Nueva tarea «${p.title}»`,
  send: (body, ctx) =>
    unwrap(api.POST('/api/v1/tasks', { params: { header: headers(ctx) } as never, body, signal: ctx.signal })) as Promise<TaskDetail>,
  onSent: refresh,
});

export type TaskChanges = Omit<TaskPatchBody, 'version'>;
export interface TaskUpdatePayload {
  taskId: string;
  title: string;
  changes: TaskChanges;
}

const FIELD_LABEL: Record<string, string> = {
  title: 'Título',
  description: 'Descripción',
  assigneeId: 'Responsable',
  priority: 'Prioridad',
  projectId: 'Proyecto',
  due: 'Vence',
};

const dueText = (due: TaskDue | undefined) => (due ? `${due.date}${due.time ? ` ${due.time}` : ''}` : '');
const orEmpty = (v: string | null | undefined) => (v === null || v === undefined || v === '' ? 'Sin valor' : v);

/** Mine against the current record, one row per changed field, in the words of the form. */
export function taskConflictFields(changes: TaskChanges, current: Partial<TaskDetail> | undefined): ConflictField[] {
  const c = current ?? {};
  return Object.entries(changes).map(([field, value]) => {
    const label = FIELD_LABEL[field] ?? field;
    switch (field) {
      case 'priority':
        return { label, mine: PRIORITY_LABEL[value as TaskPriority] ?? orEmpty(value as string), theirs: c.priority ? PRIORITY_LABEL[c.priority] : 'Sin valor' };
      case 'assigneeId': {
        const mine = value === c.assignee?.id ? c.assignee?.displayName : (value as string | null);
        return { label, mine: orEmpty(mine), theirs: orEmpty(c.assignee?.displayName ?? null) };
      }
      case 'projectId': {
        const mine = value === c.project?.id ? c.project?.code : (value as string | null);
        return { label, mine: orEmpty(mine), theirs: orEmpty(c.project?.code ?? null) };
      }
      case 'due':
        return { label, mine: orEmpty(dueText(value as TaskDue)), theirs: c.dueAt ? formatDue(c.dueAt, c.dueAllDay) : 'Sin valor' };
      default:
        return { label, mine: orEmpty(value as string | null), theirs: orEmpty((c as Record<string, unknown>)[field] as string | null) };
    }
  });
}

offlineOperations.register<TaskUpdatePayload, TaskDetail>({
  type: 'tasks.update',
  module: WORK_MODULE,
  describe: (p) => `Editar tarea «${p.title}»`,
  entityKey: (p) => `task:${p.taskId}`,
  versionOf: (r) => r?.version,
  send: (p, ctx) =>
    unwrap(
      api.PATCH('/api/v1/tasks/{id}', {
        params: { path: { id: p.taskId }, header: headers(ctx) } as never,
        body: { ...p.changes, version: ctx.expectedVersion ?? 0 },
        signal: ctx.signal,
      }),
    ) as Promise<TaskDetail>,
  onSent: refresh,
  conflictFields: (p, current) => taskConflictFields(p.changes, current as TaskDetail | undefined),
});

export interface CommentPayload {
  entityType: 'task' | 'project';
  entityId: string;
  body: string;
  mentions: string[];
}

export function commentLine(p: Pick<CommentPayload, 'entityType' | 'body'>): string {
  const text = p.body.length > 60 ? `${p.body.slice(0, 57)}…` : p.body;
  return `Comentario en ${p.entityType === 'task' ? 'tarea' : 'proyecto'}: «${text}»`;
}

offlineOperations.register<CommentPayload, unknown>({
  type: 'work.comment',
  module: WORK_MODULE,
  describe: commentLine,
  send: (p, ctx) => {
    const path = p.entityType === 'task' ? '/api/v1/tasks/{id}/comments' : '/api/v1/projects/{id}/comments';
    return unwrap(
      (api.POST as (path: string, init: unknown) => Promise<{ data?: unknown; error?: unknown; response: Response }>)(path, {
        params: { path: { id: p.entityId }, header: headers(ctx) },
        body: { body: p.body, mentions: p.mentions },
        signal: ctx.signal,
      }),
    );
  },
  onSent: async () => {
    const client = offlineQueryClient();
    await Promise.all([
      client.invalidateQueries({ queryKey: ['comments'] }),
      client.invalidateQueries({ queryKey: ['activity'] }),
      client.invalidateQueries({ queryKey: ['task'] }),
    ]);
  },
});
