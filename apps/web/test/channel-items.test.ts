import { describe, expect, it } from 'vitest';
import {
  convertItemForm,
  itemBody,
  itemEditBody,
  itemEditOf,
  itemEditProblem,
  itemTaskBody,
  itemTaskFormOf,
  itemTaskSchema,
  newReminderForm,
  reminderBody,
  reminderSchema,
  sameEdit,
  itemSchema,
  itemTitleFrom,
  newItemForm,
  type ItemForm,
} from '../src/routes/channel/forms.ts';
import {
  activeTab,
  ageTone,
  dueLabel,
  emptyText,
  hasNarrowingFilters,
  isoWeek,
  itemHeader,
  transitionNeeds,
  transitionSubmitLabel,
  transitionTitle,
  isSortable,
  itemQueryOf,
  moveIn,
  placementFor,
  responsibleNames,
  waitingGroups,
  waitingTitles,
  type Item,
} from '../src/routes/channel/items.ts';

const ME = 'me';
const NOW = new Date('2026-02-11T18:00:00Z'); // Wednesday 11 Feb, noon in Mexico City

describe('filters of the items pane', () => {
  it('maps the address to the API, sending optional parameters only when set', () => {
    expect(itemQueryOf({}, { overdue: false, focus: false }, 'todas', NOW)).toEqual({ company: 'all', view: 'list', assignee: 'any', sort: 'rank' });
    expect(
      itemQueryOf({ vista: 'esperando', resp: 'ambos', orden: 'nivel', q: 'foro' }, { overdue: true, focus: true }, 'c1', NOW),
    ).toEqual({ company: 'c1', view: 'waiting', assignee: 'both', sort: 'level', overdue: 'true', focusWeek: '2026-W07', q: 'foro' });
    expect(itemQueryOf({ vista: 'papelera', resp: 'otro', orden: 'actividad' }, { overdue: false, focus: false }, 'general', NOW)).toMatchObject({
      company: 'general',
      view: 'trash',
      assignee: 'other',
      sort: 'updated',
    });
  });

  it('takes the tab from the address, else the scope company, else all', () => {
    expect(activeTab({ empresa: 'general' }, 'c1')).toBe('general');
    expect(activeTab({}, 'c1')).toBe('c1');
    expect(activeTab({}, null)).toBe('todas');
  });

  it.each([
    [{}, { overdue: false, focus: false }, true, true],
    [{}, { overdue: false, focus: false }, false, false],
    [{ orden: 'fecha' as const }, { overdue: false, focus: false }, true, false],
    [{ vista: 'hechos' as const }, { overdue: false, focus: false }, true, false],
    [{ q: 'xy' }, { overdue: false, focus: false }, true, false],
    [{}, { overdue: true, focus: false }, true, false],
    [{}, { overdue: false, focus: true }, true, false],
    [{ resp: 'mios' as const }, { overdue: false, focus: false }, true, true],
  ])('sortable with %o %o active=%s: %s', (search, local, active, expected) => {
    expect(isSortable(search, local, active)).toBe(expected);
  });

  it('tells a list emptied by filters from an empty view', () => {
    const none = { overdue: false, focus: false };
    expect(hasNarrowingFilters({ resp: 'todos' }, none)).toBe(false);
    expect(hasNarrowingFilters({ resp: 'otro' }, none)).toBe(true);
    expect(hasNarrowingFilters({}, { overdue: false, focus: true })).toBe(true);
    expect(emptyText({}, 'todas', null)).toBe('Aún no hay pendientes.');
    expect(emptyText({}, 'general', null)).toBe('Aún no hay pendientes generales.');
    expect(emptyText({}, 'c1', 'Tesela Producciones')).toBe('Aún no hay pendientes en Tesela Producciones.');
    expect(emptyText({ vista: 'hechos' }, 'c1', 'X')).toBe('Aún no hay pendientes hechos aquí.');
    expect(emptyText({ vista: 'papelera' }, 'todas', null)).toBe('La papelera está vacía.');
  });
});

describe('labels of an item', () => {
  it.each([
    ['2026-01-01T18:00:00Z', '2026-W01'],
    ['2027-01-01T18:00:00Z', '2026-W53'],
    ['2024-12-30T18:00:00Z', '2025-W01'],
    // 23:30 of Sunday in Mexico City is already Monday in UTC; the week is the local one.
    ['2026-02-16T05:30:00Z', '2026-W07'],
  ])('ISO week of %s is %s', (now, week) => {
    expect(isoWeek(new Date(now))).toBe(week);
  });

  it('names the due day relative to today in Mexico City', () => {
    expect(dueLabel('2026-02-11T18:00:00-06:00', NOW)).toBe('Hoy');
    expect(dueLabel('2026-02-12T12:00:00-06:00', NOW)).toBe('Mañana');
    expect(dueLabel('2026-02-10T12:00:00-06:00', NOW)).toBe('Ayer');
    expect(dueLabel('2026-02-20T12:00:00-06:00', NOW)).not.toMatch(/\./);
  });

  it.each([
    [null, 'neutral'],
    [23, 'neutral'],
    [24, 'warning'],
    [72, 'warning'],
    [73, 'danger'],
  ] as const)('age %s has the %s tone', (hours, tone) => {
    expect(ageTone(hours)).toBe(tone);
  });

  it('names responsibles, a non-member as another person', () => {
    const members = [
      { userId: 'a', displayName: 'Ana Ruiz' },
      { userId: 'b', displayName: 'Julián Pérez' },
    ];
    expect(responsibleNames(['a', 'b'], members)).toBe('Ana Ruiz y Julián Pérez');
    expect(responsibleNames(['x'], members)).toBe('Otra persona');
  });
});

describe('the waiting view', () => {
  const item = (id: string, waitingOnUserId: string | null) => ({ id, waitingOnUserId }) as Item;
  it('splits items waiting on me from the rest, keeping their order', () => {
    const groups = waitingGroups([item('1', 'other'), item('2', ME), item('3', null), item('4', ME)], ME);
    expect(groups.onMe.map((i) => i.id)).toEqual(['2', '4']);
    expect(groups.onOthers.map((i) => i.id)).toEqual(['1', '3']);
    expect(waitingTitles(groups, 'Julián Pérez Soto')).toEqual({ onMe: 'Esperan mi respuesta (2)', onOthers: 'Espero respuesta de Julián (2)' });
  });
});

describe('the item form', () => {
  const valid = (patch: Partial<ItemForm>): ItemForm => ({ ...newItemForm(null, ME), title: 'Llamar al foro', ...patch });
  const firstMessage = (v: ItemForm) => {
    const r = itemSchema.safeParse(v);
    return r.success ? null : r.error.issues[0]!.message;
  };

  it.each([
    [{ title: '   ' }, 'Escribe el título del pendiente.'],
    [{ assigneeIds: [] }, 'Elige al menos un responsable.'],
    [{ status: 'waiting_reply' as const }, 'Indica de quién se espera la respuesta.'],
    [{ status: 'blocked' as const, blockedReason: '  ' }, 'Escribe el motivo del bloqueo.'],
    [{ status: 'waiting_reply' as const, waitingOnUserId: 'b' }, null],
  ])('%o → %s', (patch, message) => {
    expect(firstMessage(valid(patch))).toBe(message);
  });

  it('sends only the fields of the chosen status, trimmed, with the due date at noon UTC−6', () => {
    const hidden = { waitingOnUserId: 'b', blockedReason: 'Falta firma' };
    expect(itemBody(valid({ ...hidden, title: '  Llamar  ', companyId: 'c1', date: '2026-02-20' }))).toEqual({
      title: 'Llamar',
      companyId: 'c1',
      level: 'normal',
      assigneeIds: [ME],
      due: { at: '2026-02-20T12:00:00-06:00', allDay: true },
      status: 'new',
      waitingOnUserId: null,
      blockedReason: null,
      placement: 'bottom',
    });
    expect(itemBody(valid({ ...hidden, status: 'blocked', blockedReason: ' Falta firma ' }))).toMatchObject({
      companyId: null,
      due: null,
      waitingOnUserId: null,
      blockedReason: 'Falta firma',
    });
  });
});

describe('a message made an item', () => {
  it('takes the first non-blank line, cut to 120 characters with an ellipsis', () => {
    expect(itemTitleFrom('\n  \n  Llamar a Rosa  \nsegunda')).toBe('Llamar a Rosa');
    expect(itemTitleFrom('a'.repeat(120))).toBe('a'.repeat(120));
    expect(itemTitleFrom('a'.repeat(121))).toBe(`${'a'.repeat(119)}…`);
    expect(itemTitleFrom(null)).toBe('');
  });

  it.each([
    ['other', ['other']],
    [ME, [ME]],
    ['stranger', [ME]],
    [null, [ME]],
  ] as const)('written by %s gives the responsibles %o', (authorId, assignees) => {
    const form = convertItemForm({ body: 'Hola', companyId: 'c1', authorId }, ME, [ME, 'other']);
    expect(form).toMatchObject({ title: 'Hola', companyId: 'c1', level: 'normal', status: 'new', placement: 'bottom', assigneeIds: assignees });
  });
});

describe('changes of status', () => {
  it.each([
    ['new', 'in_progress', false, false],
    ['new', 'blocked', true, false],
    ['in_progress', 'discarded', true, false],
    ['done', 'in_progress', true, false],
    ['discarded', 'new', true, false],
    ['blocked', 'waiting_reply', false, true],
    ['in_progress', 'done', false, false],
  ] as const)('%s → %s asks a reason: %s, whom to wait on: %s', (from, to, reason, waitingOn) => {
    expect(transitionNeeds(from, to)).toEqual({ reason, waitingOn });
  });

  it('titles the dialog with the action without its ellipsis and names the status in its button', () => {
    expect(transitionTitle('blocked', 3)).toBe('Bloquear · #3');
    expect(transitionTitle('new', 3)).toBe('Recuperar · #3');
    expect(transitionSubmitLabel('blocked')).toBe('Cambiar a bloqueado');
    expect(transitionSubmitLabel('in_progress')).toBe('Cambiar a en curso');
    expect(transitionSubmitLabel('new')).toBe('Recuperar');
  });

  it('heads the item with whom it waits on or why it is blocked', () => {
    const members = [{ userId: 'b', displayName: 'Julián Pérez Soto' }];
    const base = { number: 4, waitingOnUserId: null, blockedReason: null };
    expect(itemHeader({ ...base, status: 'in_progress' }, members)).toBe('#4 · En curso');
    expect(itemHeader({ ...base, status: 'waiting_reply', waitingOnUserId: 'b' }, members)).toBe('#4 · Esperando respuesta de Julián');
    expect(itemHeader({ ...base, status: 'blocked', blockedReason: 'Falta firma' }, members)).toBe('#4 · Bloqueado: Falta firma');
  });
});

describe('manual order', () => {
  const ids = ['a', 'b', 'c', 'd'];
  it.each([
    [2, 0, { beforeItemId: 'a' }],
    [2, 1, { afterItemId: 'a' }],
    [0, 3, { afterItemId: 'd' }],
    [0, 1, { afterItemId: 'b' }],
    [3, 2, { afterItemId: 'b' }],
    [1, 0, { beforeItemId: 'a' }],
    [1, 1, null],
    [1, 4, null],
    [1, -1, null],
    [4, 0, null],
  ] as const)('from %i to %i places it %o', (from, to, placement) => {
    expect(placementFor(ids, from, to)).toEqual(placement);
  });

  it('reorders without touching the list it was given', () => {
    expect(moveIn(ids, 2, 0)).toEqual(['c', 'a', 'b', 'd']);
    expect(moveIn(ids, 0, 3)).toEqual(['b', 'c', 'd', 'a']);
    expect(ids).toEqual(['a', 'b', 'c', 'd']);
  });
});

describe('editing an item', () => {
  const base = {
    id: 'i1',
    version: 7,
    title: 'Llamar al foro',
    description: null,
    companyId: 'c1',
    level: 'normal',
    assigneeIds: [ME],
    dueAt: '2026-02-20T12:00:00-06:00',
    focusWeek: null,
    links: { project: null, companyContact: null, quote: null, task: null },
  } as unknown as Parameters<typeof itemEditBody>[1];

  it.each([
    ['checked', true, null, '2026-W07'],
    ['unchecked on this week', false, '2026-W07', null],
    ['unchecked on an earlier week', false, '2026-W05', '2026-W05'],
    ['unchecked without a week', false, null, null],
  ] as const)('focus %s sends %s', (_, focus, stored, sent) => {
    const item = { ...base, focusWeek: stored };
    expect(itemEditBody({ ...itemEditOf(item, NOW), focus }, item, NOW).focusWeek).toBe(sent);
  });

  it('is clean on its own version, whatever the order of responsibles', () => {
    const values = itemEditOf(base, NOW);
    expect(values.date).toBe('2026-02-20');
    expect(sameEdit(values, itemEditOf(base, NOW))).toBe(true);
    expect(sameEdit({ ...values, assigneeIds: ['b', ME] }, { ...values, assigneeIds: [ME, 'b'] })).toBe(true);
    expect(sameEdit({ ...values, title: 'Otro' }, values)).toBe(false);
  });

  it('names the first missing piece before saving', () => {
    const values = itemEditOf(base, NOW);
    expect(itemEditProblem(values)).toBeNull();
    expect(itemEditProblem({ ...values, title: '  ', assigneeIds: [] })).toBe('Escribe el título del pendiente.');
    expect(itemEditProblem({ ...values, assigneeIds: [] })).toBe('Elige al menos un responsable.');
  });

  it('drops the links of the former company only when there were some', () => {
    const linked = { ...base, links: { ...base.links, project: { id: 'p', label: 'P', accessible: true } } };
    expect(itemEditBody({ ...itemEditOf(linked, NOW), companyId: 'c2' }, linked, NOW).links).toEqual({ projectId: null, companyContactId: null, quoteId: null });
    expect(itemEditBody({ ...itemEditOf(linked, NOW) }, linked, NOW)).not.toHaveProperty('links');
    expect(itemEditBody({ ...itemEditOf(base, NOW), companyId: '' }, base, NOW)).not.toHaveProperty('links');
    expect(itemEditBody({ ...itemEditOf(base, NOW), description: '   ', title: ' X ' }, base, NOW)).toMatchObject({ version: 7, title: 'X', description: null });
  });
});

describe('a task made of an item', () => {
  const item = { title: 'x'.repeat(250), level: 'normal' as const, dueAt: '2026-02-20T17:30:00-06:00', companyId: 'c1' };

  it.each([
    ['urgent', 'urgent'],
    ['high', 'high'],
    ['normal', 'medium'],
    ['low', 'low'],
  ] as const)('takes priority %s → %s and the first 200 characters of the title', (level, priority) => {
    const form = itemTaskFormOf({ ...item, level });
    expect(form).toMatchObject({ priority, assignee: 'auto', date: '2026-02-20' });
    expect(form.title).toHaveLength(200);
  });

  it.each([
    ['auto', '2026-02-20', {}],
    ['none', '2026-02-20', { assigneeId: null }],
    ['u2', '2026-02-20', { assigneeId: 'u2' }],
    ['auto', '', { due: null }],
    ['auto', '2026-02-27', { due: { at: '2026-02-27T12:00:00-06:00', allDay: true } }],
  ])('responsible %s, date %j sends %o beside the fixed fields', (assignee, date, extra) => {
    const values = { ...itemTaskFormOf(item), title: '  Llamar  ', assignee, date };
    expect(itemTaskBody(values, item, 'req-1')).toEqual({ clientRequestId: 'req-1', companyId: 'c1', title: 'Llamar', priority: 'medium', ...extra });
  });

  it('sends no date for an item without one left without one', () => {
    const undated = { ...item, dueAt: null };
    expect(itemTaskBody(itemTaskFormOf(undated), undated, 'r')).not.toHaveProperty('due');
  });

  it('refuses a blank title', () => {
    const parsed = itemTaskSchema.safeParse({ ...itemTaskFormOf(item), title: '   ' });
    expect(parsed.error?.issues[0]?.message).toBe('Escribe el título de la tarea.');
  });
});

describe('a reminder of an item', () => {
  it('sends the typed wall time at UTC−6, whatever zone the machine is in, and a blank note as null', () => {
    const values = { ...newReminderForm('me'), date: '2026-02-20', time: '09:05', note: '  ' };
    expect(reminderBody(values)).toEqual({ remindAt: '2026-02-20T09:05:00-06:00', recipientUserId: 'me', note: null });
    expect(Date.parse(reminderBody(values).remindAt)).toBe(Date.parse('2026-02-20T15:05:00Z'));
    expect(reminderBody({ ...values, note: ' Antes de la junta ' }).note).toBe('Antes de la junta');
  });

  it.each([
    [{}, 'Indica la fecha del recordatorio.'],
    [{ date: '2026-02-20' }, 'Indica la hora del recordatorio.'],
    [{ date: '31/02/2026', time: '10:00' }, 'Escribe una fecha real con el formato dd/mm/aaaa.'],
    [{ date: '2026-02-20', time: '24:10' }, 'Escribe una hora de 00:00 a 23:59 con el formato hh:mm.'],
  ])('refuses %o with %j', (fields, message) => {
    const parsed = reminderSchema.safeParse({ ...newReminderForm('me'), ...fields });
    expect(parsed.error?.issues[0]?.message).toBe(message);
  });
});
