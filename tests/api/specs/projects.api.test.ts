import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startServer, type RunningServer } from '../../e2e/support/server.ts';
import { apiOf, DEMO_ACCOUNTS, DEMO_IDS, login, type SessionAuth } from '../support/client.ts';
import { expectMatchesContract } from '../support/contract.ts';

const { tslp: TSLP, acme: ACME, direccion: DIRECCION, asistente: ASISTENTE, equipo: EQUIPO } = DEMO_IDS;
/** The demo's restricted Acme project, of which the staff account is not a member. */
const RESTRICTED = '00000000-0000-4000-8000-000000007009';
const NOT_FOUND = 'Este registro no existe o no tienes acceso.';

describe('projects', () => {
  let server: RunningServer;
  let direccion: SessionAuth;
  let equipo: SessionAuth;
  beforeAll(async () => {
    server = await startServer();
    direccion = await login(server.baseURL, DEMO_ACCOUNTS.direccion);
    equipo = await login(server.baseURL, DEMO_ACCOUNTS.equipo);
  });
  afterAll(() => server.stop());

  const api = apiOf(() => server.baseURL);

  async function create(body: Record<string, unknown>, company = TSLP) {
    const res = await api('/api/v1/projects', direccion, { body, company, key: randomUUID() });
    expect(res.status, JSON.stringify(await res.clone().json())).toBe(201);
    return expectMatchesContract('post', '/api/v1/projects', res);
  }
  async function command(id: string, name: string, body: Record<string, unknown>, company = TSLP) {
    return api(`/api/v1/projects/${id}/${name}`, direccion, { method: 'POST', body, company });
  }

  it('creates once per key with a code of its company and the budget kept exact', async () => {
    const key = randomUUID();
    const body = { name: '  Gira de otoño  ', kind: 'tour', budgetAmount: '180000', startsOn: '2026-09-01', endsOn: '2026-11-30', status: 'active' };
    const first = await api('/api/v1/projects', direccion, { body, company: TSLP, key });
    expect(first.status).toBe(201);
    const p = await expectMatchesContract('post', '/api/v1/projects', first);
    expect(p).toMatchObject({ name: 'Gira de otoño', status: 'active', budgetAmount: '180000.00', currency: 'MXN', version: 1, taskCount: 0 });
    expect(p.code).toMatch(/^TSLP-P\d{3,}$/);
    const again = await api('/api/v1/projects', direccion, { body, company: TSLP, key });
    expect((await again.json()).id).toBe(p.id);
    const second = await create({ name: 'Otro', budgetAmount: '9999999999999999.99', currency: 'USD' });
    expect(second.budgetAmount).toBe('9999999999999999.99');
    expect(Number(second.code.slice(6))).toBe(Number(p.code.slice(6)) + 1);
  });

  it('refuses bad fields with Spanish issues', async () => {
    const cases: [Record<string, unknown>, string, string][] = [
      [{ name: '   ' }, 'name', 'Escribe el nombre del proyecto.'],
      [{ name: 'x'.repeat(201) }, 'name', 'Debe tener como máximo 200 caracteres.'],
      [{ name: 'a', budgetAmount: '1,000' }, 'budgetAmount', 'El presupuesto debe ser un monto con hasta dos decimales (sin comas).'],
      [{ name: 'a', budgetAmount: '1.005' }, 'budgetAmount', 'El presupuesto debe ser un monto con hasta dos decimales (sin comas).'],
      [{ name: 'a', budgetAmount: '12345678901234567' }, 'budgetAmount', 'El presupuesto debe ser un monto con hasta dos decimales (sin comas).'],
      [{ name: 'a', startsOn: '2026-05-02', endsOn: '2026-05-01' }, 'endsOn', 'La fecha de fin no puede ser anterior al inicio.'],
      [{ name: 'a', kind: 'boda' }, 'kind', ''],
      [{ name: 'a', status: 'closed' }, 'status', ''],
      [{ name: 'a', currency: 'JPY', budgetAmount: '1' }, 'currency', ''],
      [{ name: 'a', startsOn: '2026-02-30' }, 'startsOn', 'La fecha no es válida (AAAA-MM-DD).'],
    ];
    for (const [body, path, message] of cases) {
      const res = await api('/api/v1/projects', direccion, { body, company: TSLP, key: randomUUID() });
      expect(res.status, JSON.stringify(body)).toBe(400);
      const err = await res.json();
      expect(err.code).toBe('VALIDATION_ERROR');
      const issue = err.issues.find((i: { path: string }) => i.path === path);
      expect(issue, JSON.stringify(err)).toBeTruthy();
      if (message) expect(issue.message).toBe(message);
    }
  });

  it('lists with checked filters and counts, never widening on bad values', async () => {
    const res = await api('/api/v1/projects', direccion, { company: TSLP });
    const page = await expectMatchesContract('get', '/api/v1/projects', res);
    expect(page.items.every((p: { status: string }) => ['planning', 'active', 'on_hold'].includes(p.status))).toBe(true);
    const gira = page.items.find((p: { name: string }) => p.name === 'Gira Primavera 2027');
    expect(gira).toMatchObject({ taskCount: 4 });
    expect(gira.allowedActions).toEqual(expect.arrayContaining(['hold', 'close', 'cancel', 'edit', 'delete', 'manage_members']));
    expect(gira.allowedActions).not.toContain('activate');

    const closed = await (await api('/api/v1/projects?status=closed,cancelled', direccion, { company: TSLP })).json();
    expect(closed.items.map((p: { status: string }) => p.status).sort()).toEqual(['cancelled', 'closed']);
    for (const q of ['status=closed,nada', 'status=', 'cursor=zzz', 'limit=0']) {
      const bad = await api(`/api/v1/projects?${q}`, direccion, { company: TSLP });
      expect(bad.status === 400 || (q === 'status=' && bad.status === 200), q).toBe(true);
    }
    // % and _ are plain characters in the search.
    expect((await (await api('/api/v1/projects?q=%25', direccion, { company: TSLP })).json()).items).toEqual([]);
    expect((await (await api('/api/v1/projects?q=_', direccion, { company: TSLP })).json()).items).toEqual([]);
    const mine = await (await api('/api/v1/projects?ownerId=me&status=planning,active,on_hold,closed,cancelled', direccion, { company: TSLP })).json();
    expect(mine.items.every((p: { owner: { id: string } }) => p.owner?.id === DIRECCION)).toBe(true);
    const trash = await (await api('/api/v1/projects?trash=true', direccion, { company: TSLP })).json();
    expect(trash.items.map((p: { name: string }) => p.name)).toContain('Video promocional 2024');

    const paged = await (await api('/api/v1/projects?limit=2&status=planning,active,on_hold,closed,cancelled', direccion, { company: TSLP })).json();
    expect(paged.items).toHaveLength(2);
    const next = await (await api(`/api/v1/projects?limit=2&status=planning,active,on_hold,closed,cancelled&cursor=${paged.nextCursor}`, direccion, { company: TSLP })).json();
    expect(next.items.map((p: { id: string }) => p.id)).not.toContain(paged.items[1].id);
  });

  it('keeps a restricted project from people outside it on every read path, until they join', async () => {
    const listed = async () =>
      (await (await api('/api/v1/projects', equipo, { company: ACME })).json()).items.map((p: { id: string }) => p.id);
    expect(await listed()).not.toContain(RESTRICTED);
    for (const path of ['', '/comments', '/activity', '/attachments']) {
      const res = await api(`/api/v1/projects/${RESTRICTED}${path}`, equipo, { company: ACME });
      expect(res.status, path).toBe(404);
      expect((await res.json()).message).toBe(NOT_FOUND);
    }
    expect((await api(`/api/v1/tasks?projectId=${RESTRICTED}`, equipo, { company: ACME })).status).toBe(404);
    // Her task of that project still reaches her, without the project's name.
    const mineTasks = await (await api('/api/v1/tasks?limit=100', equipo, { company: ACME })).json();
    const hers = mineTasks.items.find((t: { projectId: string | null }) => t.projectId === RESTRICTED);
    expect(hers).toBeTruthy();
    expect(hers.project).toBeNull();

    const detail = await (await api(`/api/v1/projects/${RESTRICTED}`, direccion, { company: ACME })).json();
    const added = await api(`/api/v1/projects/${RESTRICTED}/members`, direccion, { method: 'POST', body: { userId: EQUIPO }, company: ACME });
    expect(added.status).toBe(200);
    const after = await expectMatchesContract('post', '/api/v1/projects/{id}/members', added);
    expect(after.members.map((m: { user: { id: string } }) => m.user.id)).toContain(EQUIPO);
    expect(after.version).toBe(detail.version);
    expect(await listed()).toContain(RESTRICTED);
    expect((await api(`/api/v1/tasks?projectId=${RESTRICTED}`, equipo, { company: ACME })).status).toBe(200);
    // A member sees the project on its tasks, in the list and in the task itself.
    const asMember = await (await api('/api/v1/tasks?limit=100', equipo, { company: ACME })).json();
    const named = asMember.items.find((t: { id: string }) => t.id === hers.id);
    expect(named.project).toMatchObject({ id: RESTRICTED, name: detail.name });
    expect((await (await api(`/api/v1/tasks/${hers.id}`, equipo, { company: ACME })).json()).project).toMatchObject({ id: RESTRICTED });
    // Staff read projects but may not change who takes part.
    const refused = await api(`/api/v1/projects/${RESTRICTED}/members/${ASISTENTE}`, equipo, { method: 'DELETE', company: ACME });
    expect(refused.status).toBe(403);
    await api(`/api/v1/projects/${RESTRICTED}/members/${EQUIPO}`, direccion, { method: 'DELETE', company: ACME });
    expect(await listed()).not.toContain(RESTRICTED);
  });

  it('keeps the comments of a restricted project out of reach through the shared comment operations', async () => {
    const posted = await api(`/api/v1/projects/${RESTRICTED}/comments`, direccion, { body: { body: 'Solo para el equipo' }, company: ACME, key: randomUUID() });
    expect(posted.status).toBe(201);
    const c = await posted.json();
    const edit = await api(`/api/v1/comments/${c.id}`, equipo, { method: 'PATCH', body: { body: 'Cambiado', version: c.version }, company: ACME });
    const remove = await api(`/api/v1/comments/${c.id}?version=${c.version}`, equipo, { method: 'DELETE', company: ACME });
    for (const res of [edit, remove]) {
      expect(res.status).toBe(404);
      expect((await res.json()).message).toBe(NOT_FOUND);
    }
    const mine = await api(`/api/v1/comments/${c.id}`, direccion, { method: 'PATCH', body: { body: 'Editado', version: c.version }, company: ACME });
    expect(mine.status).toBe(200);
  });

  it('links only a client of the same company and no artist, and hands out distinct codes to concurrent creates', async () => {
    const clients = async (company: string) =>
      (await (await api('/api/v1/crm/company-contacts?limit=1', direccion, { company })).json()).items[0];
    const ours = await clients(TSLP);
    const theirs = await clients(ACME);
    const p = await create({ name: 'Con cliente', companyContactId: ours.id });
    expect(p).toMatchObject({ companyContactId: ours.id, clientName: ours.displayName });
    for (const [body, code] of [
      [{ name: 'Cliente ajeno', companyContactId: theirs.id }, 'CLIENT_INVALID'],
      [{ name: 'Cliente inventado', companyContactId: randomUUID() }, 'CLIENT_INVALID'],
      [{ name: 'Con artista', talentId: randomUUID() }, 'TALENT_INVALID'],
    ] as const) {
      const res = await api('/api/v1/projects', direccion, { body, company: TSLP, key: randomUUID() });
      expect(res.status, body.name).toBe(422);
      expect((await res.json()).code).toBe(code);
    }
    const moved = await api(`/api/v1/projects/${p.id}`, direccion, { method: 'PATCH', body: { companyContactId: theirs.id, version: p.version }, company: TSLP });
    expect(moved.status).toBe(422);

    const made = await Promise.all(
      Array.from({ length: 8 }, (_, i) => api('/api/v1/projects', direccion, { body: { name: `Simultáneo ${i}` }, company: ACME, key: randomUUID() })),
    );
    expect(made.map((r) => r.status)).toEqual(Array(8).fill(201));
    const codes = await Promise.all(made.map(async (r) => (await r.json()).code));
    expect(new Set(codes).size).toBe(8);
  });

  it('moves through the life cycle the server decides, with open tasks guarding close and cancel', async () => {
    const p = await create({ name: 'Ciclo' });
    expect(p.allowedActions).toEqual(expect.arrayContaining(['activate', 'close', 'cancel']));
    const task = await (await api('/api/v1/tasks', direccion, { body: { title: 'Abierta', projectId: p.id }, company: TSLP, key: randomUUID() })).json();
    expect(task.project).toEqual({ id: p.id, code: p.code, name: 'Ciclo' });

    expect((await command(p.id, 'resume', { version: 1 })).status).toBe(409);
    const stale = await command(p.id, 'activate', { version: 7 });
    expect(stale.status).toBe(409);
    expect(await stale.json()).toMatchObject({ code: 'VERSION_CONFLICT', currentVersion: 1, current: { id: p.id } });

    const active = await (await command(p.id, 'activate', { version: 1 })).json();
    expect(active).toMatchObject({ status: 'active', version: 2, openTaskCount: 1, taskCounts: { pending: 1 } });
    const blank = await command(p.id, 'close', { version: 2, closingSummary: '   ' });
    expect(blank.status).toBe(400);
    const close = await command(p.id, 'close', { version: 2, closingSummary: 'Listo' });
    expect(close.status).toBe(409);
    expect(await close.json()).toMatchObject({ code: 'PROJECT_OPEN_TASKS', openTasks: 1 });
    const cancel = await command(p.id, 'cancel', { version: 2, reason: 'Sin cliente' });
    expect(await cancel.json()).toMatchObject({ code: 'PROJECT_OPEN_TASKS', openTasks: 1 });

    const cancelled = await command(p.id, 'cancel', { version: 2, reason: 'Sin cliente', cascade: true });
    expect(cancelled.status).toBe(200);
    expect(await cancelled.json()).toMatchObject({ status: 'cancelled', cancelledReason: 'Sin cliente', openTaskCount: 0, allowedActions: expect.arrayContaining(['reopen']) });
    const t = await (await api(`/api/v1/tasks/${task.id}`, direccion, { company: TSLP })).json();
    expect(t.status).toBe('cancelled');
    const history = await (await api(`/api/v1/tasks/${task.id}/activity`, direccion, { company: TSLP })).json();
    expect(JSON.stringify(history)).toContain('canceló la tarea con el proyecto');

    expect((await command(p.id, 'hold', { version: 3 })).status).toBe(409);
    expect((await api(`/api/v1/projects/${p.id}`, direccion, { method: 'PATCH', body: { name: 'x', version: 3 }, company: TSLP })).status).toBe(409);
    expect((await command(p.id, 'reopen', { version: 3, reason: '' })).status).toBe(400);
    const reopened = await (await command(p.id, 'reopen', { version: 3, reason: 'Volvió el cliente' })).json();
    expect(reopened).toMatchObject({ status: 'active', version: 4 });
    const activity = await expectMatchesContract('get', '/api/v1/projects/{id}/activity', await api(`/api/v1/projects/${p.id}/activity`, direccion, { company: TSLP }));
    expect(JSON.stringify(activity)).toContain('reabrió el proyecto: Volvió el cliente');
  });

  it('edits with its version, guards the owner, and trashes and restores within 30 days', async () => {
    const p = await create({ name: 'Editable', budgetAmount: '10.5' });
    const patch = (body: Record<string, unknown>, auth = direccion) =>
      api(`/api/v1/projects/${p.id}`, auth, { method: 'PATCH', body, company: TSLP });
    const edited = await expectMatchesContract('patch', '/api/v1/projects/{id}', await patch({ name: 'Editado', ownerUserId: ASISTENTE, endsOn: '2026-12-15', version: 1 }));
    expect(edited).toMatchObject({ name: 'Editado', owner: { id: ASISTENTE }, budgetAmount: '10.50', endsOn: '2026-12-15', version: 2 });
    const conflict = await patch({ name: 'Tarde', version: 1 });
    expect(await conflict.json()).toMatchObject({ code: 'VERSION_CONFLICT', currentVersion: 2, current: { name: 'Editado' } });
    // Someone of another company cannot own it.
    const outsider = await patch({ ownerUserId: EQUIPO, version: 2 });
    expect(outsider.status).toBe(422);
    expect((await patch({ budgetAmount: null, version: 2 }).then((r) => r.json()))).toMatchObject({ budgetAmount: null, currency: null });

    const trashed = await api(`/api/v1/projects/${p.id}?version=3`, direccion, { method: 'DELETE', company: TSLP });
    expect(trashed.status).toBe(200);
    const gone = await trashed.json();
    expect(gone.deletedAt).not.toBeNull();
    expect(gone.allowedActions).toEqual(['restore']);
    const restored = await api(`/api/v1/projects/${p.id}/restore`, direccion, { method: 'POST', body: { version: 4 }, company: TSLP });
    expect(await restored.json()).toMatchObject({ deletedAt: null, version: 5 });
  });

  it('takes comments and ties tasks only to projects of their company', async () => {
    const p = await create({ name: 'Con comentarios' });
    const posted = await api(`/api/v1/projects/${p.id}/comments`, direccion, { body: { body: 'Hola equipo' }, company: TSLP, key: randomUUID() });
    expect(posted.status).toBe(201);
    const list = await expectMatchesContract('get', '/api/v1/projects/{id}/comments', await api(`/api/v1/projects/${p.id}/comments`, direccion, { company: TSLP }));
    expect(JSON.stringify(list)).toContain('Hola equipo');

    const other = await api('/api/v1/tasks', direccion, { body: { title: 'Cruzada', projectId: p.id }, company: ACME, key: randomUUID() });
    expect(other.status).toBe(422);
    expect((await other.json()).code).toBe('PROJECT_INVALID');
    const task = await (await api('/api/v1/tasks', direccion, { body: { title: 'Suelta' }, company: TSLP, key: randomUUID() })).json();
    const moved = await api(`/api/v1/tasks/${task.id}`, direccion, { method: 'PATCH', body: { projectId: p.id, version: task.version }, company: TSLP, key: randomUUID() });
    expect(moved.status).toBe(200);
    expect((await moved.json()).project).toMatchObject({ id: p.id, name: 'Con comentarios' });
    const tab = await (await api(`/api/v1/tasks?projectId=${p.id}`, direccion, { company: TSLP })).json();
    expect(tab.items.map((t: { id: string }) => t.id)).toEqual([task.id]);
  });
});
