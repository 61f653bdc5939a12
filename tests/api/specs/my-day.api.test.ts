import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startServer, type RunningServer } from '../../e2e/support/server.ts';
import { apiOf, call, DEMO_ACCOUNTS, DEMO_IDS, login, totp, type SessionAuth } from '../support/client.ts';
import { expectMatchesContract } from '../support/contract.ts';

const { tslp: TSLP, acme: ACME, direccion: DIRECCION, asistente: ASISTENTE, equipo: EQUIPO } = DEMO_IDS;

function mexicoToday(): string {
  return new Intl.DateTimeFormat('en-CA', { timeZone: 'America/Mexico_City' }).format(new Date());
}
function addDays(day: string, n: number): string {
  return new Date(Date.parse(`${day}T00:00:00Z`) + n * 86_400_000).toISOString().slice(0, 10);
}

describe('My Day', () => {
  let server: RunningServer;
  let baseURL: string;
  let direccion: SessionAuth;
  let asistente: SessionAuth;
  let equipo: SessionAuth;
  const today = mexicoToday();
  beforeAll(async () => {
    server = await startServer();
    baseURL = server.baseURL;
    direccion = await login(baseURL, DEMO_ACCOUNTS.direccion);
    asistente = await login(baseURL, DEMO_ACCOUNTS.asistente, { totpCode: totp() });
    equipo = await login(baseURL, DEMO_ACCOUNTS.equipo);
  });
  afterAll(() => server.stop());

  const api = apiOf(() => baseURL);
  const day = async (auth: SessionAuth, company?: string, query = '') => {
    const res = await api(`/api/v1/my-day${query}`, auth, { company });
    expect(res.status, await res.clone().text()).toBe(200);
    return expectMatchesContract('get', '/api/v1/my-day', res);
  };

  it('assembles the day section by section, hiding what the person may not use', async () => {
    const corporate = await day(direccion);
    expect(corporate).toMatchObject({ date: today, timezone: 'America/Mexico_City', isToday: true, scope: { kind: 'corporate', companyId: null } });
    expect(corporate.companies.map((c: any) => c.code).sort()).toEqual(['ACME', 'CAZL', 'TSLP']);
    expect(corporate.sections.overdue.status).toBe('ok');
    expect(corporate.sections.overdue.items.every((t: any) => t.daysOverdue >= 0)).toBe(true);
    // The agenda section comes from the agenda: the person's events of the day, counted.
    expect(corporate.sections.agenda.status).toBe('ok');
    expect(corporate.counts.agenda).toBe(corporate.sections.agenda.total);
    expect(corporate.sections.approvalsInbox.status).toBe('ok');
    expect(corporate.sections.priorities).toMatchObject({ status: 'ok', canManage: true });
    expect(corporate.counts.overdue).toBe(corporate.sections.overdue.total);

    const staff = await day(equipo, ACME);
    expect(staff.scope).toEqual({ kind: 'company', companyId: ACME });
    for (const name of ['approvalsInbox', 'myApprovalRequests', 'finance', 'channelItems']) expect(staff.sections[name].status, name).toBe('not_permitted');
    const assistant = await day(asistente, TSLP);
    expect(assistant.sections.approvalsInbox.status).toBe('not_permitted'); // the assistant view
    expect(assistant.sections.myApprovalRequests.status).toBe('ok');

    const noScope = await api('/api/v1/my-day', asistente);
    expect([400, 403]).toContain(noScope.status);

    for (const bad of ['2026-02-30', '2026-13-01', '2026-2-01', 'hoy', '2026-02-29']) {
      const res = await api(`/api/v1/my-day?date=${bad}`, direccion, { company: TSLP });
      expect(res.status, bad).toBe(400);
      expect((await expectMatchesContract('get', '/api/v1/my-day', res)).issues).toEqual([{ path: 'date', message: 'La fecha no es válida.' }]);
    }
    const leap = await day(direccion, TSLP, '?date=2028-02-29');
    expect(leap).toMatchObject({ date: '2028-02-29', isToday: false });
  });

  it('lists overdue and due tasks by the Mexico City date, and only the person’s with mine=true', async () => {
    const make = async (title: string, due: string, assigneeId: string) => {
      const res = await call(baseURL, '/api/v1/tasks', {
        auth: direccion,
        body: { title, assigneeId, due: { date: due } },
        headers: { 'X-Company-Id': ACME, 'Idempotency-Key': randomUUID() },
      });
      return (await res.json()).id as string;
    };
    const late = await make('Atrasada de tres días', addDays(today, -3), EQUIPO);
    const dueNow = await make('Vence hoy, de Julián', today, ASISTENTE);
    const all = await day(equipo, ACME);
    const overdue = all.sections.overdue.items.find((t: any) => t.id === late);
    expect(overdue).toMatchObject({ daysOverdue: 3, assigneeName: 'Sofía Ramírez Luna', companyId: ACME });
    expect(all.sections.dueToday.items.map((t: any) => t.id)).toContain(dueNow);
    const mine = await day(equipo, ACME, '?mine=true');
    expect(mine.sections.dueToday.items.map((t: any) => t.id)).not.toContain(dueNow);
    expect(mine.sections.overdue.items.every((t: any) => t.assigneeName === 'Sofía Ramírez Luna')).toBe(true);
    expect(mine.sections.myTasks.items.map((t: any) => t.id)).toContain(late);

    const tomorrow = await day(equipo, ACME, `?date=${addDays(today, 1)}`);
    expect(tomorrow.isToday).toBe(false);
    expect(tomorrow.sections.overdue.items.map((t: any) => t.id)).toContain(dueNow);
  });

  it('makes a priority for someone else a proposal unless the author administers My Day there', async () => {
    // The body cannot choose: status is decided from the caller's permissions.
    const proposal = await api('/api/v1/my-day/priorities', asistente, {
      company: TSLP,
      body: { date: today, title: 'Firmar contrato de bodega', note: '  ', ownerUserId: DIRECCION, status: 'active' },
    });
    expect(proposal.status).toBe(201);
    const proposed = await expectMatchesContract('post', '/api/v1/my-day/priorities', proposal);
    expect(proposed).toMatchObject({ status: 'proposed', ownerUserId: DIRECCION, proposedBy: ASISTENTE, proposedByName: 'Julián Pérez Soto', note: null });
    expect(proposed.allowedActions).toEqual(['edit', 'drop']);

    const direct = await api('/api/v1/my-day/priorities', direccion, { company: TSLP, body: { date: today, title: 'Preparar la junta', ownerUserId: ASISTENTE } });
    expect(await direct.json()).toMatchObject({ status: 'active', ownerUserId: ASISTENTE, proposedBy: DIRECCION });

    const noAccess = await api('/api/v1/my-day/priorities', direccion, { company: TSLP, body: { date: today, title: 'x', ownerUserId: EQUIPO } });
    expect(noAccess.status).toBe(422);
    expect((await noAccess.json()).code).toBe('OWNER_INVALID');

    const blank = await api(`/api/v1/my-day/priorities/${proposed.id}/decline`, direccion, { body: { version: proposed.version, reason: ' ' } });
    expect(blank.status).toBe(400);
    const declined = await api(`/api/v1/my-day/priorities/${proposed.id}/decline`, direccion, { body: { version: proposed.version, reason: '  Ya está firmado.  ' } });
    expect(await expectMatchesContract('post', '/api/v1/my-day/priorities/{id}/decline', declined)).toMatchObject({ status: 'declined', decisionReason: 'Ya está firmado.' });

    const seenByProposer = (await day(asistente, TSLP)).sections.priorities.items.find((p: any) => p.id === proposed.id);
    expect(seenByProposer).toMatchObject({ status: 'declined', decisionReason: 'Ya está firmado.', ownerName: 'Mariana Ortega Ruiz' });
    const seenByOwner = (await day(direccion, TSLP)).sections.priorities.items.map((p: any) => p.id);
    expect(seenByOwner).not.toContain(proposed.id);

    const again = await api(`/api/v1/my-day/priorities/${proposed.id}/accept`, direccion, { body: { version: proposed.version + 1 } });
    expect(again.status).toBe(409);
    expect(await again.json()).toMatchObject({ code: 'INVALID_TRANSITION', message: 'Esta prioridad ya cambió de estado.' });
  });

  it('completes, reopens, drops and edits with versions', async () => {
    const created = await (await api('/api/v1/my-day/priorities', equipo, { company: ACME, body: { date: today, title: 'Llamar al florista' } })).json();
    const done = await (await api(`/api/v1/my-day/priorities/${created.id}/complete`, equipo, { body: { version: created.version } })).json();
    expect(done).toMatchObject({ status: 'done', allowedActions: ['reopen'] });
    const twice = await api(`/api/v1/my-day/priorities/${created.id}/complete`, equipo, { body: { version: done.version } });
    expect((await twice.json()).code).toBe('INVALID_TRANSITION');
    const reopened = await (await api(`/api/v1/my-day/priorities/${created.id}/reopen`, equipo, { body: { version: done.version } })).json();
    expect(reopened.status).toBe('active');
    const stale = await api(`/api/v1/my-day/priorities/${created.id}`, equipo, { method: 'PATCH', body: { title: 'Mío', note: null, version: created.version } });
    expect(stale.status).toBe(409);
    expect(await expectMatchesContract('patch', '/api/v1/my-day/priorities/{id}', stale)).toMatchObject({ code: 'VERSION_CONFLICT', current: { title: 'Llamar al florista' } });
    const edited = await (await api(`/api/v1/my-day/priorities/${created.id}`, equipo, { method: 'PATCH', body: { title: 'Llamar a la florería', note: 'Rosas', version: reopened.version } })).json();
    expect(edited).toMatchObject({ title: 'Llamar a la florería', note: 'Rosas' });
    const dropped = await (await api(`/api/v1/my-day/priorities/${created.id}/drop`, equipo, { body: { version: edited.version } })).json();
    expect(dropped.status).toBe('dropped');
    expect((await day(equipo, ACME)).sections.priorities.items.map((p: any) => p.id)).not.toContain(created.id);
    const elsewhere = await api(`/api/v1/my-day/priorities/${created.id}/reopen`, direccion, { body: { version: dropped.version }, company: TSLP });
    expect(elsewhere.status).toBe(404);
  });

  it('stores a new order only over the list the person saw', async () => {
    const section = async () => (await day(equipo, ACME)).sections.priorities.items.filter((p: any) => p.ownerUserId === EQUIPO);
    const before = await section();
    const list = before.filter((p: any) => p.status !== 'proposed');
    const proposals = before.filter((p: any) => p.status === 'proposed');
    expect(list.length).toBeGreaterThanOrEqual(2);
    expect(proposals.length).toBeGreaterThanOrEqual(1);
    // The second moves up; the proposals go at the end.
    const items = [list[1], list[0], ...list.slice(2), ...proposals].map((p: any) => ({ id: p.id, version: p.version }));
    const ordered = await api('/api/v1/my-day/priorities/order', equipo, { method: 'PUT', body: { date: today, items }, company: ACME });
    expect(ordered.status).toBe(200);
    const result = await expectMatchesContract('put', '/api/v1/my-day/priorities/order', ordered);
    expect(result.items.map((p: any) => p.id)).toEqual(items.map((i) => i.id));
    expect((await section()).map((p: any) => p.id)).toEqual(items.map((i) => i.id));

    const cases: [string, typeof items][] = [
      ['old versions', items],
      ['an entry missing', result.items.slice(1).map((p: any) => ({ id: p.id, version: p.version }))],
      ['a foreign entry', [...result.items.map((p: any) => ({ id: p.id, version: p.version })), { id: '90000000-0000-4000-8000-000000000001', version: 1 }]],
    ];
    for (const [name, sent] of cases) {
      const res = await api('/api/v1/my-day/priorities/order', equipo, { method: 'PUT', body: { date: today, items: sent }, company: ACME });
      expect(res.status, name).toBe(409);
      expect(await res.json(), name).toMatchObject({ code: 'ORDER_STALE', message: 'La lista cambió mientras la ordenabas.' });
    }
  });

  it('carries yesterday’s open priorities once, within the limit of 20 open per day', async () => {
    const body = { fromDate: addDays(today, -1), toDate: today };
    const first = await api('/api/v1/my-day/priorities/carry-over', direccion, { body, company: TSLP });
    const answer = await expectMatchesContract('post', '/api/v1/my-day/priorities/carry-over', first);
    expect(answer).toEqual({ created: 1, limitReached: false }); // one of the two was brought already
    const second = await (await api('/api/v1/my-day/priorities/carry-over', direccion, { body, company: TSLP })).json();
    expect(second).toEqual({ created: 0, limitReached: false });
    const carried = (await day(direccion, TSLP)).sections.priorities.items.filter((p: any) => p.carriedFromId);
    expect(carried.map((p: any) => p.title).sort()).toEqual(['Cerrar el escenario del festival', 'Hablar con el abogado sobre la bodega']);

    const wrongDays = await api('/api/v1/my-day/priorities/carry-over', direccion, { body: { fromDate: today, toDate: today }, company: TSLP });
    expect(wrongDays.status).toBe(400);

    const from = addDays(today, 10);
    const to = addDays(today, 11);
    const add = (date: string, title: string) => api('/api/v1/my-day/priorities', equipo, { company: ACME, body: { date, title } });
    expect((await add(from, 'Pendiente para mañana')).status).toBe(201);
    for (let i = 1; i <= 20; i++) expect((await add(to, `Prioridad ${i}`)).status).toBe(201);
    const full = await add(to, 'Una más');
    expect(full.status).toBe(422);
    expect((await full.json()).code).toBe('PRIORITY_LIMIT_REACHED');
    const limited = await (await api('/api/v1/my-day/priorities/carry-over', equipo, { body: { fromDate: from, toDate: to }, company: ACME })).json();
    expect(limited).toEqual({ created: 0, limitReached: true });
  });

  it('lists the people who have My Day in each company', async () => {
    const res = await api('/api/v1/my-day/people', direccion);
    const people = await expectMatchesContract('get', '/api/v1/my-day/people', res);
    const acme = people.items.find((c: any) => c.companyId === ACME);
    expect(acme.people.map((p: any) => p.id).sort()).toEqual([DIRECCION, ASISTENTE, EQUIPO].sort());
    const scoped = await (await api('/api/v1/my-day/people', equipo, { company: ACME })).json();
    expect(scoped.items.map((c: any) => c.companyId)).toEqual([ACME]);
  });
});
