import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startServer, type RunningServer } from '../../e2e/support/server.ts';
import { apiOf, DEMO_ACCOUNTS, DEMO_IDS, login, sleep, type SessionAuth } from '../support/client.ts';
import { expectMatchesContract } from '../support/contract.ts';

const { tslp: TSLP, acme: ACME, direccion: DIRECCION, asistente: ASISTENTE, equipo: EQUIPO } = DEMO_IDS;
/** The demo's restricted Acme project, of which the staff account is not a member. */
const RESTRICTED = '00000000-0000-4000-8000-000000007009';

interface Notice {
  id: string;
  kind: string;
  title: string;
  body: string | null;
  companyId: string | null;
  linkPath: string | null;
  readAt: string | null;
  archivedAt: string | null;
  createdAt: string;
}

describe('notifications', () => {
  let server: RunningServer;
  let direccion: SessionAuth;
  let asistente: SessionAuth;
  let equipo: SessionAuth;
  beforeAll(async () => {
    server = await startServer();
    direccion = await login(server.baseURL, DEMO_ACCOUNTS.direccion);
    asistente = await login(server.baseURL, DEMO_ACCOUNTS.asistente);
    equipo = await login(server.baseURL, DEMO_ACCOUNTS.equipo);
  });
  afterAll(() => server.stop());

  const api = apiOf(() => server.baseURL);

  async function list(who: SessionAuth, query = 'status=all&limit=100'): Promise<Notice[]> {
    const res = await api(`/api/v1/notifications?${query}`, who);
    return (await expectMatchesContract('get', '/api/v1/notifications', res)).items;
  }
  async function unreadCount(who: SessionAuth): Promise<number> {
    const res = await api('/api/v1/notifications/summary', who);
    return (await expectMatchesContract('get', '/api/v1/notifications/summary', res)).unreadCount;
  }
  async function task(body: Record<string, unknown>, company = ACME, who = direccion) {
    const res = await api('/api/v1/tasks', who, { body, company, key: randomUUID() });
    expect(res.status).toBe(201);
    return res.json();
  }
  async function preferences(who: SessionAuth) {
    return expectMatchesContract('get', '/api/v1/notifications/preferences', await api('/api/v1/notifications/preferences', who));
  }
  const newest = async (who: SessionAuth) => (await list(who))[0];

  it('tells an assignee once, never the person who assigned it to themselves', async () => {
    const before = await unreadCount(equipo);
    const t = await task({ title: 'Cargar el audio al camión', assigneeId: EQUIPO });
    const n = await newest(equipo);
    expect(n).toMatchObject({ kind: 'task_assigned', companyId: ACME, linkPath: `/tareas/${t.id}`, readAt: null, archivedAt: null });
    expect(n.title).toContain('Cargar el audio al camión');
    expect(await unreadCount(equipo)).toBe(before + 1);

    // Editing something else keeps the same assignee: nothing new.
    const edited = await api(`/api/v1/tasks/${t.id}`, direccion, { method: 'PATCH', body: { version: t.version, title: 'Cargar el audio' }, company: ACME });
    expect(edited.status).toBe(200);
    expect((await newest(equipo)).id).toBe(n.id);

    const own = await list(direccion);
    await task({ title: 'Mía', assigneeId: DIRECCION });
    expect((await list(direccion)).length).toBe(own.length);
  });

  it('tells the people a task or project comment mentions, and of a restricted project only those who see it', async () => {
    const t = await task({ title: 'Revisar la producción del video' });
    const commented = await api(`/api/v1/tasks/${t.id}/comments`, direccion, { body: { body: '¿Lo ves tú, Sofía?', mentions: [EQUIPO, DIRECCION] }, company: ACME });
    expect(commented.status).toBe(201);
    expect(await newest(equipo)).toMatchObject({ kind: 'task_mention', body: '¿Lo ves tú, Sofía?', linkPath: `/tareas/${t.id}` });
    expect((await newest(direccion)).linkPath).not.toBe(`/tareas/${t.id}`);

    // Sofía reads Acme's projects but is not a member of the restricted one.
    const mark = (await newest(equipo)).id;
    const hidden = await api(`/api/v1/projects/${RESTRICTED}/comments`, direccion, { body: { body: 'Revisen el presupuesto', mentions: [EQUIPO] }, company: ACME });
    expect(hidden.status).toBe(201);
    expect((await newest(equipo)).id).toBe(mark);

    const added = await api(`/api/v1/projects/${RESTRICTED}/members`, direccion, { method: 'POST', body: { userId: EQUIPO }, company: ACME });
    expect(added.status).toBe(200);
    expect(await newest(equipo)).toMatchObject({ kind: 'project_member', companyId: ACME, linkPath: `/proyectos/${RESTRICTED}` });
    await api(`/api/v1/projects/${RESTRICTED}/comments`, direccion, { body: { body: 'Ahora sí', mentions: [EQUIPO] }, company: ACME });
    expect(await newest(equipo)).toMatchObject({ kind: 'project_mention', body: 'Ahora sí', linkPath: `/proyectos/${RESTRICTED}` });
    await api(`/api/v1/projects/${RESTRICTED}/members/${EQUIPO}`, direccion, { method: 'DELETE', company: ACME });
  });

  it('lists newest first by status and company, in pages that neither skip nor repeat', async () => {
    const all = await list(direccion);
    const times = all.map((n) => n.createdAt);
    expect([...times].sort().reverse()).toEqual(times);
    const unread = await list(direccion, 'limit=100');
    expect(unread.length).toBeGreaterThan(0);
    expect(unread.every((n) => n.readAt === null && n.archivedAt === null)).toBe(true);
    expect(all.every((n) => n.archivedAt === null)).toBe(true);
    const archived = await list(direccion, 'status=archived');
    expect(archived.length).toBeGreaterThan(0);
    expect(archived.every((n) => n.archivedAt !== null)).toBe(true);
    expect((await list(direccion, `status=all&companyId=${TSLP}`)).every((n) => n.companyId === TSLP)).toBe(true);

    const seen: string[] = [];
    let cursor: string | null = null;
    do {
      const res = await api(`/api/v1/notifications?status=all&limit=2${cursor ? `&cursor=${cursor}` : ''}`, direccion);
      const page = await expectMatchesContract('get', '/api/v1/notifications', res);
      seen.push(...page.items.map((n: Notice) => n.id));
      cursor = page.nextCursor;
    } while (cursor);
    expect(seen).toEqual(all.map((n) => n.id));

    for (const query of ['status=nuevas', 'limit=0', 'cursor=%%%', 'companyId=acme']) {
      const res = await api(`/api/v1/notifications?${query}`, direccion);
      expect(res.status, query).toBe(400);
      expect((await res.json()).code).toBe('VALIDATION_ERROR');
    }
  });

  it('counts unread notices only of companies the person still belongs to', async () => {
    // The demo staff account keeps an unread notice of Tesela Producciones, which she left.
    const unread = await list(equipo, 'limit=100');
    expect(unread.some((n) => n.companyId === TSLP)).toBe(true);
    expect(await unreadCount(equipo)).toBe(unread.filter((n) => n.companyId !== TSLP).length);
  });

  it('reads, archives and deletes only the person own notices', async () => {
    const t = await task({ title: 'Llevar las bocinas', assigneeId: EQUIPO });
    const mine = (await list(equipo)).find((n) => n.linkPath === `/tareas/${t.id}`)!;
    const others = (await list(asistente, 'limit=100')).slice(0, 2).map((n) => n.id);
    const act = async (action: string, who: SessionAuth, ids: string[]) => {
      const res = await api(`/api/v1/notifications/${action}`, who, { body: { ids } });
      return (await expectMatchesContract('post', `/api/v1/notifications/${action}`, res)).updated;
    };
    expect(await act('read', equipo, [...others, mine.id])).toBe(1);
    expect((await list(asistente, 'limit=100')).map((n) => n.id)).toEqual(expect.arrayContaining(others));
    expect((await list(equipo)).find((n) => n.id === mine.id)!.readAt).not.toBeNull();
    expect(await act('unread', equipo, [mine.id])).toBe(1);
    expect((await list(equipo, 'limit=100')).map((n) => n.id)).toContain(mine.id);
    expect(await act('archive', equipo, [mine.id])).toBe(1);
    expect((await list(equipo, 'limit=100')).map((n) => n.id)).not.toContain(mine.id);
    expect((await list(equipo)).map((n) => n.id)).not.toContain(mine.id);
    expect((await list(equipo, 'status=archived')).map((n) => n.id)).toContain(mine.id);
    expect(await act('unarchive', equipo, [mine.id])).toBe(1);
    expect(await act('archive', equipo, others)).toBe(0);

    expect((await api(`/api/v1/notifications/${others[0]}`, equipo, { method: 'DELETE' })).status).toBe(404);
    expect((await list(asistente)).map((n) => n.id)).toContain(others[0]);
    expect((await api(`/api/v1/notifications/${mine.id}`, equipo, { method: 'DELETE' })).status).toBe(204);
    expect((await list(equipo)).map((n) => n.id)).not.toContain(mine.id);

    const bad: Record<string, unknown>[] = [{}, { ids: [] }, { ids: 'x' }, { ids: [1] }, { all: true }, { all: true, before: 'ayer' }, { all: 'yes' }];
    for (const body of bad) {
      const res = await api('/api/v1/notifications/read', equipo, { body });
      expect(res.status, JSON.stringify(body)).toBe(400);
      expect((await res.json()).code).toBe('VALIDATION_ERROR');
    }
    expect((await api('/api/v1/notifications/archive', equipo, { body: { all: true, before: new Date().toISOString() } })).status).toBe(400);
  });

  it('marks all read up to the moment given, leaving later ones unread', async () => {
    await task({ title: 'Antes de abrir', assigneeId: ASISTENTE }, TSLP);
    await sleep(20);
    const opened = new Date().toISOString();
    await sleep(20);
    const late = await task({ title: 'Llegó con la ventana abierta', assigneeId: ASISTENTE }, TSLP);
    const res = await api('/api/v1/notifications/read', asistente, { body: { all: true, before: opened } });
    expect((await expectMatchesContract('post', '/api/v1/notifications/read', res)).updated).toBeGreaterThan(0);
    const unread = await list(asistente, 'limit=100');
    expect(unread.map((n) => n.linkPath)).toEqual([`/tareas/${late.id}`]);
    expect(await unreadCount(asistente)).toBe(1);
  });

  it('keeps preferences by version, refuses kinds that cannot be muted, and drops muted kinds', async () => {
    const prefs = await preferences(equipo);
    expect(prefs).toMatchObject({ windowsEnabled: false, mutedKinds: [], version: 1 });
    const kinds = Object.fromEntries(prefs.kinds.map((k: { kind: string; mutable: boolean }) => [k.kind, k.mutable]));
    expect(kinds).toMatchObject({ task_assigned: true, task_mention: true, project_mention: true, project_member: true, approval_requested: false });

    for (const [muted, path] of [[['approval_requested'], 'mutedKinds.0'], [['task_mention', 'desconocido'], 'mutedKinds.1']] as const) {
      const res = await api('/api/v1/notifications/preferences', equipo, { method: 'PUT', body: { windowsEnabled: false, mutedKinds: muted, version: 1 } });
      expect(res.status).toBe(400);
      expect((await res.json()).issues.map((i: { path: string }) => i.path)).toContain(path);
    }

    const put = (version: number, mutedKinds: string[], windowsEnabled = false) =>
      api('/api/v1/notifications/preferences', equipo, { method: 'PUT', body: { windowsEnabled, mutedKinds, version } });
    const saved = await expectMatchesContract('put', '/api/v1/notifications/preferences', await put(1, ['task_mention', 'task_assigned', 'task_mention']));
    expect(saved).toMatchObject({ mutedKinds: ['task_assigned', 'task_mention'], version: 2 });
    const stale = await put(1, []);
    expect(stale.status).toBe(409);
    expect(await stale.json()).toMatchObject({ code: 'VERSION_CONFLICT', currentVersion: 2, current: { mutedKinds: ['task_assigned', 'task_mention'] } });

    const mark = (await newest(equipo)).id;
    await task({ title: 'Silenciada', assigneeId: EQUIPO });
    expect((await newest(equipo)).id).toBe(mark);
    await put(2, []);
    await task({ title: 'Ya llega', assigneeId: EQUIPO });
    expect((await newest(equipo)).title).toContain('Ya llega');
  });

  it('hands each notice to the desktop once, with only its generic title, and only when enabled', async () => {
    const claim = async () => {
      const res = await api('/api/v1/notifications/desktop/claim', direccion, { body: { limit: 10 } });
      return expectMatchesContract('post', '/api/v1/notifications/desktop/claim', res);
    };
    expect(await claim()).toEqual({ enabled: false, items: [] });
    const { version } = await preferences(direccion);
    await api('/api/v1/notifications/preferences', direccion, { method: 'PUT', body: { windowsEnabled: true, mutedKinds: [], version } });
    await task({ title: 'Dato privado del registro', assigneeId: DIRECCION }, TSLP, asistente);
    const first = await claim();
    expect(first.enabled).toBe(true);
    expect(first.items.length).toBeGreaterThan(0);
    for (const item of first.items) expect(Object.keys(item).sort()).toEqual(['id', 'kind', 'windowsTitle']);
    expect(JSON.stringify(first)).not.toContain('Dato privado');
    expect(first.items.map((i: { windowsTitle: string }) => i.windowsTitle)).toContain('Nueva tarea asignada');
    const again = await claim();
    expect(again.items.filter((i: { id: string }) => first.items.some((f: { id: string }) => f.id === i.id))).toEqual([]);
    expect((await api('/api/v1/notifications/desktop/claim', direccion, { body: { limit: 11 } })).status).toBe(400);
  });
});
