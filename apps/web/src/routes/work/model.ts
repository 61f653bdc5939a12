import type { components, paths } from '@tsl/contracts';
import { localInputToIso, zonedParts } from '../../lib/format.ts';
import { pad2 } from './labels.ts';

/** The module's one name: folder, query keys and offline operations. */
export { WORK } from '../module-names.ts';
export { formatDue, PRIORITY_LABEL } from './labels.ts';

type S = components['schemas'];
export type Task = S['Task'];
export type TaskDetail = S['TaskDetail'];
export type TaskStatus = S['TaskStatus'];
export type TaskPriority = S['TaskPriority'];
export type TaskCommand = S['TaskCommand'];
export type TaskAction = S['TaskAction'];
export type TaskPage = S['TaskPage'];
export type TaskBoard = S['TaskBoard'];
/** A task as the board holds it: without what only the detail shows. */
export type TaskCard = S['TaskCard'];
export type TaskCardPage = S['TaskCardPage'];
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

export type TaskListQuery = NonNullable<paths['/api/v1/tasks']['get']['parameters']['query']>;

/** The request's query: only values present, the board without status and trash. */
export function listQuery(f: TaskFilters, board = false): TaskListQuery {
  const out: TaskListQuery = {};
  if (f.projectId) out.projectId = f.projectId;
  if (f.assignee) out.assigneeId = f.assignee;
  if (!board && f.status) out.status = f.status;
  // Unknown values go as written: the server answers them with its validation message.
  if (f.priority) out.priority = f.priority as TaskPriority;
  if (f.due) out.due = f.due as TaskListQuery['due'];
  if (f.q) out.q = f.q;
  if (!board && f.trash) out.trash = 'true';
  return out;
}

// --- the edit form ---------------------------------------------------------------------------

export interface TaskForm {
  title: string;
  assigneeId: string;
  priority: TaskPriority;
  date: string;
  time: string;
  projectId: string;
  description: string;
}

export type TaskChanges = Omit<TaskPatchBody, 'version'>;

export function formOf(task: Pick<TaskDetail, 'title' | 'assignee' | 'priority' | 'dueAt' | 'dueAllDay' | 'projectId' | 'description'>): TaskForm {
  const due = splitDue(task.dueAt, task.dueAllDay);
  return {
    title: task.title,
    assigneeId: task.assignee?.id ?? '',
    priority: task.priority,
    date: due.date,
    time: due.time,
    projectId: task.projectId ?? '',
    description: task.description ?? '',
  };
}

/** The fields that differ from the baseline, in the shape the server takes. */
export function changedFields(base: TaskForm, form: TaskForm): TaskChanges {
  const out: TaskChanges = {};
  if (form.title.trim() !== base.title) out.title = form.title.trim();
  if (form.description !== base.description) out.description = form.description === '' ? null : form.description;
  if (form.assigneeId !== base.assigneeId) out.assigneeId = form.assigneeId || null;
  if (form.priority !== base.priority) out.priority = form.priority;
  if (form.projectId !== base.projectId) out.projectId = form.projectId || null;
  if (form.date !== base.date || form.time !== base.time) out.due = dueOf(form.date, form.time);
  return out;
}

/**
 * A task as it will be once queued changes are applied, for showing them before they are sent;
 * the assignee's name comes from `names` (unknown names keep the id's shown person unchanged).
 */
export function withChanges<T extends TaskCard & Partial<Pick<Task, 'description'>>>(task: T, changes: TaskChanges, names: ReadonlyMap<string, string>): T {
  const next: T = { ...task };
  if (changes.title !== undefined) next.title = changes.title;
  if (changes.priority !== undefined) next.priority = changes.priority;
  if (changes.projectId !== undefined && changes.projectId !== task.projectId) {
    next.projectId = changes.projectId;
    next.project = null;
  }
  if (changes.assigneeId !== undefined) {
    const id = changes.assigneeId;
    const name = id ? names.get(id) : undefined;
    if (!id) next.assignee = null;
    else if (name) next.assignee = { id, displayName: name, hasAccess: true };
  }
  if (changes.due !== undefined) {
    const due = changes.due;
    next.dueAt = due ? localInputToIso(`${due.date}T${due.time ?? '00:00'}`) : null;
    next.dueAllDay = !!due && !due.time;
  }
  if (changes.description !== undefined && 'description' in next) next.description = changes.description ?? '';
  return next;
}
