import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startServer, type RunningServer } from '../../e2e/support/server.ts';
import { apiOf, DEMO_ACCOUNTS, DEMO_IDS, login, type SessionAuth } from '../support/client.ts';
import { expectMatchesContract } from '../support/contract.ts';

const { tslp: TSLP, acme: ACME, cazl: CAZL, asistente: ASISTENTE, equipo: EQUIPO } = DEMO_IDS;
const BASE = '/api/v1/my-day/closures';

function mexicoToday(): string {
  return new Intl.DateTimeFormat('en-CA', { timeZone: 'America/Mexico_City' }).format(new Date());
}
function addDays(day: string, n: number): string {
  return new Date(Date.parse(`${day}T00:00:00Z`) + n * 86_400_000).toISOString().slice(0, 10);
}

describe('Daily closures', () => {
  let server: RunningServer;
  let direccion: SessionAuth;
  let asistente: SessionAuth;
  let equipo: SessionAuth;
  const today = mexicoToday();
  beforeAll(async () => {
    server = await startServer();
    direccion = await login(server.baseURL, DEMO_ACCOUNTS.direccion);
    asistente = await login(server.baseURL, DEMO_ACCOUNTS.asistente);
    equipo = await login(server.baseURL, DEMO_ACCOUNTS.equipo);
  });
  afterAll(() => server.stop());

  const api = apiOf(() => server.baseURL);
  const ok = async (res: Response, method: 'get' | 'post' | 'patch', path: string, status = 200) => {
    expect(res.status, await res.clone().text()).toBe(status);
    return expectMatchesContract(method, path, res);
  };
  const failure = async (res: Response, status: number, code: string) => {
    expect(res.status, await res.clone().text()).toBe(status);
    const body = await res.json();
    expect(body.code).toBe(code);
    return body;
  };
  const create = async (auth: SessionAuth, date: string, companyIds?: string[], company?: string) =>
    api(BASE, auth, { company, body: { date, ...(companyIds ? { companyIds } : {}) } });
  /** A number read from the database by an operator's tool, on either engine. */
  const countIn = (sql: string) => {
    const where = server.database.location;
    const out = process.env.TESELA_TEST_POSTGRES ? execFileSync('psql', [where, '-qAtc', sql]) : execFileSync('sqlite3', [where, sql]);
    return Number(String(out).trim());
  };
  const draftOf = async (company: string, date: string, auth = asistente) => {
    const res = await create(auth, date, undefined, company);
    return (await ok(res, 'post', BASE)).items[0];
  };

  it('creates only the missing drafts of the named companies, once per company and day', async () => {
    const day = addDays(today, -30);
    const [a, b] = await Promise.all([create(direccion, day, [TSLP, ACME, CAZL]), create(direccion, day, [TSLP, ACME, CAZL])]);
    const first = await ok(a, 'post', BASE);
    const second = await ok(b, 'post', BASE);
    expect(first.items.map((c: any) => c.status)).toEqual(['draft', 'draft', 'draft']);
    expect(first.items.map((c: any) => c.id).sort()).toEqual(second.items.map((c: any) => c.id).sort());
    expect(first.items[0].snapshot).toMatchObject({ snapshotVersion: 1, date: day, timezone: 'America/Mexico_City' });

    // An existing closure is left as it is.
    const saved = first.items.find((c: any) => c.companyId === TSLP);
    const patched = await ok(await api(`${BASE}/${saved.id}`, direccion, { method: 'PATCH', body: { version: saved.version, notes: 'Hola' } }), 'patch', `${BASE}/{id}`);
    const again = await ok(await create(direccion, day, [TSLP]), 'post', BASE);
    expect(again.items).toEqual([expect.objectContaining({ id: saved.id, version: patched.version, notes: 'Hola' })]);
  });

  it('refuses the whole request when one named company is not the caller’s to create in', async () => {
    const day = addDays(today, -31);
    await failure(await create(asistente, day, [TSLP, CAZL], TSLP), 403, 'COMPANY_FORBIDDEN');
    await failure(await create(equipo, day, [ACME, TSLP], ACME), 403, 'COMPANY_FORBIDDEN');
    const list = await ok(await api(`${BASE}?from=${day}&to=${day}`, direccion), 'get', BASE);
    expect(list.items).toEqual([]);
    for (const [body, path] of [
      [{ date: '2026-02-30' }, 'date'],
      [{ date: day, companyIds: [] }, 'companyIds'],
      [{ date: day, companyIds: ['../x'] }, 'companyIds'],
    ] as const) {
      const res = await api(BASE, direccion, { body });
      expect(res.status, JSON.stringify(body)).toBe(400);
      expect((await res.json()).issues.map((i: any) => i.path)).toContain(path);
    }
  });

  it('saves trimmed texts with the version, freezes them once sent, and tells a moved state before a stale version', async () => {
    const c = await draftOf(TSLP, addDays(today, -32));
    const path = `${BASE}/${c.id}`;
    const saved = await ok(await api(path, asistente, { method: 'PATCH', body: { version: c.version, notes: '  Todo en orden.  ', nextSteps: ' \n ' } }), 'patch', `${BASE}/{id}`);
    expect(saved).toMatchObject({ notes: 'Todo en orden.', nextSteps: null, version: c.version + 1 });

    const tooLong = await api(path, asistente, { method: 'PATCH', body: { version: saved.version, notes: `  ${'x'.repeat(4000)}  `, nextSteps: 'y'.repeat(4001) } });
    expect(tooLong.status).toBe(400);
    expect((await tooLong.json()).issues.map((i: any) => i.path)).toEqual(['nextSteps']);

    const stale = await failure(await api(path, asistente, { method: 'PATCH', body: { version: c.version, notes: 'Otra' } }), 409, 'VERSION_CONFLICT');
    expect(stale).toMatchObject({ currentVersion: saved.version, current: { id: c.id, notes: 'Todo en orden.' } });

    const refreshed = await ok(await api(`${path}/refresh`, asistente, { body: { version: saved.version } }), 'post', `${BASE}/{id}/refresh`);
    expect(refreshed).toMatchObject({ notes: 'Todo en orden.', version: saved.version + 1 });
    const sent = await ok(await api(`${path}/submit`, asistente, { body: { version: refreshed.version } }), 'post', `${BASE}/{id}/submit`);
    expect(sent).toMatchObject({ status: 'submitted', submittedBy: ASISTENTE, submittedByName: 'Julián Pérez Soto' });

    for (const [method, suffix, version] of [
      ['PATCH', '', sent.version],
      ['PATCH', '', refreshed.version], // the screen still on the draft
      ['POST', '/refresh', sent.version],
      ['POST', '/submit', refreshed.version],
    ] as const) {
      const body = { version, ...(method === 'PATCH' ? { notes: 'Cambio' } : {}) };
      await failure(await api(`${path}${suffix}`, asistente, { method, body }), 409, 'INVALID_TRANSITION');
    }
    expect((await ok(await api(path, asistente), 'get', `${BASE}/{id}`)).notes).toBe('Todo en orden.');
  });

  it('lets approvers review, and reopens for approvers or the sender holding update only', async () => {
    const c = await draftOf(ACME, addDays(today, -33), direccion);
    const path = `${BASE}/${c.id}`;
    await failure(await api(`${path}/review`, direccion, { body: { version: c.version } }), 409, 'INVALID_TRANSITION');
    const sent = await ok(await api(`${path}/submit`, direccion, { body: { version: c.version } }), 'post', `${BASE}/{id}/submit`);

    // The assistant holds my_day:update but did not send it, and cannot approve.
    await failure(await api(`${path}/reopen`, asistente, { body: { version: sent.version, reason: 'Falta algo' } }), 403, 'FORBIDDEN');
    await failure(await api(`${path}/review`, asistente, { body: { version: sent.version } }), 403, 'FORBIDDEN');
    for (const reason of [undefined, '   ', 'x'.repeat(501)]) {
      const res = await api(`${path}/reopen`, direccion, { body: { version: sent.version, reason } });
      expect(res.status, String(reason)).toBe(400);
      expect((await res.json()).issues[0].path).toBe('reason');
    }
    const reopened = await ok(await api(`${path}/reopen`, direccion, { body: { version: sent.version, reason: ' Falta el pago. ' } }), 'post', `${BASE}/{id}/reopen`);
    expect(reopened).toMatchObject({ status: 'draft', reopenedCount: 1, submittedBy: null });

    // Sent by the assistant now: the sender may reopen it.
    const mine = await ok(await api(`${path}/submit`, asistente, { body: { version: reopened.version } }), 'post', `${BASE}/{id}/submit`);
    const back = await ok(await api(`${path}/reopen`, asistente, { body: { version: mine.version, reason: 'Corrijo notas' } }), 'post', `${BASE}/{id}/reopen`);
    expect(back.reopenedCount).toBe(2);

    const again = await ok(await api(`${path}/submit`, asistente, { body: { version: back.version } }), 'post', `${BASE}/{id}/submit`);
    const longComment = await api(`${path}/review`, direccion, { body: { version: again.version, comment: 'x'.repeat(2001) } });
    expect(longComment.status).toBe(400);
    const reviewed = await ok(await api(`${path}/review`, direccion, { body: { version: again.version, comment: '  Visto. ' } }), 'post', `${BASE}/{id}/review`);
    expect(reviewed).toMatchObject({ status: 'reviewed', reviewComment: 'Visto.', reviewedByName: 'Mariana Ortega Ruiz' });
    await failure(await api(`${path}/reopen`, direccion, { body: { version: reviewed.version, reason: 'Tarde' } }), 409, 'INVALID_TRANSITION');
  });

  it('computes the snapshot from the company’s Mexico City day', async () => {
    const task = async (title: string) => {
      const res = await api('/api/v1/tasks', direccion, { company: ACME, key: randomUUID(), body: { title, assigneeId: EQUIPO, due: { date: addDays(today, -2) } } });
      expect(res.status, await res.clone().text()).toBe(201);
      return (await res.json()) as { id: string; version: number };
    };
    const done = await task('Entregar fotos del evento');
    const blocked = await task('Montar la carpa');
    await task('Pagar la renta');
    expect((await api(`/api/v1/tasks/${done.id}/complete`, direccion, { body: { version: done.version } })).status).toBe(200);
    expect((await api(`/api/v1/tasks/${blocked.id}/block`, direccion, { body: { version: blocked.version, reason: 'Falta el permiso' } })).status).toBe(200);

    const [closure] = (await ok(await create(direccion, today, [ACME]), 'post', BASE)).items;
    const s = closure.snapshot;
    expect(s).toMatchObject({ date: today, companyId: ACME, progress: { status: 'ok' }, blockers: { status: 'ok' } });
    expect(s.progress.completedTasks).toContainEqual(expect.objectContaining({ id: done.id, assigneeName: 'Sofía Ramírez Luna' }));
    expect(s.progress.createdTasksCount).toBeGreaterThanOrEqual(3);
    expect(s.blockers.tasks).toContainEqual({ id: blocked.id, title: 'Montar la carpa', blockedReason: 'Falta el permiso', assigneeName: 'Sofía Ramírez Luna' });
    expect(s.overdueCount).toBeGreaterThanOrEqual(2); // the blocked one and the late one are still open
    expect(s.progress.prioritiesOpen.map((p: any) => p.title)).toContain('Montaje de la boda Salinas-Ortiz');
    expect(s.pendingDecisions.proposedPriorities).toContainEqual(expect.objectContaining({ title: 'Inventario de mantelería', proposedByName: 'Julián Pérez Soto' }));

    // An earlier day of the same company has none of today's work.
    const [before] = (await ok(await create(direccion, addDays(today, -40), [ACME]), 'post', BASE)).items;
    expect(before.snapshot.progress.completedTasks.map((t: any) => t.id)).not.toContain(done.id);
    expect(before.snapshot.progress.createdTasksCount).toBe(0);
  });

  it('filters the stored snapshot for each reader, on reads and on the export', async () => {
    const c = await draftOf(ACME, addDays(today, -34));
    const path = `${BASE}/${c.id}`;
    const full = (await ok(await api(path, asistente), 'get', `${BASE}/{id}`)).snapshot;
    expect(full.payments).toEqual({ status: 'ok', records: [], totals: [] });
    expect(Array.isArray(full.pendingDecisions.approvals)).toBe(true);

    const staff = (await ok(await api(path, equipo, { company: ACME }), 'get', `${BASE}/{id}`)).snapshot;
    expect(staff.payments).toEqual({ status: 'not_permitted' });
    expect(staff.pendingDecisions.approvals).toEqual({ status: 'not_permitted' });
    expect(Array.isArray(staff.pendingDecisions.proposedPriorities)).toBe(true);
    expect(staff.progress.status).toBe('ok');

    await failure(await api(`${path}/export`, equipo, { company: ACME }), 403, 'FORBIDDEN');
    // A company the reader is not in: the closure does not exist for them.
    expect((await api(`${BASE}/${(await draftOf(TSLP, addDays(today, -34))).id}`, equipo)).status).toBe(404);

    const file = await api(`${path}/export`, asistente);
    expect(file.status).toBe(200);
    expect(file.headers.get('content-type')).toContain('text/markdown');
    expect(file.headers.get('content-disposition')).toBe(`attachment; filename="cierre-ACME-${addDays(today, -34)}.md"`);
    const text = await file.text();
    // Only the export that answered is in the audit log.
    expect(countIn(`SELECT COUNT(*) FROM audit_log WHERE action = 'my_day.closure.export' AND subject_id = '${c.id}'`)).toBe(1);
    expect(text).toContain('## Cobros registrados\n\nSin cobros registrados este día.');
    expect(text).toContain('## Notas para Dirección\n\nSin notas.');
  });

  it('lists the last 14 days by default, sent first, per reader, and refuses bad filters', async () => {
    const list = await ok(await api(BASE, direccion), 'get', BASE);
    const dates = list.items.map((c: any) => c.date);
    expect(dates.every((d: string) => d >= addDays(today, -13) && d <= today)).toBe(true);
    const firstOther = list.items.findIndex((c: any) => c.status !== 'submitted');
    expect(list.items.slice(firstOther).some((c: any) => c.status === 'submitted')).toBe(false);
    expect(list.items.filter((c: any) => c.status === 'submitted').length).toBeGreaterThan(0);
    const rest = list.items.slice(firstOther).map((c: any) => c.date);
    expect(rest).toEqual([...rest].sort().reverse());
    expect(new Set(list.items.map((c: any) => c.companyId))).toEqual(new Set([TSLP, ACME]));

    const staff = await ok(await api(BASE, equipo, { company: ACME }), 'get', BASE);
    expect(new Set(staff.items.map((c: any) => c.companyId))).toEqual(new Set([ACME]));
    expect(staff.items.every((c: any) => c.counts.payments === 0)).toBe(true);

    const drafts = await ok(await api(`${BASE}?status=draft&from=${addDays(today, -13)}&to=${today}`, direccion, { company: TSLP }), 'get', BASE);
    expect(drafts.items.length).toBeGreaterThan(0);
    expect(drafts.items.every((c: any) => c.status === 'draft' && c.companyId === TSLP)).toBe(true);

    for (const [query, path] of [
      ['from=2026-02-30', 'from'],
      ['to=hoy', 'to'],
      ['status=open', 'status'],
      [`from=${today}&to=${addDays(today, -1)}`, 'from'],
      [`from=2020-01-01&to=${today}`, 'from'],
    ]) {
      const res = await api(`${BASE}?${query}`, direccion);
      expect(res.status, query).toBe(400);
      expect((await res.json()).issues[0].path, query).toBe(path);
    }
  });

  it('shows each company’s closure status on My Day', async () => {
    const yesterday = addDays(today, -1);
    const res = await api(`/api/v1/my-day?date=${yesterday}`, direccion);
    const day = await ok(res, 'get', '/api/v1/my-day');
    expect(day.sections.closures.status).toBe('ok');
    const byCompany = Object.fromEntries(day.sections.closures.items.map((e: any) => [e.companyId, e]));
    expect(byCompany[ACME]).toMatchObject({ status: 'missing', canCreate: true, closureId: null });
    expect(byCompany[TSLP]).toMatchObject({ status: 'reviewed', canCreate: false });
    expect(day.sections.closures.items.map((e: any) => e.companyId)).toEqual(day.companies.map((c: any) => c.id));

    const staff = await ok(await api(`/api/v1/my-day?date=${yesterday}`, equipo, { company: ACME }), 'get', '/api/v1/my-day');
    expect(staff.sections.closures.items).toEqual([{ companyId: ACME, status: 'missing', closureId: null, canCreate: true }]);
  });
});
