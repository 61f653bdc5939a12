import { offlineQueryClient } from '../../lib/offline/controller.ts';
import type { ConflictField, OfflineOperation } from '../../lib/offline/operations.ts';
import { WORK } from '../module-names.ts';
import type { EntityType } from './api.ts';
import { formatDue, PRIORITY_LABEL } from './labels.ts';
import type { TaskChanges, TaskCreateBody, TaskDetail, TaskDue, TaskPriority } from './model.ts';

// The module's queries load with its pages; the start only registers these operations.
const workApi = () => import('./api.ts');
const refresh = () => workApi().then((m) => m.invalidateWork(offlineQueryClient()));

/** A new task or subtask (with `parentTaskId`). */
export const createTask: OfflineOperation<TaskCreateBody, TaskDetail> = {
  type: 'work.tasks.create',
  formerTypes: ['tasks.create'],
  module: WORK,
  describe: (p) => `Nueva tarea «${p.title}»`,
  send: (p, ctx) => workApi().then((m) => m.sendNewTask(p, ctx)),
  onSent: refresh,
};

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

export const updateTask: OfflineOperation<TaskUpdatePayload, TaskDetail> = {
  type: 'work.tasks.update',
  formerTypes: ['tasks.update'],
  module: WORK,
  describe: (p) => `Editar tarea «${p.title}»`,
  entityKey: (p) => `task:${p.taskId}`,
  versionOf: (r) => r?.version,
  send: (p, ctx) => workApi().then((m) => m.sendTaskChanges(p.taskId, p.changes, ctx)),
  onQueued: (p) => void workApi().then((m) => m.showQueuedEdit(offlineQueryClient(), p.taskId, p.changes)),
  onSent: refresh,
  conflictFields: (p, current) => taskConflictFields(p.changes, current as TaskDetail | undefined),
};

export interface CommentPayload {
  entityType: EntityType;
  entityId: string;
  body: string;
  mentions: string[];
}

export function commentLine(p: Pick<CommentPayload, 'entityType' | 'body'>): string {
  const text = p.body.length > 60 ? `${p.body.slice(0, 57)}…` : p.body;
  return `Comentario en ${p.entityType === 'task' ? 'tarea' : 'proyecto'}: «${text}»`;
}

export const addComment: OfflineOperation<CommentPayload, unknown> = {
  type: 'work.comments.create',
  formerTypes: ['work.comment'],
  module: WORK,
  describe: commentLine,
  send: (p, ctx) => workApi().then((m) => m.sendComment(p.entityType, p.entityId, { body: p.body, mentions: p.mentions }, ctx)),
  onSent: () => workApi().then((m) => m.invalidateWork(offlineQueryClient(), ['comments', 'activity', 'task'])),
};

export const WORK_OPERATIONS = [createTask, updateTask, addComment] as const;
