import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { freshDatabase, startServer, type RunningServer, type TestDatabase } from '../../e2e/support/server.ts';
import { call, DEMO_ACCOUNTS, login, loginRequest } from '../support/client.ts';
import { Stream } from '../support/sse.ts';

const ACME = 'c0000000-0000-4000-8000-000000000002';

// Two tesela-api behind a load balancer: one PostgreSQL database, no sticky sessions.
/** Two instances on one fresh database for the tests of a describe block. */
function twoInstances() {
  const pair = {} as { database: TestDatabase; a: RunningServer; b: RunningServer };
  beforeAll(async () => {
    pair.database = freshDatabase();
    pair.a = await startServer([], 0, {}, pair.database);
    pair.b = await startServer([], 0, {}, pair.database);
  });
  afterAll(async () => {
    await pair.a?.stop();
    await pair.b?.stop();
    pair.database?.drop();
  });
  return pair;
}

describe.runIf(process.env.TESELA_TEST_POSTGRES)('two instances on one PostgreSQL database', () => {
  const servers = twoInstances();

  it('reads through one instance what was written through the other', async () => {
    const { a, b } = servers;
    const auth = await login(a.baseURL, DEMO_ACCOUNTS.equipo);
    const me = await call(b.baseURL, '/api/v1/auth/me', { auth });
    expect(me.status).toBe(200);
    const headers = { 'X-Company-Id': ACME };
    const created = await call(a.baseURL, '/api/v1/tasks', { auth, headers, body: { title: 'Escrita en A' } });
    expect(created.status).toBe(201);
    const { id } = await created.json();
    const read = await call(b.baseURL, `/api/v1/tasks/${id}`, { auth, headers });
    expect(read.status).toBe(200);
    expect((await read.json()).title).toBe('Escrita en A');
  });

  it('lets 40 parallel wrong passwords split across both try exactly the limit', async () => {
    const { a, b } = servers;
    const statuses = await Promise.all(
      Array.from({ length: 40 }, (_, i) =>
        loginRequest(i % 2 ? a.baseURL : b.baseURL, DEMO_ACCOUNTS.nuevo, { password: 'no-es-la-contraseña' }).then(
          (r) => r.status,
        ),
      ),
    );
    expect(statuses.filter((s) => s === 401)).toHaveLength(5);
    expect(statuses.filter((s) => s === 429)).toHaveLength(35);
  });

  it('creates one task when the same Idempotency-Key reaches both at once', async () => {
    const { a, b } = servers;
    const auth = await login(b.baseURL, DEMO_ACCOUNTS.equipo);
    const headers = { 'X-Company-Id': ACME, 'Idempotency-Key': `dos-instancias-${Date.now()}` };
    const title = `Una sola vez ${Date.now()}`;
    const answers = await Promise.all(
      [a, b, a, b].map((s) => call(s.baseURL, '/api/v1/tasks', { auth, headers, body: { title } })),
    );
    const statuses = answers.map((r) => r.status);
    expect(statuses.every((s) => s === 201 || s === 409)).toBe(true);
    const ids = new Set(
      await Promise.all(answers.filter((r) => r.status === 201).map(async (r) => (await r.json()).id as string)),
    );
    expect(ids.size).toBe(1);
    const list = await call(a.baseURL, `/api/v1/tasks?q=${encodeURIComponent(title)}`, { auth, headers });
    expect((await list.json()).items).toHaveLength(1);
  });
});

describe.runIf(process.env.TESELA_TEST_POSTGRES)('the direct channel across two instances', () => {
  const MAIN = '80000000-0000-4000-8000-000000000001';
  const DIRECCION = 'b0000000-0000-4000-8000-000000000001';
  const servers = twoInstances();

  it('delivers messages sent through both instances to a stream on one, once each and in order', async () => {
    const { a, b } = servers;
    const direccion = await login(a.baseURL, DEMO_ACCOUNTS.direccion);
    const asistente = await login(b.baseURL, DEMO_ACCOUNTS.asistente);
    const reader = await Stream.open(b.baseURL, asistente);
    await reader.waitFor(() => reader.of('ready').length === 1);
    const writer = await Stream.open(a.baseURL, direccion);
    try {
      await reader.waitFor(() => reader.of('presence').some((e) => e.data.userId === DIRECCION && e.data.online));
      const sent = await Promise.all(
        Array.from({ length: 12 }, (_, i) =>
          call(i % 2 ? a.baseURL : b.baseURL, `/api/v1/channels/${MAIN}/messages`, {
            auth: i % 2 ? direccion : asistente,
            body: { clientMessageId: randomUUID(), body: `mensaje ${i}` },
          }).then((r) => r.json()),
        ),
      );
      await reader.waitFor(() => reader.of('message.created').length === 12);
      const received = reader.of('message.created');
      expect(new Set(received.map((e) => e.data.message.id))).toEqual(new Set(sent.map((m) => m.id)));
      const ids = received.map((e) => Number(e.id));
      expect(ids).toEqual([...ids].sort((x, y) => x - y));
      expect(received.map((e) => e.data.seq)).toEqual([...received.map((e) => e.data.seq)].sort((x, y) => x - y));
      // Signing out on one instance ends that session's stream on the other.
      await call(b.baseURL, '/api/v1/auth/logout', { method: 'POST', auth: asistente });
      await reader.waitFor(() => reader.closed);
      expect(reader.events.at(-1)?.event).toBe('session_ended');
    } finally {
      reader.close();
      writer.close();
    }
  });
});
