import { describe, expect, it } from 'vitest';
import { CROSS_COMPANY_TEXT, moveOptions, NO_PERMISSION_TEXT, OFFLINE_TEXT, planMove, planReorder } from '../src/routes/work/board-rules.ts';
import { changedFields, commandFor, formatDue, listQuery, withChanges, ALL_STATUSES, type Task, type TaskAction, type TaskStatus } from '../src/routes/work/model.ts';
import { commentLine, taskConflictFields } from '../src/routes/work/offline.ts';
import { groupRows } from '../src/routes/work/views/TaskList.tsx';
import { isNewTaskKey } from '../src/routes/work/views/TasksPage.tsx';

const ALL: TaskAction[] = ['start', 'pause', 'block', 'unblock', 'complete', 'cancel', 'reopen'];
const card = (status: TaskStatus, allowedActions: TaskAction[] = ALL) => ({ status, allowedActions });

describe('board moves', () => {
  it.each([
    // from, to, what happens
    ['blocked', 'done', { kind: 'announce', text: 'Primero desbloquea la tarea.' }],
    ['blocked', 'pending', { kind: 'send', command: 'unblock', to: 'pending' }],
    ['blocked', 'in_progress', { kind: 'send', command: 'unblock', to: 'in_progress' }],
    ['done', 'pending', { kind: 'announce', text: 'Ese movimiento no está disponible para esta tarea.' }],
    ['done', 'in_progress', { kind: 'dialog', command: 'reopen' }],
    ['done', 'cancelled', { kind: 'announce', text: 'Una tarea terminada no se cancela: reábrela primero.' }],
    ['cancelled', 'in_progress', { kind: 'announce', text: 'Reabre la tarea antes de moverla.' }],
    ['cancelled', 'pending', { kind: 'dialog', command: 'reopen' }],
    ['pending', 'done', { kind: 'dialog', command: 'complete' }],
    ['pending', 'in_progress', { kind: 'send', command: 'start' }],
    ['in_progress', 'pending', { kind: 'send', command: 'pause' }],
    ['in_progress', 'blocked', { kind: 'dialog', command: 'block' }],
  ] as const)('%s → %s', (from, to, expected) => {
    expect(planMove(card(from), to, true)).toEqual(expected);
  });

  it('checks permission before the connection, and the connection before sending', () => {
    expect(planMove(card('pending', ['pause']), 'in_progress', true)).toEqual({ kind: 'announce', text: NO_PERMISSION_TEXT });
    expect(planMove(card('pending'), 'in_progress', false)).toEqual({ kind: 'announce', text: OFFLINE_TEXT });
    expect(planMove(card('pending'), 'pending', true)).toBeNull();
    expect(commandFor('pending', 'pending')).toBeNull();
  });

  it('offers unblock as two targets, in the server order', () => {
    expect(moveOptions(card('blocked', ['unblock', 'cancel', 'edit'])).map((o) => o.label)).toEqual([
      'Desbloquear a En curso',
      'Desbloquear a Pendiente',
      'Cancelar',
    ]);
  });

  it('reorders only among cards of the same company', () => {
    const column = [
      { id: 'a1', companyId: 'A' },
      { id: 'a2', companyId: 'A' },
      { id: 'b1', companyId: 'B' },
      { id: 'a3', companyId: 'A' },
      { id: 'b2', companyId: 'B' },
    ];
    // a3 up: skips b1, lands between a1 and a2.
    expect(planReorder(column, 3, -1)).toEqual({ kind: 'send', beforeTaskId: 'a1', afterTaskId: 'a2' });
    // a2 down: between a3 and nothing.
    expect(planReorder(column, 1, 1)).toEqual({ kind: 'send', beforeTaskId: 'a3', afterTaskId: null });
    // b1 up: only A cards above.
    expect(planReorder(column, 2, -1)).toEqual({ kind: 'announce', text: CROSS_COMPANY_TEXT });
    // a1 up: nothing above, nothing to say.
    expect(planReorder(column, 0, -1)).toBeNull();
    // b2 down: the end.
    expect(planReorder(column, 4, 1)).toBeNull();
  });
});

describe('task formats and requests', () => {
  it('shows due instants in Mexico City', () => {
    expect(formatDue('2026-11-16T00:00:00Z', false)).toBe('15 nov, 18:00');
    expect(formatDue('2026-11-15T06:00:00Z', true)).toBe('15 nov');
    expect(formatDue(null)).toBe('Sin fecha');
  });

  it('sends only present filters; "Todas" is every status; the board drops status and trash', () => {
    expect(listQuery({ status: ALL_STATUSES, assignee: 'me', trash: 1 })).toEqual({
      status: 'pending,in_progress,blocked,done,cancelled',
      assigneeId: 'me',
      trash: 'true',
    });
    expect(listQuery({ status: 'done', trash: 1, q: 'x' }, true)).toEqual({ q: 'x' });
  });

  it('edits carry only what changed, with cleared values as null', () => {
    const base = { title: 'Uno', assigneeId: 'u1', priority: 'medium' as const, date: '2026-11-15', time: '', projectId: 'p1', description: 'd' };
    expect(changedFields(base, { ...base, title: '  Uno  ' })).toEqual({});
    expect(changedFields(base, { ...base, title: 'Dos ', assigneeId: '', description: '', projectId: '' })).toEqual({
      title: 'Dos',
      assigneeId: null,
      description: null,
      projectId: null,
    });
    expect(changedFields(base, { ...base, time: '09:30' })).toEqual({ due: { date: '2026-11-15', time: '09:30' } });
    expect(changedFields(base, { ...base, date: '', time: '' })).toEqual({ due: null });
  });

  it('conflict rows name the linked person and project, and labels for priority', () => {
    const current = {
      priority: 'high' as const,
      assignee: { id: 'u2', displayName: 'Ana Ruiz', hasAccess: true },
      project: { id: 'p2', code: 'P-2', name: 'Dos' },
      dueAt: null,
      dueAllDay: false,
      title: 'Actual',
    };
    expect(taskConflictFields({ priority: 'urgent', assigneeId: 'u2', projectId: null, due: { date: '2026-11-15', time: '10:00' }, title: 'Mío' }, current)).toEqual([
      { label: 'Prioridad', mine: 'Urgente', theirs: 'Alta' },
      { label: 'Responsable', mine: 'Ana Ruiz', theirs: 'Ana Ruiz' },
      { label: 'Proyecto', mine: 'Sin valor', theirs: 'P-2' },
      { label: 'Vence', mine: '2026-11-15 10:00', theirs: 'Sin valor' },
      { label: 'Título', mine: 'Mío', theirs: 'Actual' },
    ]);
  });

  it('cuts long comment lines at 57 characters', () => {
    expect(commentLine({ entityType: 'task', body: 'a'.repeat(60) })).toBe(`Comentario en tarea: «${'a'.repeat(60)}»`);
    expect(commentLine({ entityType: 'project', body: 'b'.repeat(61) })).toBe(`Comentario en proyecto: «${'b'.repeat(57)}…»`);
  });

  it('groups the list from urgent to low', () => {
    const t = (id: string, priority: string) => ({ id, priority }) as never;
    const rows = groupRows([t('1', 'low'), t('2', 'urgent'), t('3', 'low')]);
    expect(rows.map((r) => (r.kind === 'group' ? `#${r.priority}:${r.count}` : r.task.id))).toEqual(['#urgent:1', '2', '#low:2', '1', '3']);
  });

  it('the N key is ignored while typing or with a dialog open', () => {
    const input = document.createElement('input');
    document.body.append(input);
    const key = (target: EventTarget, init: KeyboardEventInit = {}) => {
      const e = new KeyboardEvent('keydown', { key: 'n', bubbles: true, ...init });
      Object.defineProperty(e, 'target', { value: target });
      return isNewTaskKey(e);
    };
    expect(key(document.body)).toBe(true);
    expect(key(document.body, { ctrlKey: true })).toBe(false);
    expect(key(input)).toBe(false);
    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'dialog');
    document.body.append(dialog);
    expect(key(document.body)).toBe(false);
    dialog.remove();
    input.remove();
  });
});

describe('an edit kept on this device', () => {
  it('shows on the task as it will be once sent', () => {
    const task = {
      id: 't1',
      title: 'Antes',
      priority: 'low',
      assignee: null,
      dueAt: null,
      dueAllDay: false,
      projectId: null,
      project: null,
      description: '',
    } as unknown as Task;
    const next = withChanges(task, { title: 'Después', priority: 'urgent', assigneeId: 'u1', due: { date: '2026-06-15', time: null } }, new Map([['u1', 'Sofía']]));
    expect(next).toMatchObject({ title: 'Después', priority: 'urgent', assignee: { id: 'u1', displayName: 'Sofía' }, dueAllDay: true });
    expect(next.dueAt).toBe('2026-06-15T00:00:00-06:00');
    expect(task.title).toBe('Antes');
  });
});
