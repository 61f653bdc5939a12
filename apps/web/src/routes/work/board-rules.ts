import { COMMAND_LABEL, commandFor, DIALOG_COMMANDS, isCommand, noMoveReason, STATUS_LABEL, type Task, type TaskCommand, type TaskStatus } from './model.ts';

export type MovePlan =
  | { kind: 'announce'; text: string }
  | { kind: 'dialog'; command: TaskCommand }
  | { kind: 'send'; command: TaskCommand; to?: 'pending' | 'in_progress' };

export const OFFLINE_TEXT = 'Sin conexión: no se guardarán cambios.';
export const NO_PERMISSION_TEXT = 'No tienes permiso para mover esta tarea.';
export const CONFLICT_TEXT = 'La tarea cambió mientras la movías; revisa el tablero actualizado.';
export const CROSS_COMPANY_TEXT = 'El orden del tablero es por empresa: no hay otra tarea de la misma empresa en esa dirección.';

/** What dropping a card on a column does, before anything is sent. */
export function planMove(task: Pick<Task, 'status' | 'allowedActions'>, target: TaskStatus, connected: boolean): MovePlan | null {
  if (task.status === target) return null;
  const command = commandFor(task.status, target);
  if (!command) return { kind: 'announce', text: noMoveReason(task.status, target) };
  if (!task.allowedActions.includes(command)) return { kind: 'announce', text: NO_PERMISSION_TEXT };
  if (!connected) return { kind: 'announce', text: OFFLINE_TEXT };
  if (DIALOG_COMMANDS.has(command)) return { kind: 'dialog', command };
  return command === 'unblock' ? { kind: 'send', command, to: target === 'pending' ? 'pending' : 'in_progress' } : { kind: 'send', command };
}

export interface MoveOption {
  label: string;
  command: TaskCommand;
  target: TaskStatus;
}

/** The "Mover a…" entries: the task's commands in the server's order; unblock gives two. */
export function moveOptions(task: Pick<Task, 'status' | 'allowedActions'>): MoveOption[] {
  const out: MoveOption[] = [];
  for (const action of task.allowedActions) {
    if (!isCommand(action)) continue;
    if (action === 'unblock') {
      out.push({ label: 'Desbloquear a En curso', command: action, target: 'in_progress' });
      out.push({ label: 'Desbloquear a Pendiente', command: action, target: 'pending' });
      continue;
    }
    const target = (['pending', 'in_progress', 'blocked', 'done', 'cancelled'] as TaskStatus[]).find((s) => commandFor(task.status, s) === action);
    if (target) out.push({ label: COMMAND_LABEL[action], command: action, target });
  }
  return out;
}

export const movedText = (title: string, status: TaskStatus) => `«${title}» pasó a ${STATUS_LABEL[status]}.`;

export type ReorderPlan = { kind: 'send'; beforeTaskId: string | null; afterTaskId: string | null } | { kind: 'announce'; text: string } | null;

/**
 * Alt+Up/Down within a column. Order is kept per company, so only cards of the same company are
 * neighbours; `before` ends up right above the card and `after` right below it.
 */
export function planReorder(column: readonly Pick<Task, 'id' | 'companyId'>[], index: number, direction: -1 | 1): ReorderPlan {
  const card = column[index];
  if (!card) return null;
  const same: number[] = [];
  let otherCompany = false;
  for (let i = index + direction; i >= 0 && i < column.length; i += direction) {
    if (column[i]!.companyId === card.companyId) same.push(i);
    else if (!same.length) otherCompany = true;
    if (same.length === 2) break;
  }
  if (!same.length) return otherCompany ? { kind: 'announce', text: CROSS_COMPANY_TEXT } : null;
  const near = column[same[0]!]!.id;
  const far = same[1] !== undefined ? column[same[1]]!.id : null;
  return direction === -1 ? { kind: 'send', beforeTaskId: far, afterTaskId: near } : { kind: 'send', beforeTaskId: near, afterTaskId: far };
}
