import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startServer, type RunningServer } from '../../e2e/support/server.ts';
import { apiOf, call, DEMO_ACCOUNTS, DEMO_IDS, login, type SessionAuth } from '../support/client.ts';
import { expectMatchesContract } from '../support/contract.ts';

const { tslp: TSLP, acme: ACME, direccion: DIRECCION, asistente: ASISTENTE, equipo: EQUIPO } = DEMO_IDS;
const TEMPORAL = 'b0000000-0000-4000-8000-000000000005';

/** Today's date in Mexico City, as the server computes it. */
function mexicoToday(): string {
  return new Intl.DateTimeFormat('en-CA', { timeZone: 'America/Mexico_City' }).format(new Date());
}

describe('tasks', () => {
  let server: RunningServer;
  let baseURL: string;
  let direccion: SessionAuth;
  let equipo: SessionAuth;
  beforeAll(async () => {
    server = await startServer();
    baseURL = server.baseURL;
    direccion = await login(baseURL, DEMO_ACCOUNTS.direccion);
    equipo = await login(baseURL, DEMO_ACCOUNTS.equipo);
  });
  afterAll(() => server.stop());

  const api = apiOf(() => baseURL);

  async function create(body: Record<string, unknown>, company = TSLP, auth = direccion) {
    const res = await api('/api/v1/tasks', auth, { body, company, key: randomUUID() });
    expect(res.status, JSON.stringify(await res.clone().json())).toBe(201);
    return expectMatchesContract('post', '/api/v1/tasks', res);
  }

  it('creates once per idempotency key, with the due date read on the Mexico City calendar', async () => {
    const key = randomUUID();
    const body = { title: '  Llamar al banquete  ', assigneeId: ASISTENTE, priority: 'high', due: { date: '2026-07-15', time: '18:00' } };
    const first = await api('/api/v1/tasks', direccion, { body, company: TSLP, key });
    expect(first.status).toBe(201);
    const task = await expectMatchesContract('post', '/api/v1/tasks', first);
    // Mexico City has kept UTC−6 all year since 2022: 18:00 there is 00:00 UTC of the next day.
    expect(task).toMatchObject({ title: 'Llamar al banquete', status: 'pending', priority: 'high', dueAt: '2026-07-16T00:00:00.000Z', dueAllDay: false, version: 1 });
    expect(task.assignee).toEqual({ id: ASISTENTE, displayName: 'Julián Pérez Soto', hasAccess: true });

    const again = await api('/api/v1/tasks', direccion, { body, company: TSLP, key });
    expect(again.status).toBe(201);
    expect(again.headers.get('Idempotency-Replayed')).toBe('true');
    expect((await again.json()).id).toBe(task.id);

    const allDay = await create({ title: 'Entrega', due: { date: '2026-03-10' } });
    expect(allDay).toMatchObject({ dueAt: '2026-03-10T06:00:00.000Z', dueAllDay: true });
  });

  it('refuses bad creations with Spanish issues', async () => {
    const cases: [Record<string, unknown>, string, string][] = [
      [{ title: '' }, 'title', 'Escribe el título de la tarea.'],
      [{ title: 'x'.repeat(201) }, 'title', 'Debe tener como máximo 200 caracteres.'],
      [{ title: 'a', priority: 'máxima' }, 'priority', 'Valor no válido (se admite: urgent, high, medium, low).'],
      [{ title: 'a', due: { date: '2026-02-30' } }, 'due.date', 'La fecha no es válida.'],
      [{ title: 'a', due: { date: '2026-02-10', time: '25:00' } }, 'due.time', 'La hora no es válida (HH:MM).'],
    ];
    for (const [body, path, message] of cases) {
      const res = await api('/api/v1/tasks', direccion, { body, company: TSLP, key: randomUUID() });
      expect(res.status, path).toBe(400);
      const error = await expectMatchesContract('post', '/api/v1/tasks', res);
      expect(error.issues, path).toContainEqual({ path, message });
    }
    const noCompany = await api('/api/v1/tasks', direccion, { body: { title: 'a' } });
    expect((await noCompany.json()).code).toBe('COMPANY_REQUIRED');
    const outsider = await api('/api/v1/tasks', equipo, { body: { title: 'a' }, company: TSLP, key: randomUUID() });
    expect((await outsider.json()).code).toBe('COMPANY_FORBIDDEN');
    const stranger = await api('/api/v1/tasks', direccion, { body: { title: 'a', assigneeId: TEMPORAL }, company: TSLP, key: randomUUID() });
    expect(stranger.status).toBe(422);
    expect((await stranger.json()).code).toBe('ASSIGNEE_INVALID');
  });

  it('pages the list by priority with an opaque cursor and checks every filter', async () => {
    const seen: { id: string; priority: string }[] = [];
    let cursor: string | null = null;
    do {
      const res = await api(`/api/v1/tasks?limit=4&status=pending,in_progress,blocked,done,cancelled${cursor ? `&cursor=${cursor}` : ''}`, direccion, { company: ACME });
      const page = await expectMatchesContract('get', '/api/v1/tasks', res);
      seen.push(...page.items);
      cursor = page.nextCursor;
    } while (cursor);
    expect(new Set(seen.map((t) => t.id)).size).toBe(seen.length);
    const order = ['urgent', 'high', 'medium', 'low'];
    const ranks = seen.map((t) => order.indexOf(t.priority));
    expect(ranks).toEqual([...ranks].sort((a, b) => a - b));
    expect(seen.every((t: any) => t.companyId === ACME)).toBe(true);
    expect(seen.some((t: any) => t.parentTaskId !== null)).toBe(true); // subtasks are listed too, for their assignees

    const overdue = await expectMatchesContract('get', '/api/v1/tasks', await api('/api/v1/tasks?due=overdue', direccion));
    expect(overdue.items.length).toBeGreaterThan(0);
    expect(overdue.items.every((t: any) => t.isOverdue)).toBe(true);
    expect(new Set(overdue.items.map((t: any) => t.companyId)).size).toBeGreaterThan(1); // corporate view

    const lost = await expectMatchesContract('get', '/api/v1/tasks', await api('/api/v1/tasks?assigneeId=no_access', direccion, { company: TSLP }));
    expect(lost.items.map((t: any) => [t.title, t.assignee])).toEqual([
      ['Devolver llaves de la bodega anterior', { id: TEMPORAL, displayName: 'Lucía Herrera Campos', hasAccess: false }],
    ]);
    const mine = await expectMatchesContract('get', '/api/v1/tasks', await api('/api/v1/tasks?assigneeId=me', equipo, { company: ACME }));
    expect(mine.items.every((t: any) => t.assignee?.id === EQUIPO)).toBe(true);
    const found = await expectMatchesContract('get', '/api/v1/tasks', await api('/api/v1/tasks?q=boda%20Salinas', direccion, { company: ACME }));
    expect(found.items.map((t: any) => t.title)).toEqual(['Montaje de la boda Salinas-Ortiz']);
    const wild = await expectMatchesContract('get', '/api/v1/tasks', await api('/api/v1/tasks?q=%25', direccion, { company: ACME }));
    expect(wild.items).toEqual([]);

    for (const query of ['status=open', 'priority=max', 'due=tomorrow', 'trash=yes', 'cursor=bm9wZQ', 'limit=500']) {
      const res = await api(`/api/v1/tasks?${query}`, direccion, { company: ACME });
      expect(res.status, query).toBe(400);
      expect((await expectMatchesContract('get', '/api/v1/tasks', res)).issues[0].path).toBe(query.split('=')[0]);
    }
  });

  it('pages through tasks without a due date to the end, each once', async () => {
    const made = [];
    for (let i = 0; i < 5; i++) made.push((await create({ title: `Sin fecha ${i}`, priority: 'low' })).id);
    const seen: string[] = [];
    let cursor: string | null = null;
    let pages = 0;
    do {
      const res = await api(`/api/v1/tasks?limit=2&q=Sin%20fecha${cursor ? `&cursor=${cursor}` : ''}`, direccion, { company: TSLP });
      const page = await expectMatchesContract('get', '/api/v1/tasks', res);
      seen.push(...page.items.map((t: { id: string }) => t.id));
      cursor = page.nextCursor;
    } while (cursor && ++pages < 10);
    expect(cursor).toBeNull();
    expect([...seen].sort()).toEqual([...made].sort());
  });

  it('keeps other companies’ tasks out of reach', async () => {
    const task = await create({ title: 'Solo Tesela' });
    for (const [method, path] of [['GET', `/api/v1/tasks/${task.id}`], ['GET', `/api/v1/tasks/${task.id}/comments`]] as const) {
      const res = await api(path, equipo, { method });
      expect(res.status, path).toBe(404);
      expect((await res.json()).message).toBe('Este registro no existe o no tienes acceso.');
    }
    const start = await api(`/api/v1/tasks/${task.id}/start`, equipo, { body: { version: 1 } });
    expect(start.status).toBe(404);
  });

  it('edits only the fields sent, answers a stale version with the current task, and replays a resent edit', async () => {
    const task = await create({ title: 'Original', description: 'Texto', priority: 'low' });
    const key = randomUUID();
    const edit = await api(`/api/v1/tasks/${task.id}`, direccion, { method: 'PATCH', body: { title: 'Cambiado', version: 1 }, company: TSLP, key });
    expect(edit.status).toBe(200);
    const edited = await expectMatchesContract('patch', '/api/v1/tasks/{id}', edit);
    expect(edited).toMatchObject({ title: 'Cambiado', description: 'Texto', priority: 'low', version: 2 });

    // The offline outbox chains the version the first edit returned.
    const second = await api(`/api/v1/tasks/${task.id}`, direccion, { method: 'PATCH', body: { priority: 'urgent', version: 2 }, key: randomUUID() });
    expect(await second.json()).toMatchObject({ title: 'Cambiado', priority: 'urgent', version: 3 });

    const resent = await api(`/api/v1/tasks/${task.id}`, direccion, { method: 'PATCH', body: { title: 'Cambiado', version: 1 }, company: TSLP, key });
    expect(resent.status).toBe(200);
    expect((await resent.json()).version).toBe(2);

    const stale = await api(`/api/v1/tasks/${task.id}`, direccion, { method: 'PATCH', body: { title: 'Mío', version: 1 }, key: randomUUID() });
    expect(stale.status).toBe(409);
    const conflict = await expectMatchesContract('patch', '/api/v1/tasks/{id}', stale);
    expect(conflict).toMatchObject({ code: 'VERSION_CONFLICT', currentVersion: 3, current: { id: task.id, title: 'Cambiado', priority: 'urgent' } });

    const cleared = await api(`/api/v1/tasks/${task.id}`, direccion, { method: 'PATCH', body: { description: null, due: null, version: 3 } });
    expect(await cleared.json()).toMatchObject({ description: '', dueAt: null, version: 4 });
  });

  it('runs every transition the table allows and refuses the rest', async () => {
    const move = async (id: string, command: string, version: number, extra: Record<string, unknown> = {}) =>
      api(`/api/v1/tasks/${id}/${command}`, direccion, { body: { version, ...extra } });
    // [commands from a new pending task, expected status after each, or an error code]
    const cases: [string[], string][] = [
      [['start'], 'in_progress'],
      [['start', 'pause'], 'pending'],
      [['block'], 'blocked'],
      [['block', 'unblock'], 'in_progress'],
      [['block', 'unblock:pending'], 'pending'],
      [['complete'], 'done'],
      [['complete', 'reopen'], 'in_progress'],
      [['cancel'], 'cancelled'],
      [['cancel', 'reopen'], 'pending'],
      [['pause'], 'INVALID_TRANSITION'],
      [['block', 'complete'], 'INVALID_TRANSITION'],
      [['complete', 'cancel'], 'INVALID_TRANSITION'],
      [['reopen'], 'INVALID_TRANSITION'],
    ];
    for (const [commands, expected] of cases) {
      let task = await create({ title: commands.join(' → '), assigneeId: DIRECCION });
      let last: Response | undefined;
      for (const step of commands) {
        const [command, to] = step.split(':');
        last = await move(task.id, command, task.version, {
          ...(['block', 'cancel', 'reopen'].includes(command) ? { reason: 'Motivo de prueba' } : {}),
          ...(to ? { to } : {}),
        });
        if (last.status !== 200) break;
        task = await expectMatchesContract('post', `/api/v1/tasks/{id}/${command}` as '/api/v1/tasks/{id}/start', last);
      }
      if (expected === expected.toUpperCase()) {
        expect(last!.status, commands.join(',')).toBe(409);
        expect(await last!.json(), commands.join(',')).toMatchObject({ code: expected, message: 'Ese movimiento no está disponible para esta tarea.' });
      } else {
        expect(task.status, commands.join(',')).toBe(expected);
      }
    }
    const blocked = await create({ title: 'Sin motivo' });
    const noReason = await move(blocked.id, 'block', 1, { reason: '   ' });
    expect(noReason.status).toBe(400);
    expect((await noReason.json()).issues).toContainEqual({ path: 'reason', message: 'Escribe el motivo.' });
  });

  it('refuses completion with an open subtask, without an assignee or without required evidence', async () => {
    const parent = await create({ title: 'Con subtareas', assigneeId: DIRECCION });
    const sub = await create({ title: 'Subtarea', parentTaskId: parent.id });
    expect(sub.parentTaskId).toBe(parent.id);
    const nested = await api('/api/v1/tasks', direccion, { body: { title: 'Nieta', parentTaskId: sub.id }, company: TSLP, key: randomUUID() });
    expect((await nested.json()).code).toBe('SUBTASK_NOT_ALLOWED');

    const refused = await api(`/api/v1/tasks/${parent.id}/complete`, direccion, { body: { version: parent.version } });
    expect(refused.status).toBe(409);
    expect(await expectMatchesContract('post', '/api/v1/tasks/{id}/complete', refused)).toMatchObject({
      code: 'OPEN_SUBTASKS',
      message: 'La tarea tiene 1 subtarea abierta: termínala o cancélala primero.',
    });
    const after = await expectMatchesContract('get', '/api/v1/tasks/{id}', await api(`/api/v1/tasks/${parent.id}`, direccion));
    expect(after).toMatchObject({ status: 'pending', subtaskCounts: { total: 1, open: 1 } });
    expect(after.subtasks.map((s: any) => s.id)).toEqual([sub.id]);

    const cancel = await api(`/api/v1/tasks/${parent.id}/cancel`, direccion, { body: { version: after.version, reason: 'Ya no aplica' } });
    expect((await cancel.json()).code).toBe('OPEN_SUBTASKS');
    const cascade = await api(`/api/v1/tasks/${parent.id}/cancel`, direccion, { body: { version: after.version, reason: 'Ya no aplica', cascade: true } });
    const cancelled = await cascade.json();
    expect(cancelled).toMatchObject({ status: 'cancelled', cancelledReason: 'Ya no aplica', subtaskCounts: { open: 0 } });
    expect(cancelled.subtasks[0].status).toBe('cancelled');
    const reopenSub = await api(`/api/v1/tasks/${sub.id}/reopen`, direccion, { body: { version: cancelled.subtasks[0].version, reason: 'x' } });
    expect((await reopenSub.json()).code).toBe('PARENT_CLOSED');

    const unassigned = await create({ title: 'Sin responsable' });
    const noAssignee = await api(`/api/v1/tasks/${unassigned.id}/complete`, direccion, { body: { version: 1 } });
    expect(noAssignee.status).toBe(422);
    expect(await noAssignee.json()).toMatchObject({ code: 'ASSIGNEE_REQUIRED', message: 'Elige quién es responsable para terminar la tarea.' });
    const withAssignee = await api(`/api/v1/tasks/${unassigned.id}/complete`, direccion, { body: { version: 1, assigneeId: ASISTENTE } });
    expect(await withAssignee.json()).toMatchObject({ status: 'done', assignee: { id: ASISTENTE } });

    const delivery = await create({ title: 'Entrega al cliente', taskType: 'entrega', assigneeId: DIRECCION });
    expect(delivery).toMatchObject({ requiresEvidence: true, hasEvidence: false, taskTypeName: 'Entrega a cliente' });
    const noEvidence = await api(`/api/v1/tasks/${delivery.id}/complete`, direccion, { body: { version: 1, evidenceNote: '  ' } });
    expect(noEvidence.status).toBe(422);
    expect((await noEvidence.json()).code).toBe('EVIDENCE_REQUIRED');
    const withNote = await api(`/api/v1/tasks/${delivery.id}/complete`, direccion, { body: { version: 1, evidenceNote: 'Acta firmada' } });
    expect(await withNote.json()).toMatchObject({ status: 'done', hasEvidence: true, evidenceNote: 'Acta firmada' });
  });

  it('offers actions by permission: the evidence rule only to direction', async () => {
    const task = await create({ title: 'Permisos' }, ACME);
    const asStaff = await expectMatchesContract('get', '/api/v1/tasks/{id}', await api(`/api/v1/tasks/${task.id}`, equipo));
    expect(asStaff.allowedActions).toEqual(['start', 'block', 'complete', 'cancel', 'edit', 'delete', 'comment']);
    const refused = await api(`/api/v1/tasks/${task.id}/evidence-rule`, equipo, { method: 'PATCH', body: { requiresEvidence: true, version: 1 } });
    expect(refused.status).toBe(403);
    const rule = await api(`/api/v1/tasks/${task.id}/evidence-rule`, direccion, { method: 'PATCH', body: { requiresEvidence: true, version: 1 } });
    expect(await expectMatchesContract('patch', '/api/v1/tasks/{id}/evidence-rule', rule)).toMatchObject({ requiresEvidence: true, version: 2 });
  });

  it('orders the board per company and refuses a move against a changed board', async () => {
    const a = await create({ title: 'Tablero A' }, ACME);
    const b = await create({ title: 'Tablero B' }, ACME);
    const c = await create({ title: 'Tablero C' }, ACME);
    const column = async () => {
      const board = await expectMatchesContract('get', '/api/v1/tasks/board', await api('/api/v1/tasks/board', direccion, { company: ACME }));
      expect(board.columns.map((col: any) => col.status)).toEqual(['pending', 'in_progress', 'blocked', 'done', 'cancelled']);
      return board.columns[0].items.map((t: any) => t.title).filter((t: string) => t.startsWith('Tablero'));
    };
    expect(await column()).toEqual(['Tablero C', 'Tablero B', 'Tablero A']); // new cards go first

    const moved = await api(`/api/v1/tasks/${c.id}/move`, direccion, { body: { version: c.version, beforeTaskId: b.id, afterTaskId: a.id } });
    expect(moved.status).toBe(200);
    expect(await column()).toEqual(['Tablero B', 'Tablero C', 'Tablero A']);

    const stale = await api(`/api/v1/tasks/${a.id}/move`, direccion, { body: { version: a.version, beforeTaskId: null, afterTaskId: c.id } });
    expect(stale.status).toBe(409);
    expect((await stale.json()).code).toBe('BOARD_STALE');
    const otherCompany = await create({ title: 'Otra empresa' }, TSLP);
    const mixed = await api(`/api/v1/tasks/${a.id}/move`, direccion, { body: { version: a.version, beforeTaskId: otherCompany.id, afterTaskId: null } });
    expect((await mixed.json()).code).toBe('BOARD_STALE');

    // A command puts the card first in its new column.
    const started = await api(`/api/v1/tasks/${a.id}/start`, direccion, { body: { version: a.version } });
    expect(started.status).toBe(200);
    const board = await (await api('/api/v1/tasks/board', direccion, { company: ACME })).json();
    expect(board.columns[1].items[0].id).toBe(a.id);
    expect(board.columns[1].total).toBe(board.columns[1].items.length + board.columns[1].hiddenCount);
    // A card carries what the card shows; the description and the record's dates stay in the detail.
    expect(Object.keys(board.columns[1].items[0]).sort()).toEqual(
      ['allowedActions', 'assignee', 'blockedReason', 'commentCount', 'companyId', 'dueAllDay', 'dueAt', 'hasEvidence', 'id',
       'isOverdue', 'parentTaskId', 'priority', 'project', 'projectId', 'requiresEvidence', 'status', 'subtaskCounts', 'title',
       'version'],
    );
  });

  it('pages a board column in board order from where the board left it', async () => {
    for (let i = 0; i < 5; i++) await create({ title: `Columna ${i}` }, ACME);
    const board = await (await api('/api/v1/tasks/board', direccion, { company: ACME })).json();
    const pending = board.columns[0];
    expect(pending.nextCursor).toBeNull(); // the whole column fits in the board's first page
    const page = (cursor?: string) =>
      api(`/api/v1/tasks/board/column?status=pending&limit=2${cursor ? `&cursor=${encodeURIComponent(cursor)}` : ''}`, direccion, {
        company: ACME,
      });
    const walked: string[] = [];
    let cursor: string | undefined;
    do {
      const res = await expectMatchesContract('get', '/api/v1/tasks/board/column', await page(cursor));
      expect(res.items.length).toBeLessThanOrEqual(2);
      walked.push(...res.items.map((t: { id: string }) => t.id));
      cursor = res.nextCursor ?? undefined;
    } while (cursor);
    expect(walked).toEqual(pending.items.map((t: { id: string }) => t.id));

    for (const [query, field] of [['status=open', 'status'], ['', 'status'], ['status=done&cursor=nope', 'cursor'], ['status=done&limit=101', 'limit']]) {
      const res = await api(`/api/v1/tasks/board/column?${query}`, direccion, { company: ACME });
      expect(res.status, query).toBe(400);
      expect((await res.json()).issues.map((i: { path: string }) => i.path), query).toContain(field);
    }
  });

  it('keeps the order when repeated moves use up the room between two cards', async () => {
    const top = await create({ title: 'Hueco arriba' }, ACME);
    let below = await create({ title: 'Hueco 0' }, ACME); // first in the column, right above `top`
    const order = [below.id, top.id];
    // Each new card goes between the last one placed and `top`, halving the gap every time.
    for (let i = 1; i <= 12; i++) {
      const card = await create({ title: `Hueco ${i}` }, ACME);
      const res = await api(`/api/v1/tasks/${card.id}/move`, direccion, { body: { version: card.version, beforeTaskId: below.id, afterTaskId: top.id } });
      expect(res.status, `move ${i}`).toBe(200);
      below = await res.json();
      order.splice(order.length - 1, 0, card.id);
    }
    const board = await (await api('/api/v1/tasks/board', direccion, { company: ACME })).json();
    const ids = board.columns[0].items.map((t: any) => t.id).filter((id: string) => order.includes(id));
    expect(ids).toEqual(order);
  });

  it('keeps comments idempotent and mentions within the company', async () => {
    const task = await create({ title: 'Con comentarios' }, ACME);
    const key = randomUUID();
    const body = { body: 'Revisa esto', mentions: [EQUIPO, TEMPORAL, 'nadie'] };
    const first = await api(`/api/v1/tasks/${task.id}/comments`, direccion, { body, key });
    expect(first.status).toBe(201);
    const comment = await expectMatchesContract('post', '/api/v1/tasks/{id}/comments', first);
    expect(comment.mentions).toEqual([{ id: EQUIPO, displayName: 'Sofía Ramírez Luna' }]);
    const again = await api(`/api/v1/tasks/${task.id}/comments`, direccion, { body, key });
    expect((await again.json()).id).toBe(comment.id);

    const list = await expectMatchesContract('get', '/api/v1/tasks/{id}/comments', await api(`/api/v1/tasks/${task.id}/comments`, equipo));
    expect(list.items).toHaveLength(1);
    expect(list.items[0]).toMatchObject({ canEdit: false, canDelete: false });

    const notMine = await api(`/api/v1/comments/${comment.id}`, equipo, { method: 'PATCH', body: { body: 'x', version: 1 } });
    expect(notMine.status).toBe(403);
    const edited = await api(`/api/v1/comments/${comment.id}`, direccion, { method: 'PATCH', body: { body: 'Revisa esto hoy', version: 1 } });
    expect(await expectMatchesContract('patch', '/api/v1/comments/{id}', edited)).toMatchObject({ body: 'Revisa esto hoy', version: 2, mentions: [{ id: EQUIPO }] });
    const staleDelete = await api(`/api/v1/comments/${comment.id}?version=1`, direccion, { method: 'DELETE' });
    expect(staleDelete.status).toBe(409);
    expect((await api(`/api/v1/comments/${comment.id}?version=2`, direccion, { method: 'DELETE' })).status).toBe(204);
    const detail = await (await api(`/api/v1/tasks/${task.id}`, direccion)).json();
    expect(detail.commentCount).toBe(0);
  });

  it('sends to the trash and restores, with the activity of each step', async () => {
    const task = await create({ title: 'A la papelera' });
    const sub = await create({ title: 'Su subtarea', parentTaskId: task.id });
    const deleted = await api(`/api/v1/tasks/${task.id}?version=1`, direccion, { method: 'DELETE' });
    const trashed = await expectMatchesContract('delete', '/api/v1/tasks/{id}', deleted);
    expect(trashed.deletedAt).not.toBeNull();
    expect(trashed.allowedActions).toEqual(['restore']);
    const trash = await (await api('/api/v1/tasks?trash=true', direccion, { company: TSLP })).json();
    expect(trash.items.map((t: any) => t.id)).toContain(task.id);
    const open = await (await api('/api/v1/tasks?q=papelera', direccion, { company: TSLP })).json();
    expect(open.items).toEqual([]);
    const subRestore = await api(`/api/v1/tasks/${sub.id}/restore`, direccion, { body: { version: 2 } });
    expect((await subRestore.json()).code).toBe('PARENT_IN_TRASH');

    const restored = await api(`/api/v1/tasks/${task.id}/restore`, direccion, { body: { version: trashed.version } });
    const back = await expectMatchesContract('post', '/api/v1/tasks/{id}/restore', restored);
    expect(back).toMatchObject({ deletedAt: null, subtaskCounts: { total: 1 } });

    const page1 = await expectMatchesContract('get', '/api/v1/tasks/{id}/activity', await api(`/api/v1/tasks/${task.id}/activity?limit=2`, direccion));
    expect(page1.items.map((a: any) => a.action)).toEqual(['restore', 'delete']);
    expect(page1.items[0].summary).toBe('Mariana Ortega Ruiz restauró la tarea.');
    const page2 = await (await api(`/api/v1/tasks/${task.id}/activity?limit=2&cursor=${page1.nextCursor}`, direccion)).json();
    expect(page2.items.map((a: any) => a.action)).toEqual(['subtask_added', 'created']);
    expect(page2.nextCursor).toBeNull();
  });

  it('lists attachments, refuses linking a document the person cannot read, and serves task types and assignees', async () => {
    const attachments = await api('/api/v1/tasks/70000000-0000-4000-8000-000000000022/attachments', equipo);
    const list = await expectMatchesContract('get', '/api/v1/tasks/{id}/attachments', attachments);
    expect(list.items).toMatchObject([{ title: 'Menú firmado por los novios.pdf', purpose: 'evidence' }]);
    // This person has no access to Acme's documents, so not even the menu already linked can be linked again.
    const link = await api('/api/v1/tasks/70000000-0000-4000-8000-000000000022/attachments', equipo, {
      body: { documentId: 'd0000000-0000-4000-8000-000000000001' },
    });
    expect(link.status).toBe(422);
    expect((await link.json()).code).toBe('DOCUMENT_NOT_LINKABLE');

    const types = await expectMatchesContract('get', '/api/v1/task-types', await api('/api/v1/task-types', equipo, { company: ACME }));
    expect(types.items[0]).toEqual({ key: 'general', name: 'General', requiresEvidence: false });
    const people = await expectMatchesContract('get', '/api/v1/tasks/assignees', await api('/api/v1/tasks/assignees', equipo, { company: ACME }));
    expect(people.items.map((p: any) => p.id).sort()).toEqual([DIRECCION, ASISTENTE, EQUIPO].sort());
  });

  it('marks overdue by the Mexico City date', async () => {
    const today = mexicoToday();
    const yesterday = new Date(Date.parse(`${today}T12:00:00Z`) - 86_400_000).toISOString().slice(0, 10);
    const dueToday = await create({ title: 'Vence hoy todo el día', due: { date: today } });
    const dueYesterday = await create({ title: 'Venció ayer', due: { date: yesterday } });
    expect(dueToday.isOverdue).toBe(false);
    expect(dueYesterday.isOverdue).toBe(true);
    const todayList = await (await api('/api/v1/tasks?due=today', direccion, { company: TSLP })).json();
    expect(todayList.items.map((t: any) => t.id)).toContain(dueToday.id);
    expect(todayList.items.map((t: any) => t.id)).not.toContain(dueYesterday.id);
  });
});
