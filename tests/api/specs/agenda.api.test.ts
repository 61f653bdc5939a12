// The agenda against the real server: calendars and their names, delegations and what they allow,
// events read by range with the privacy projection, validation, versions through the trash,
// overlap warnings, attendance, idempotent creation, reminders fired by the scheduler, and My Day.
import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startServer, type RunningServer } from '../../e2e/support/server.ts';
import { apiOf, DEMO_ACCOUNTS, DEMO_IDS, login, sleep, type SessionAuth } from '../support/client.ts';
import { expectMatchesContract } from '../support/contract.ts';

const { tslp: TSLP, acme: ACME, direccion: DIRECCION, asistente: ASISTENTE, equipo: EQUIPO } = DEMO_IDS;
const BASE = '/api/v1/calendar';
const PRIVATE_EVENT = '60000000-0000-4000-8000-000000000006';
const TSLP_CALENDAR = '50000000-0000-4000-8000-000000000002';
const ACME_CALENDAR = '50000000-0000-4000-8000-000000000003';
const OFFICE = '50000000-0000-4000-8000-000000000001';

const meeting = (extra: Record<string, unknown> = {}) => ({
  calendarId: OFFICE,
  kind: 'meeting',
  title: 'Reunión de prueba',
  allDay: false,
  startsAt: '2030-03-11T10:00:00-06:00',
  endsAt: '2030-03-11T11:00:00-06:00',
  timezone: 'America/Mexico_City',
  responsibleUserId: DIRECCION,
  reminderOffsetsMinutes: [30],
  attendees: [],
  ...extra,
});

describe('agenda', () => {
  let server: RunningServer;
  let direccion: SessionAuth;
  let asistente: SessionAuth;
  let equipo: SessionAuth;
  beforeAll(async () => {
    server = await startServer([], 0, { TESELA_REMINDER_INTERVAL_SECONDS: '1' });
    direccion = await login(server.baseURL, DEMO_ACCOUNTS.direccion);
    asistente = await login(server.baseURL, DEMO_ACCOUNTS.asistente);
    equipo = await login(server.baseURL, DEMO_ACCOUNTS.equipo);
  });
  afterAll(async () => {
    await server?.stop();
  });

  const api = apiOf(() => server.baseURL);
  async function status(res: Response, expected: number) {
    expect(res.status, await res.clone().text()).toBe(expected);
    return res.status === 204 ? undefined : res.json();
  }
  async function create(body: Record<string, unknown>, auth = direccion, company = TSLP) {
    const res = await api(`${BASE}/events`, auth, { body, company, key: randomUUID() });
    expect(res.status, await res.clone().text()).toBe(201);
    return expectMatchesContract('post', `${BASE}/events`, res);
  }
  const get = async (id: string, auth = direccion, company = TSLP) =>
    expectMatchesContract('get', `${BASE}/events/{id}`, await api(`${BASE}/events/${id}`, auth, { company }));
  const range = (from: string, to: string, auth = direccion, company: string | undefined = TSLP) =>
    api(`${BASE}/events?from=${encodeURIComponent(from)}&to=${encodeURIComponent(to)}`, auth, { company });

  it('lists the calendars each person sees, with the access a delegation gives', async () => {
    const mine = await expectMatchesContract('get', `${BASE}/calendars`, await api(`${BASE}/calendars`, direccion, { company: TSLP }));
    const own = mine.items.find((c: any) => c.kind === 'personal');
    expect(own).toMatchObject({ ownerUserId: DIRECCION, access: { canWrite: true, canDelegate: true, viaDelegation: false } });
    expect(mine.items.map((c: any) => c.id)).toEqual(expect.arrayContaining([OFFICE, TSLP_CALENDAR]));
    expect(mine.items.map((c: any) => c.id)).not.toContain(ACME_CALENDAR);

    const theirs = (await status(await api(`${BASE}/calendars`, asistente, { company: TSLP }), 200)).items;
    const delegated = theirs.find((c: any) => c.id === own.id);
    expect(delegated.access).toMatchObject({ viaDelegation: true, canWrite: true, canSeePrivate: false, canDelegate: false });
    // Someone without a delegation does not see another person's personal calendar.
    const staff = (await status(await api(`${BASE}/calendars`, equipo, { company: ACME }), 200)).items;
    expect(staff.map((c: any) => c.id)).not.toContain(own.id);
  });

  it('refuses a taken calendar name and keeps company calendars to their company', async () => {
    const body = { kind: 'company', name: 'Giras 2030', color: '#123abc', companyId: TSLP };
    const made = await expectMatchesContract('post', `${BASE}/calendars`, await api(`${BASE}/calendars`, direccion, { body, company: TSLP }));
    for (const name of ['Giras 2030', 'giras 2030', 'Oficina']) {
      const again = await status(await api(`${BASE}/calendars`, direccion, { body: { ...body, name }, company: TSLP }), 409);
      expect(again).toMatchObject({ code: 'DUPLICATE', message: 'Ya existe un calendario con ese nombre.' });
    }
    const wrong = await status(await api(`${BASE}/events`, direccion, { body: meeting({ calendarId: made.id }), company: ACME }), 400);
    expect(wrong.issues.map((i: any) => i.path)).toContain('calendarId');
    // Staff without calendar:admin make no calendars.
    await status(await api(`${BASE}/calendars`, equipo, { body: { ...body, name: 'Otra', companyId: ACME }, company: ACME }), 403);
  });

  it('validates ranges and ids with a 4xx and a code, never a 500', async () => {
    const cases: Array<[string, string, string]> = [
      ['2030-03-01T00:00:00-06:00', '2030-03-01T00:00:00-06:00', 'to'],
      ['2030-03-10T00:00:00-06:00', '2030-03-01T00:00:00-06:00', 'to'],
      ['2030-01-01T00:00:00-06:00', '2030-03-05T00:00:00-06:00', 'to'],
      ['mañana', '2030-03-05T00:00:00-06:00', 'from'],
      ['2030-02-30T00:00:00-06:00', '2030-03-05T00:00:00-06:00', 'from'],
    ];
    for (const [from, to, path] of cases) {
      const body = await status(await range(from, to), 400);
      expect(body.code).toBe('VALIDATION_ERROR');
      expect(body.issues.map((i: any) => i.path)).toContain(path);
    }
    await status(await api(`${BASE}/events?to=2030-03-05T00:00:00Z`, direccion, { company: TSLP }), 400);
    await status(await range('2030-01-01T00:00:00-06:00', '2030-03-04T00:00:00-06:00'), 200);
    for (const path of [`${BASE}/events/no-es-un-id`, `${BASE}/events/${randomUUID()}`])
      expect((await status(await api(path, direccion, { company: TSLP }), 404)).code).toBe('NOT_FOUND');
  });

  it('rejects each malformed field of an event with an issue on its path', async () => {
    const cases: Array<[Record<string, unknown>, string]> = [
      [{ endsAt: '2030-03-11T09:00:00-06:00' }, 'endsAt'],
      [{ endsAt: '2030-03-11T10:00:00-06:00' }, 'endsAt'],
      [{ title: '   ' }, 'title'],
      [{ title: 'x'.repeat(201) }, 'title'],
      [{ description: 'x'.repeat(5001) }, 'description'],
      [{ reminderOffsetsMinutes: [5] }, 'reminderOffsetsMinutes'],
      [{ reminderOffsetsMinutes: [10, 30, 60, 1440] }, 'reminderOffsetsMinutes'],
      [{ meetingUrl: 'javascript:alert(1)' }, 'meetingUrl'],
      [{ meetingUrl: 'ftp://archivos.example.com' }, 'meetingUrl'],
      [{ calendarId: 'x' }, 'calendarId'],
      [{ responsibleUserId: EQUIPO }, 'responsibleUserId'],
      [{ allDay: true, startDate: '2030-03-05', endDate: '2030-03-03' }, 'endDate'],
      [{ attendees: [{ name: '  ' }] }, 'attendees.0.name'],
    ];
    for (const [extra, path] of cases) {
      const body = await status(await api(`${BASE}/events`, direccion, { body: meeting(extra), company: TSLP }), 400);
      expect(body.issues.map((i: any) => i.path), JSON.stringify(extra)).toContain(path);
    }
    const fine = await create(meeting({ meetingUrl: 'https://meet.example.com/sala', description: 'x'.repeat(5000) }));
    expect(fine.meetingUrl).toBe('https://meet.example.com/sala');
  });

  it('keeps all-day events on the zone midnights and shows a night event on both days of My Day', async () => {
    const block = await create(meeting({ kind: 'block', allDay: true, startDate: '2030-03-03', endDate: '2030-03-05', startsAt: null, endsAt: null }));
    expect(block).toMatchObject({ startDate: '2030-03-03', endDate: '2030-03-05', startsAt: '2030-03-03T06:00:00.000Z', endsAt: '2030-03-06T06:00:00.000Z' });
    // Before 30 October 2022 the zone still kept daylight time.
    const old = await create(meeting({ startsAt: '2022-07-01T10:00:00-05:00', endsAt: '2022-07-01T11:00:00-05:00' }));
    expect(old.startsAt).toBe('2022-07-01T15:00:00.000Z');

    const night = await create(meeting({ title: 'Montaje de noche', startsAt: '2030-04-08T22:00:00-06:00', endsAt: '2030-04-09T02:00:00-06:00' }));
    for (const date of ['2030-04-08', '2030-04-09']) {
      const day = await expectMatchesContract('get', '/api/v1/my-day', await api(`/api/v1/my-day?date=${date}`, direccion, { company: TSLP }));
      expect(day.sections.agenda.status).toBe('ok');
      expect(day.sections.agenda.items.map((i: any) => i.id), date).toContain(night.id);
      expect(day.counts.agenda).toBe(day.sections.agenda.total);
    }
    const third = await status(await api('/api/v1/my-day?date=2030-04-10', direccion, { company: TSLP }), 200);
    expect(third.sections.agenda.items.map((i: any) => i.id)).not.toContain(night.id);
  });

  it('hides a private event from a delegate until the delegation lets them see it', async () => {
    const event = await get(PRIVATE_EVENT);
    expect(event).toMatchObject({ detailsHidden: false, title: 'Consulta médica', privacy: 'private' });
    const hidden = await get(PRIVATE_EVENT, asistente);
    expect(hidden).toMatchObject({ detailsHidden: true, title: null, location: null, meetingUrl: null, attendees: [], permissions: { canEdit: false } });
    const listed = (await status(await range(event.startsAt, event.endsAt, asistente), 200)).items.find((e: any) => e.id === PRIVATE_EVENT);
    expect(listed).toMatchObject({ detailsHidden: true, title: null });
    const check = { responsibleUserId: DIRECCION, startsAt: event.startsAt, endsAt: event.endsAt, excludeEventId: null };
    const warnings = await expectMatchesContract('post', `${BASE}/events/conflicts`, await api(`${BASE}/events/conflicts`, asistente, { body: check, company: TSLP }));
    expect(warnings.items).toContainEqual(expect.objectContaining({ title: null, eventId: null }));
    expect(JSON.stringify(warnings)).not.toContain('Consulta');
    expect((await status(await api(`${BASE}/events/${PRIVATE_EVENT}/reminders`, asistente, { company: TSLP }), 200)).items).toEqual([]);

    const own = (await status(await api(`${BASE}/calendars`, direccion, { company: TSLP }), 200)).items.find((c: any) => c.kind === 'personal');
    const [delegation] = (await status(await api(`${BASE}/calendars/${own.id}/delegations`, direccion, { company: TSLP }), 200)).items;
    const patch = { canManage: true, canSeePrivate: true, version: delegation.version };
    await expectMatchesContract('patch', `${BASE}/delegations/{id}`, await api(`${BASE}/delegations/${delegation.id}`, direccion, { method: 'PATCH', body: patch, company: TSLP }));
    expect(await get(PRIVATE_EVENT, asistente)).toMatchObject({ detailsHidden: false, title: 'Consulta médica' });
    // The same version again is a conflict; only the owner changes it.
    expect((await status(await api(`${BASE}/delegations/${delegation.id}`, direccion, { method: 'PATCH', body: patch, company: TSLP }), 409)).code).toBe('VERSION_CONFLICT');
    await status(await api(`${BASE}/delegations/${delegation.id}`, asistente, { method: 'PATCH', body: { ...patch, version: 2 }, company: TSLP }), 403);
    await status(await api(`${BASE}/delegations/${delegation.id}`, direccion, { method: 'PATCH', body: { ...patch, canSeePrivate: false, version: 2 }, company: TSLP }), 200);
  });

  it('lists a project’s events, leaving out those whose details the reader may not see', async () => {
    const projects = await status(await api('/api/v1/projects?limit=1', direccion, { company: TSLP }), 200);
    const projectId = projects.items[0].id as string;
    const at = { startsAt: '2030-04-02T10:00:00-06:00', endsAt: '2030-04-02T11:00:00-06:00' };
    const linked = await create(meeting({ ...at, title: 'Junta del proyecto', calendarId: TSLP_CALENDAR, projectId }));
    await create(meeting({ ...at, title: 'Otra junta', calendarId: TSLP_CALENDAR }));
    const hidden = await create(meeting({ ...at, title: 'Privada del proyecto', privacy: 'private', projectId }));
    const of = async (auth: SessionAuth) =>
      (await status(await api(`${BASE}/events?from=2030-04-01T00:00:00-06:00&to=2030-04-03T00:00:00-06:00&projectId=${projectId}`, auth, { company: TSLP }), 200))
        .items.map((e: any) => e.id);
    expect((await of(direccion)).sort()).toEqual([linked.id, hidden.id].sort());
    expect(await of(asistente)).toEqual([linked.id]);
    const bad = await status(await api(`${BASE}/events?from=2030-04-01T00:00:00-06:00&to=2030-04-03T00:00:00-06:00&projectId=x`, direccion, { company: TSLP }), 400);
    expect(bad.issues[0].path).toBe('projectId');
  });

  it('registers a delegate’s event on the owner’s behalf, and refuses it without a delegation', async () => {
    const own = (await status(await api(`${BASE}/calendars`, direccion, { company: TSLP }), 200)).items.find((c: any) => c.kind === 'personal');
    const made = await create(meeting({ calendarId: own.id, title: 'Comida con patrocinador' }), asistente);
    expect(made).toMatchObject({ organizerUserId: ASISTENTE, onBehalfOfUserId: DIRECCION, onBehalfOfName: 'Mariana Ortega Ruiz', permissions: { canEdit: true } });
    // Marking it private needs the right to see the owner's private events.
    const priv = await status(await api(`${BASE}/events`, asistente, { body: meeting({ calendarId: own.id, privacy: 'private' }), company: TSLP }), 400);
    expect(priv.issues.map((i: any) => i.path)).toContain('privacy');
    // Direction holds no delegation of the assistant's agenda.
    const theirs = (await status(await api(`${BASE}/calendars`, asistente, { company: TSLP }), 200)).items.find((c: any) => c.ownerUserId === ASISTENTE);
    const refused = await status(await api(`${BASE}/events`, direccion, { body: meeting({ calendarId: theirs.id }), company: TSLP }), 400);
    expect(refused.issues.map((i: any) => i.path)).toContain('calendarId');
  });

  it('versions every write: trash raises it by one, undo restores with it, reminders follow', async () => {
    const e = await create(meeting({ title: 'Para la papelera', attendees: [{ userId: ASISTENTE }, { name: 'Invitada externa', email: 'ext@example.com' }] }));
    const reminders = async () =>
      (await expectMatchesContract('get', `${BASE}/events/{id}/reminders`, await api(`${BASE}/events/${e.id}/reminders`, direccion, { company: TSLP }))).items;
    expect((await reminders()).map((r: any) => [r.recipientName, r.status]).sort()).toEqual([
      ['Julián Pérez Soto', 'scheduled'],
      ['Mariana Ortega Ruiz', 'scheduled'],
    ]);
    await status(await api(`${BASE}/events/${e.id}?version=${e.version + 5}`, direccion, { method: 'DELETE', company: TSLP }), 409);
    await status(await api(`${BASE}/events/${e.id}?version=${e.version}`, direccion, { method: 'DELETE', company: TSLP }), 204);
    const trashed = await get(e.id);
    expect(trashed.version).toBe(e.version + 1);
    expect(trashed.deletedAt).not.toBeNull();
    expect((await reminders()).every((r: any) => r.status === 'cancelled')).toBe(true);
    await status(await api(`${BASE}/events/${e.id}/restore`, direccion, { body: { version: e.version + 1 }, company: TSLP }), 204);
    expect((await reminders()).every((r: any) => r.status === 'scheduled')).toBe(true);

    const current = await get(e.id);
    await status(await api(`${BASE}/events/${e.id}/cancel`, direccion, { body: { version: current.version, reason: null }, company: TSLP }), 204);
    expect((await reminders()).every((r: any) => r.status === 'cancelled')).toBe(true);
    const cancelled = await get(e.id);
    expect(cancelled).toMatchObject({ status: 'cancelled', permissions: { canCancel: false } });
    await status(await api(`${BASE}/events/${e.id}/reactivate`, direccion, { body: { version: cancelled.version }, company: TSLP }), 204);
    expect((await get(e.id)).status).toBe('confirmed');
  });

  it('lets only attendees answer, warns of overlaps without blocking, and creates once per key', async () => {
    const e = await create(meeting({ title: 'Con asistencia', startsAt: '2030-05-06T10:00:00-06:00', endsAt: '2030-05-06T11:00:00-06:00', attendees: [{ userId: ASISTENTE }] }));
    expect((await status(await api(`${BASE}/events/${e.id}/attendance`, direccion, { method: 'PUT', body: { response: 'accepted' }, company: TSLP }), 403)).code).toBe('NOT_ATTENDEE');
    await status(await api(`${BASE}/events/${e.id}/attendance`, asistente, { method: 'PUT', body: { response: 'tentative' }, company: TSLP }), 204);
    expect((await get(e.id)).attendees[0].response).toBe('tentative');

    const second = await create(meeting({ title: 'Encimada', startsAt: '2030-05-06T10:30:00-06:00', endsAt: '2030-05-06T12:00:00-06:00' }));
    expect(second.warnings).toEqual([expect.objectContaining({ eventId: e.id, title: 'Con asistencia', companyId: TSLP })]);
    const touching = await create(meeting({ title: 'Justo después', startsAt: '2030-05-06T12:00:00-06:00', endsAt: '2030-05-06T12:30:00-06:00' }));
    expect(touching.warnings).toEqual([]);

    const key = randomUUID();
    const body = meeting({ title: 'Una sola vez' });
    const first = await status(await api(`${BASE}/events`, direccion, { body, company: TSLP, key }), 201);
    const again = await status(await api(`${BASE}/events`, direccion, { body, company: TSLP, key }), 201);
    expect(again.id).toBe(first.id);
  });

  it('sends due reminders as notices on the scheduler and marks them sent', async () => {
    const soon = new Date(Date.now() + 5 * 60_000);
    const e = await create(meeting({ title: 'Empieza pronto', startsAt: soon.toISOString(), endsAt: new Date(soon.getTime() + 3_600_000).toISOString(), reminderOffsetsMinutes: [10, 1440] }));
    let statuses: string[] = [];
    for (let i = 0; i < 40; i++) {
      statuses = (await status(await api(`${BASE}/events/${e.id}/reminders`, direccion, { company: TSLP }), 200)).items.map((r: any) => r.status);
      if (statuses.every((s) => s === 'sent')) break;
      await sleep(250);
    }
    expect(statuses).toEqual(['sent', 'sent']);
  });

  it('answers the people of one company or of all the person’s companies', async () => {
    const all = await expectMatchesContract('get', `${BASE}/people`, await api(`${BASE}/people`, direccion, { company: TSLP }));
    expect(all.items.map((p: any) => p.id)).toEqual(expect.arrayContaining([DIRECCION, ASISTENTE, EQUIPO]));
    const acme = (await status(await api(`${BASE}/people?companyId=${ACME}`, direccion, {}), 200)).items;
    expect(acme.find((p: any) => p.id === EQUIPO)).toMatchObject({ canReadCalendar: true });
    await status(await api(`${BASE}/people?companyId=nada`, direccion, {}), 400);
  });
});
