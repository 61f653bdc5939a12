import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startServer, type RunningServer } from '../../e2e/support/server.ts';
import { apiOf, DEMO_ACCOUNTS, DEMO_IDS, login, type SessionAuth } from '../support/client.ts';
import { expectMatchesContract } from '../support/contract.ts';

const { tslp: TSLP, acme: ACME } = DEMO_IDS;

interface Item {
  entityType: string;
  id: string;
  title: string;
  subtitle?: string | null;
  companyId: string | null;
  snippet: { text: string; match: boolean }[];
  linkPath: string;
}
interface Group {
  key: string;
  label: string;
  items: Item[];
  hasMore: boolean;
}

describe('search', () => {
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

  async function search(who: SessionAuth, params: Record<string, string>, company?: string): Promise<Group[]> {
    const res = await api(`/api/v1/search?${new URLSearchParams(params)}`, who, { company });
    expect(res.status, await res.clone().text()).toBe(200);
    return (await expectMatchesContract('get', '/api/v1/search', res)).groups;
  }
  const ids = (groups: Group[], key: string) => groups.find((g) => g.key === key)?.items.map((i) => i.id) ?? [];
  async function task(title: string, company = TSLP, description = '') {
    const res = await api('/api/v1/tasks', direccion, { body: { title, description }, company, key: randomUUID() });
    expect(res.status).toBe(201);
    return res.json();
  }
  async function project(name: string, company: string, confidentiality = 'normal') {
    const res = await api('/api/v1/projects', direccion, { body: { name, confidentiality }, company, key: randomUUID() });
    expect(res.status).toBe(201);
    return res.json();
  }

  it('finds the demo records the server indexed from its tables at start', async () => {
    const groups = await search(equipo, { q: 'mobiliario camion' }, ACME);
    const found = groups.find((g) => g.key === 'tasks')!.items.find((i) => i.title === 'Montaje de la boda Salinas-Ortiz');
    expect(found).toBeTruthy();
    expect(found!.snippet.filter((p) => p.match).map((p) => p.text)).toEqual(expect.arrayContaining(['camión', 'mobiliario']));
  });

  it('takes every word as a required prefix, accents and case aside, with the match cut from the original text', async () => {
    const t = await task('Camión de Producción 2027', TSLP, 'Presupuesto del transporte de equipo');
    const cases: [string, boolean][] = [['camion', true], ['CAMIÓN', true], ['presu camion', true], ['prod 2027', true], ['camion zzzq', false], ['amion', false]];
    for (const [q, found] of cases) expect(ids(await search(direccion, { q }, TSLP), 'tasks').includes(t.id), q).toBe(found);

    const [group] = await search(direccion, { q: 'presu camion', modules: 'tasks' }, TSLP);
    expect(group).toMatchObject({ key: 'tasks', label: 'Tareas' });
    const item = group.items.find((i) => i.id === t.id)!;
    expect(item).toMatchObject({ entityType: 'task', title: 'Camión de Producción 2027', companyId: TSLP, linkPath: `/tareas/${t.id}` });
    expect(item.snippet.map((p) => p.text).join('')).toBe('Presupuesto del transporte de equipo');
    expect(item.snippet.filter((p) => p.match).map((p) => p.text)).toEqual(['Presupuesto']);
    const byTitle = (await search(direccion, { q: 'camion', modules: 'tasks' }, TSLP))[0].items.find((i) => i.id === t.id)!;
    expect(byTitle.snippet).toContainEqual({ text: 'Camión', match: true });
  });

  it('treats quotes, operators and wildcards as plain text, and markup as text', async () => {
    const t = await task('<b>x</b> Etiqueta "NEAR" OR 100% a_b');
    for (const q of ['"etiqueta', 'etiqueta OR', 'NEAR(etiqueta', 'etiq*', '100%', 'a_b', '<b>x</b>']) {
      expect(ids(await search(direccion, { q }, TSLP), 'tasks'), q).toContain(t.id);
    }
    // As operators these would widen the search; as plain words they are required like any other.
    for (const q of ['etiqueta OR zzzq', 'etiqueta NEAR zzzq', 'zzzq*', '% _']) expect(ids(await search(direccion, { q }, TSLP), 'tasks'), q).toEqual([]);
    const [group] = await search(direccion, { q: '<b>x</b>', modules: 'tasks' }, TSLP);
    expect(group.items.find((i) => i.id === t.id)!.title).toBe('<b>x</b> Etiqueta "NEAR" OR 100% a_b');
  });

  it('refuses a short or long text, unknown modules and a bad limit', async () => {
    const bad: [Record<string, string>, string][] = [
      [{ q: 'a' }, 'q'],
      [{ q: '  a  ' }, 'q'],
      [{}, 'q'],
      [{ q: 'x'.repeat(101) }, 'q'],
      [{ q: 'camion', modules: 'tasks,clientes' }, 'modules'],
      [{ q: 'camion', limit: '21' }, 'limit'],
      [{ q: 'camion', limit: '0' }, 'limit'],
    ];
    for (const [params, path] of bad) {
      const res = await api(`/api/v1/search?${new URLSearchParams(params)}`, direccion, { company: TSLP });
      expect(res.status, JSON.stringify(params)).toBe(400);
      const err = await res.json();
      expect(err.code).toBe('VALIDATION_ERROR');
      expect(err.issues.map((i: { path: string }) => i.path)).toContain(path);
    }
    expect((await api(`/api/v1/search?q=${encodeURIComponent('  ab  ')}`, direccion, { company: TSLP })).status).toBe(200);
    expect((await api(`/api/v1/search?q=${'x'.repeat(100)}`, direccion, { company: TSLP })).status).toBe(200);
  });

  it('shows only the companies, modules and records the person may see', async () => {
    const tslp = await task('Marimba de la gala', TSLP);
    const acme = await task('Marimba del salón', ACME);
    const secret = await project('Marimba confidencial', ACME, 'restricted');
    const open = await project('Marimba abierta', ACME);

    // Without a company, every company of the person, each item naming its own.
    const all = await search(direccion, { q: 'marimba' });
    expect(ids(all, 'tasks')).toEqual(expect.arrayContaining([tslp.id, acme.id]));
    expect(all.find((g) => g.key === 'tasks')!.items.find((i) => i.id === tslp.id)!.companyId).toBe(TSLP);
    expect(ids(all, 'projects')).toEqual(expect.arrayContaining([secret.id, open.id]));
    expect(all.map((g) => g.key)).toEqual(['projects', 'tasks']);
    expect(all.find((g) => g.key === 'projects')!.label).toBe('Proyectos');

    // The staff account belongs to Acme only and is not a member of the restricted project.
    const staff = await search(equipo, { q: 'marimba' });
    expect(ids(staff, 'tasks')).toEqual([acme.id]);
    expect(ids(staff, 'projects')).toEqual([open.id]);
    const refused = await api('/api/v1/search?q=marimba', equipo, { company: TSLP });
    expect(refused.status).toBe(403);

    // The scope narrows to X-Company-Id; the trash hides until restored.
    expect(ids(await search(direccion, { q: 'marimba' }, TSLP), 'tasks')).toEqual([tslp.id]);
    await api(`/api/v1/tasks/${tslp.id}?version=${tslp.version}`, direccion, { method: 'DELETE', company: TSLP });
    expect(ids(await search(direccion, { q: 'marimba' }, TSLP), 'tasks')).toEqual([]);
  });

  it('cuts each group to the limit and says that more follow', async () => {
    for (const n of [1, 2, 3]) await task(`Lote Qwertz ${n}`);
    const [cut] = await search(direccion, { q: 'qwertz', limit: '2' }, TSLP);
    expect(cut.items).toHaveLength(2);
    expect(cut.hasMore).toBe(true);
    const [whole] = await search(direccion, { q: 'qwertz', limit: '3' }, TSLP);
    expect(whole.hasMore).toBe(false);
    expect(await search(direccion, { q: 'qwertz', modules: 'projects' }, TSLP)).toEqual([]);
  });

  it('answers SEARCH_TIMEOUT when the search outlasts its budget', async () => {
    const slow = await startServer([], 0, { TESELA_SEARCH_BUDGET_MS: '0' });
    try {
      const who = await login(slow.baseURL, DEMO_ACCOUNTS.equipo);
      const res = await apiOf(() => slow.baseURL)('/api/v1/search?q=boda', who, { company: ACME });
      expect(res.status).toBe(504);
      expect(await res.json()).toMatchObject({ code: 'SEARCH_TIMEOUT', message: 'La búsqueda tardó demasiado. Intenta con palabras más específicas.' });
    } finally {
      await slow.stop();
    }
  });
});
