// The direct channel against the real server: privacy by membership, the conversation's rules and
// the live stream with its replay.
import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { freshDatabase, startServer, type RunningServer } from '../../e2e/support/server.ts';
import { apiOf, call, DEMO_ACCOUNTS, DEMO_IDS, login, type SessionAuth } from '../support/client.ts';
import { Stream } from '../support/sse.ts';
import { expectMatchesContract } from '../support/contract.ts';

const { tslp: TSLP, acme: ACME, cazl: CAZL, direccion: DIRECCION, asistente: ASISTENTE, equipo: EQUIPO } = DEMO_IDS;
// The seeded channels: direction with assistance, and direction with another person.
const MAIN = '80000000-0000-4000-8000-000000000001';
const PRIVATE = '80000000-0000-4000-8000-000000000002';

describe('direct channel', () => {
  let server: RunningServer;
  let baseURL: string;
  let direccion: SessionAuth;
  let asistente: SessionAuth;
  let equipo: SessionAuth;
  const streams: Stream[] = [];
  beforeAll(async () => {
    server = await startServer();
    baseURL = server.baseURL;
    direccion = await login(baseURL, DEMO_ACCOUNTS.direccion);
    asistente = await login(baseURL, DEMO_ACCOUNTS.asistente);
    equipo = await login(baseURL, DEMO_ACCOUNTS.equipo);
  });
  afterAll(async () => {
    for (const s of streams) s.close();
    await server.stop();
  });

  const api = apiOf(() => baseURL);
  const send = (auth: SessionAuth, body: string, extra: Record<string, unknown> = {}, channel = MAIN) =>
    api(`/api/v1/channels/${channel}/messages`, auth, { body: { clientMessageId: randomUUID(), body, ...extra } });
  const detail = async (auth: SessionAuth, channel = MAIN) => {
    const res = await api(`/api/v1/channels/${channel}`, auth);
    expect(res.status).toBe(200);
    return expectMatchesContract('get', '/api/v1/channels/{id}', res);
  };
  const open = async (auth: SessionAuth, query = '', headers: Record<string, string> = {}) => {
    const s = await Stream.open(baseURL, auth, query, headers);
    streams.push(s);
    return s;
  };

  it('shows each person only the channels they belong to, with the seeded conversation', async () => {
    const mine = await api('/api/v1/channels', direccion);
    const list = await expectMatchesContract('get', '/api/v1/channels', mine);
    expect(list.map((c: any) => c.id).sort()).toEqual([MAIN, PRIVATE]);
    const theirs = await expectMatchesContract('get', '/api/v1/channels', await api('/api/v1/channels', asistente));
    expect(theirs.map((c: any) => c.id)).toEqual([MAIN]);
    // Unread on both sides, one message waiting for the assistant's answer, notices opt-in for previews.
    expect(theirs[0]).toMatchObject({ displayTitle: 'Mariana Ortega Ruiz', unreadCount: 1, me: { showPreview: false } });
    const seen = await detail(direccion);
    expect(seen.unreadCount).toBe(2);
    expect(seen.awaitingReply).toMatchObject({ fromUserId: DIRECCION });
    expect(seen.awaitingReply.hours).toBeGreaterThanOrEqual(24);

    const page = await api(`/api/v1/channels/${MAIN}/messages?limit=5`, asistente);
    const body = await expectMatchesContract('get', '/api/v1/channels/{id}/messages', page);
    expect(body.items.map((m: any) => m.seq)).toEqual([17, 18, 19, 20, 21]);
    expect(body.hasMoreBefore).toBe(true);
    expect(body.items[0]).toMatchObject({ deleted: true, body: null });
    expect(body.items[4].replyTo).toMatchObject({ deleted: false });
    const older = await (await api(`/api/v1/channels/${MAIN}/messages?limit=5&before=17`, asistente)).json();
    expect(older.items.map((m: any) => m.seq)).toEqual([12, 13, 14, 15, 16]);
    const around = await (await api(`/api/v1/channels/${MAIN}/messages?limit=4&around=3`, asistente)).json();
    expect(around.items.map((m: any) => m.seq)).toContain(3);
  });

  it('answers 404 to a non-member on every channel path, and 403 without the permission', async () => {
    const paths = [
      ['GET', `/api/v1/channels/${PRIVATE}`],
      ['GET', `/api/v1/channels/${PRIVATE}/messages`],
      ['GET', `/api/v1/channels/${PRIVATE}/revisions?entityType=message&entityId=${MAIN.replace('8', '6')}`],
      ['POST', `/api/v1/channels/${PRIVATE}/read`, { seq: 1 }],
      ['POST', `/api/v1/channels/${PRIVATE}/typing`],
      ['POST', `/api/v1/channels/${PRIVATE}/messages`, { clientMessageId: randomUUID(), body: 'hola' }],
    ] as const;
    for (const [method, path, body] of paths) {
      const res = await api(path, asistente, { method, body });
      expect(res.status, `${method} ${path}`).toBe(404);
      expect((await res.json()).message).toBe('Este registro no existe o no tienes acceso.');
    }
    expect((await api('/api/v1/channels', equipo)).status).toBe(403);
    const stream = await Stream.open(baseURL, equipo);
    expect(stream.response.status).toBe(403);
  });

  it('sends once per clientMessageId and checks mentions, company, reply and documents', async () => {
    const clientMessageId = randomUUID();
    const first = await api(`/api/v1/channels/${MAIN}/messages`, asistente, {
      body: { clientMessageId, body: '  Listo, @Mariana: el depósito es de $8,000.  ', companyId: TSLP, mentions: [DIRECCION] },
    });
    expect(first.status).toBe(201);
    const message = await expectMatchesContract('post', '/api/v1/channels/{id}/messages', first);
    expect(message).toMatchObject({ body: 'Listo, @Mariana: el depósito es de $8,000.', authorId: ASISTENTE, readByOthers: false, mentions: [DIRECCION] });
    const again = await api(`/api/v1/channels/${MAIN}/messages`, asistente, { body: { clientMessageId, body: 'otro texto' } });
    expect(again.status).toBe(200);
    expect((await again.json()).id).toBe(message.id);

    const refusals: [Record<string, unknown>, number, string][] = [
      [{ mentions: [EQUIPO] }, 422, 'MENTION_INVALID'],
      [{ mentions: [ASISTENTE] }, 422, 'MENTION_INVALID'],
      [{ companyId: CAZL }, 422, 'COMPANY_INVALID'],
      [{ replyToMessageId: '60000000-0000-4000-8000-000000000101' }, 422, 'REPLY_INVALID'],
      [{ documentIds: [randomUUID()] }, 422, 'DOCUMENT_INVALID'],
      [{ body: '   ' }, 400, 'VALIDATION_ERROR'],
      [{ clientMessageId: 'no-es-uuid' }, 400, 'VALIDATION_ERROR'],
    ];
    for (const [extra, status, code] of refusals) {
      const res = await send(asistente, 'hola', extra);
      expect(res.status, JSON.stringify(extra)).toBe(status);
      expect((await res.json()).code).toBe(code);
    }

    // Reading moves the mark forward only, and the writer then sees "Visto".
    const read = await api(`/api/v1/channels/${MAIN}/read`, direccion, { body: { seq: message.seq } });
    expect(read.status).toBe(204);
    await api(`/api/v1/channels/${MAIN}/read`, direccion, { body: { seq: 3 } });
    expect((await detail(direccion)).lastReadSeq).toBe(message.seq);
    const page = await (await api(`/api/v1/channels/${MAIN}/messages?limit=1`, asistente)).json();
    expect(page.items[0]).toMatchObject({ id: message.id, readByOthers: true });
  });

  it('keeps edits and deletions versioned, by their author only, with their history', async () => {
    const message = await (await send(direccion, 'Primera versión')).json();
    const path = `/api/v1/channels/${MAIN}/messages/${message.id}`;
    expect((await api(path, asistente, { method: 'PATCH', body: { version: 1, body: 'ajeno' } })).status).toBe(403);
    const edited = await api(path, direccion, { method: 'PATCH', body: { version: 1, body: 'Segunda versión' } });
    expect(await expectMatchesContract('patch', '/api/v1/channels/{id}/messages/{messageId}', edited)).toMatchObject({ version: 2, edited: true });
    const stale = await api(path, direccion, { method: 'PATCH', body: { version: 1, body: 'Tercera' } });
    expect(stale.status).toBe(409);
    expect(await stale.json()).toMatchObject({ code: 'VERSION_CONFLICT', current: { body: 'Segunda versión' } });
    const deleted = await api(`${path}?version=2`, direccion, { method: 'DELETE' });
    expect(await deleted.json()).toMatchObject({ deleted: true, body: null, version: 3 });
    expect((await api(path, direccion, { method: 'PATCH', body: { version: 3, body: 'otra' } })).status).toBe(409);
    const history = await api(`/api/v1/channels/${MAIN}/revisions?entityType=message&entityId=${message.id}`, asistente);
    const revisions = await expectMatchesContract('get', '/api/v1/channels/{id}/revisions', history);
    expect(revisions.map((r: any) => [r.reason, r.previousBody])).toEqual([
      ['delete', 'Segunda versión'],
      ['edit', 'Primera versión'],
    ]);
  });

  it('makes one task per request, in the message company only', async () => {
    const message = await (await send(direccion, '\n  Reservar salón para la junta de Acme\nCon proyector.', { companyId: ACME })).json();
    const path = `/api/v1/channels/${MAIN}/messages/${message.id}/convert-to-task`;
    const clientRequestId = randomUUID();
    const request = { clientRequestId, companyId: ACME, title: 'Reservar salón para la junta de Acme', priority: 'high' };
    const made = await api(path, asistente, { body: request });
    expect(made.status).toBe(201);
    const first = await expectMatchesContract('post', '/api/v1/channels/{id}/messages/{messageId}/convert-to-task', made);
    const again = await (await api(path, asistente, { body: request })).json();
    expect(again.task.id).toBe(first.task.id);
    const task = await (await api(`/api/v1/tasks/${first.task.id}`, asistente, { company: ACME })).json();
    expect(task).toMatchObject({ title: 'Reservar salón para la junta de Acme', priority: 'high', description: message.body });

    const elsewhere = await api(path, asistente, { body: { ...request, clientRequestId: randomUUID(), companyId: TSLP } });
    expect((await elsewhere.json()).code).toBe('COMPANY_MISMATCH');
    const general = await (await send(direccion, 'Tarea general')).json();
    const noAccess = await api(`/api/v1/channels/${MAIN}/messages/${general.id}/convert-to-task`, asistente, {
      body: { clientRequestId: randomUUID(), companyId: CAZL, title: 'x' },
    });
    expect(noAccess.status).toBe(403);
  });

  it('exports the conversation with formula-like cells neutralised under a fixed name', async () => {
    await send(direccion, '=HYPERLINK("http://malo")');
    const res = await api(`/api/v1/channels/${MAIN}/export?what=messages&format=csv`, direccion);
    expect(res.status).toBe(200);
    expect(res.headers.get('content-disposition')).toBe('attachment; filename="canal-directo-conversacion.csv"');
    const text = await res.text();
    expect(text).toContain(`"'=HYPERLINK(""http://malo"")"`);
    expect(text).not.toMatch(/(^|,)"=/m);
    expect((await api(`/api/v1/channels/${MAIN}/export?what=messages&format=csv`, asistente)).status).toBe(403);
  });

  it('streams events live, replays what a reader missed from its cursor, and never leaks another channel', async () => {
    const reader = await open(asistente);
    expect(reader.response.headers.get('content-type')).toContain('text/event-stream');
    await reader.waitFor(() => reader.of('ready').length === 1);
    const cursor = reader.of('ready')[0].data.cursor as string;
    // The other member is online while their stream is open.
    const writer = await open(direccion);
    await writer.waitFor(() => writer.of('ready').length === 1);
    await reader.waitFor(() => reader.of('presence').some((e) => e.data.userId === DIRECCION && e.data.online === true));

    const sent = await (await send(direccion, 'En vivo')).json();
    await send(direccion, 'Solo para Andrés', {}, PRIVATE);
    await reader.waitFor(() => reader.of('message.created').some((e) => e.data.message.id === sent.id));
    const live = reader.of('message.created').find((e) => e.data.message.id === sent.id)!;
    expect(live.id).toMatch(/^\d+$/);
    expect(live.data).toMatchObject({ channelId: MAIN, seq: sent.seq });

    await api(`/api/v1/channels/${MAIN}/typing`, direccion, { method: 'POST' });
    await reader.waitFor(() => reader.of('typing').some((e) => e.data.userId === DIRECCION));
    expect(writer.of('typing')).toEqual([]);

    // Closed, then three messages while away: reconnecting with the cursor (or Last-Event-ID) brings
    // exactly those, in order, before `ready`.
    reader.close();
    const missed = [];
    for (const text of ['uno', 'dos', 'tres']) missed.push((await (await send(direccion, text)).json()).id);
    await send(direccion, 'ajeno', {}, PRIVATE);
    for (const resume of [`?cursor=${live.id}`, '']) {
      const again = await open(asistente, resume, resume ? {} : { 'Last-Event-ID': live.id! });
      await again.waitFor(() => again.of('ready').length === 1);
      const replayed = again.events.filter((e) => e.event.startsWith('message.')).map((e) => e.data.message.id);
      expect(replayed).toEqual(missed);
      expect(again.events.every((e) => e.data.channelId === undefined || e.data.channelId === MAIN)).toBe(true);
      again.close();
    }
    expect(Number(cursor)).toBeLessThan(Number(live.id));

    for (const bad of ['abc', '99999999999']) {
      const refused = await Stream.open(baseURL, asistente, `?cursor=${bad}`);
      expect(refused.response.status).toBe(400);
      expect((await refused.response.json()).code).toBe('INVALID_CURSOR');
    }
  });

  it('ends the stream with session_ended when the session signs out', async () => {
    const session = await login(baseURL, DEMO_ACCOUNTS.asistente);
    const s = await open(session);
    await s.waitFor(() => s.of('ready').length === 1);
    expect((await api('/api/v1/auth/logout', session, { method: 'POST' })).status).toBe(204);
    await s.waitFor(() => s.closed);
    expect(s.events.at(-1)?.event).toBe('session_ended');
  });

  it('refuses writes to an archived channel until its admin reactivates it', async () => {
    const before = await detail(direccion);
    expect((await api(`/api/v1/channels/${MAIN}`, asistente, { method: 'PATCH', body: { version: before.version, status: 'archived' } })).status).toBe(403);
    const archived = await api(`/api/v1/channels/${MAIN}`, direccion, { method: 'PATCH', body: { version: before.version, status: 'archived' } });
    expect((await expectMatchesContract('patch', '/api/v1/channels/{id}', archived)).status).toBe('archived');
    const refused = await send(asistente, 'hola');
    expect(refused.status).toBe(409);
    expect(await refused.json()).toMatchObject({ code: 'CHANNEL_ARCHIVED', message: 'El canal está archivado: nadie puede escribir.' });
    const settings = await api(`/api/v1/channels/${MAIN}`, direccion, { method: 'PATCH', body: { version: before.version + 1, settings: { noReplyHours: 12 } } });
    expect((await settings.json()).code).toBe('CHANNEL_ARCHIVED');
    // The person's own notices are still theirs to change.
    const prefs = await api(`/api/v1/channels/${MAIN}/members/me`, asistente, {
      method: 'PATCH',
      body: { version: (await detail(asistente)).me.version, notifyLevel: 'none', showPreview: true, mutedUntil: '2030-01-01T12:00:00-06:00' },
    });
    expect((await expectMatchesContract('patch', '/api/v1/channels/{id}/members/me', prefs)).me).toMatchObject({
      notifyLevel: 'none',
      showPreview: true,
      mutedUntil: '2030-01-01T18:00:00.000Z',
    });
    const active = await api(`/api/v1/channels/${MAIN}`, direccion, { method: 'PATCH', body: { version: before.version + 1, status: 'active' } });
    expect((await active.json()).status).toBe('active');
    const hours = await api(`/api/v1/channels/${MAIN}`, direccion, { method: 'PATCH', body: { version: before.version + 2, settings: { noReplyHours: 200 } } });
    expect(hours.status).toBe(400);
  });

  it('opens one direct channel per pair, with the people listed for administrators only', async () => {
    const people = await expectMatchesContract('get', '/api/v1/admin/users', await api('/api/v1/admin/users', direccion));
    expect(people.find((u: any) => u.id === EQUIPO)).toMatchObject({ kind: 'human', status: 'active', displayName: 'Sofía Ramírez Luna' });
    expect((await api('/api/v1/admin/users', asistente)).status).toBe(403);
    const made = await api('/api/v1/channels/direct', direccion, { body: { otherUserId: EQUIPO } });
    expect(made.status).toBe(201);
    const channel = await expectMatchesContract('post', '/api/v1/channels/direct', made);
    expect(channel.members.map((m: any) => m.userId)).toEqual([DIRECCION, EQUIPO]);
    const again = await api('/api/v1/channels/direct', direccion, { body: { otherUserId: EQUIPO } });
    expect(again.status).toBe(200);
    expect((await again.json()).id).toBe(channel.id);
    expect((await (await api('/api/v1/channels/direct', direccion, { body: { otherUserId: DIRECCION } })).json()).code).toBe('USER_INVALID');
    expect((await api('/api/v1/channels/direct', asistente, { body: { otherUserId: EQUIPO } })).status).toBe(403);
  });
});

describe('direct channel stream after the event log was pruned', () => {
  it('tells a reader whose cursor is older than what is kept to reload, instead of replaying a gap', async () => {
    const database = freshDatabase();
    let server = await startServer([], 0, {}, database);
    try {
      let auth = await login(server.baseURL, DEMO_ACCOUNTS.asistente);
      const first = await Stream.open(server.baseURL, auth);
      await first.waitFor(() => first.of('ready').length === 1);
      const cursor = first.of('ready')[0].data.cursor;
      first.close();
      const direccion = await login(server.baseURL, DEMO_ACCOUNTS.direccion);
      await call(server.baseURL, `/api/v1/channels/${MAIN}/messages`, { auth: direccion, body: { clientMessageId: randomUUID(), body: 'antigua' } });
      await server.stop();
      // Older than the week the log keeps: the next start forgets it.
      database.sql('UPDATE channel_events SET created_at = 0');
      server = await startServer([], 0, {}, database);
      auth = await login(server.baseURL, DEMO_ACCOUNTS.asistente);
      const resumed = await Stream.open(server.baseURL, auth, `?cursor=${cursor}`);
      // Presence follows ready in its own write: wait for it too.
      await resumed.waitFor(() => resumed.of('presence').length === 1);
      expect(resumed.events.map((e) => e.event)).toEqual(['channels.changed', 'resync', 'ready', 'presence']);
      expect(resumed.of('resync')[0].data).toEqual({ channelId: MAIN });
      resumed.close();
    } finally {
      await server.stop();
      database.drop();
    }
  });
});
