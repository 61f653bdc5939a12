// The transport under the load a busy office and an attacker bring, against the real binary on
// loopback. Each case starts its own server; every loop is bounded in count and time.
import { createHash, randomUUID } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import net from 'node:net';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { startServer, type RunningServer } from '../../e2e/support/server.ts';
import { DEMO_ACCOUNTS } from '../../e2e/support/demo.ts';
import { call, login, loginRequest, sleep, type SessionAuth } from '../support/client.ts';

// A team member of Acme Eventos: signs in with a password alone and may list and create tasks there.
const PERSON = DEMO_ACCOUNTS.equipo;
const ACME = 'c0000000-0000-4000-8000-000000000002';

let server: RunningServer | undefined;
const sockets: net.Socket[] = [];
afterEach(async () => {
  for (const s of sockets.splice(0)) s.destroy();
  await server?.stop();
  server = undefined;
});

async function start(args: string[] = []) {
  server = await startServer(['--access-log', 'off', '--test-operations', 'on', ...args]);
  return server;
}

const rssKiB = (pid: number) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))![1]);

/** A raw connection from a chosen loopback address, collecting what the server sends. */
function connect(port: number, localAddress = '127.0.0.1'): Promise<net.Socket & { received: () => string }> {
  return new Promise((resolve, reject) => {
    let text = '';
    const s = net.connect({ port, host: '127.0.0.1', localAddress }, () => resolve(Object.assign(s, { received: () => text })));
    sockets.push(s);
    s.setEncoding('utf8');
    s.on('data', (d: string) => (text += d));
    s.on('error', () => {});
    s.once('error', reject);
  });
}

// Generous: the machine is shared, and a server that starves answers never, not late.
async function until(check: () => boolean, ms = 30_000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error('no llegó a tiempo');
    await sleep(20);
  }
}

/** Sends raw request bytes and returns the status line's code of the first answer. */
async function rawStatus(port: number, request: string): Promise<number> {
  const s = await connect(port);
  s.write(request);
  await until(() => /^HTTP\/1\.1 \d{3}/.test(s.received()));
  return Number(s.received().slice(9, 12));
}

const streamRequest = (auth: SessionAuth) =>
  `GET /api/v1/test/stream HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer ${auth.token}\r\n\r\n`;

/** Opens an event stream of the test operation. */
async function openStream(port: number, auth: SessionAuth) {
  const s = await connect(port);
  s.write(streamRequest(auth));
  return s;
}

/**
 * Opens `count` connections in batches of 50, each sending `request` and waiting for `answered`,
 * as windows open over a morning; all at once, the excess would rightly get a quick 503.
 */
async function openMany(port: number, localAddress: string, count: number, request: string, answered: string) {
  const all: Array<Awaited<ReturnType<typeof connect>>> = [];
  for (let i = 0; i < count; i += 50) {
    const batch = await Promise.all(Array.from({ length: Math.min(50, count - i) }, () => connect(port, localAddress)));
    for (const s of batch) s.write(request);
    await until(() => batch.every((s) => s.received().includes(answered)));
    all.push(...batch);
  }
  return all;
}

const answersPromptly = async (promise: Promise<Response>) => {
  const started = Date.now();
  const res = await promise;
  return { status: res.status, ms: Date.now() - started };
};

describe('slow and idle clients hold no thread', () => {
  it('answers /health and a sign-in while 150 clients trickle headers and 500 keep-alive connections sit idle', { timeout: 120_000 }, async () => {
    const { port, baseURL } = await start();
    const idle = await openMany(port, '127.0.0.3', 500, 'GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n', '"status":"ok"');

    const slow = await Promise.all(Array.from({ length: 150 }, () => connect(port, '127.0.0.2')));
    for (const s of slow) s.write('GET /health HTTP/1.1\r\n');
    for (let round = 0; round < 2; round++) {
      await sleep(1500);
      for (const s of slow) s.write(`X-Lento-${round}: sí\r\n`);
    }

    const health = await answersPromptly(fetch(`${baseURL}/health`));
    const signIn = await answersPromptly(loginRequest(baseURL, PERSON));
    expect(health.status).toBe(200);
    expect(signIn.status).toBe(200);
    // Generous: a thread-per-connection server does not answer at all here.
    expect(health.ms).toBeLessThan(5000);
    expect(signIn.ms).toBeLessThan(10_000);
    // The idle connections are still open and usable.
    idle[0].write('GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n');
    await until(() => idle[0].received().split('"status":"ok"').length === 3);
  });

  it('closes a head that does not arrive within its total deadline, however steadily it trickles', async () => {
    const { port } = await start(['--head-timeout-seconds', '2']);
    const s = await connect(port);
    let closed = false;
    s.on('close', () => (closed = true));
    s.write('GET /health HTTP/1.1\r\n');
    for (let i = 0; i < 8 && !closed; i++) {
      await sleep(500);
      if (!closed) s.write(`X-Lento-${i}: sí\r\n`);
    }
    expect(closed).toBe(true);
  });

  it('refuses connections past the per-address cap with 503, and other addresses still get in', async () => {
    const { port, baseURL } = await start(['--max-connections-per-address', '20']);
    const held = await Promise.all(Array.from({ length: 20 }, () => connect(port, '127.0.0.4')));
    const extra = await connect(port, '127.0.0.4');
    extra.write('GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n');
    await until(() => extra.received().includes('TOO_MANY_CONNECTIONS'));
    expect(extra.received()).toMatch(/^HTTP\/1\.1 503/);
    expect(extra.received()).toMatch(/Retry-After: \d+/i);
    expect((await fetch(`${baseURL}/health`)).status).toBe(200);
    expect(held).toHaveLength(20);
  });
});

describe('event streams', () => {
  it('holds 500 open streams, delivers a message to each while a tasks list still answers, and ends them on SIGTERM', { timeout: 120_000 }, async () => {
    const srv = await start();
    const auth = await login(srv.baseURL, PERSON);
    const streams = await openMany(srv.port, '127.0.0.1', 500, streamRequest(auth), 'event: ready');
    expect(streams[0].received()).toMatch(/^HTTP\/1\.1 200[\s\S]*content-type: text\/event-stream/i);

    const tasks = await call(srv.baseURL, '/api/v1/tasks', { auth, headers: { 'X-Company-Id': ACME } });
    expect(tasks.status).toBe(200);
    const sent = await call(srv.baseURL, '/api/v1/test/stream/broadcast', { auth, body: { text: 'hola a todos' } });
    expect(await sent.json()).toEqual({ delivered: 500 });
    await until(() => streams.every((s) => s.received().includes('event: test.message\ndata: {"text":"hola a todos"}')));

    // A graceful stop ends every stream with a last event and folds the write-ahead log.
    const exited = new Promise<number | null>((r) => srv.process.once('exit', (code) => r(code)));
    srv.process.kill('SIGTERM');
    await until(() => streams.every((s) => s.received().includes('event: server_restart')));
    expect(await exited).toBe(0);
    const wal = join(srv.dataDir, 'tesela.db-wal');
    expect(existsSync(wal) ? statSync(wal).size : 0).toBe(0);
  });

  it('sends heartbeats while quiet and ends the stream with session_ended when its session signs out', async () => {
    const { port, baseURL } = await start(['--heartbeat-seconds', '1']);
    const auth = await login(baseURL, PERSON);
    const other = await login(baseURL, PERSON);
    const mine = await openStream(port, auth);
    const kept = await openStream(port, other);
    await until(() => mine.received().includes('\r\n:\n\n'));
    expect((await call(baseURL, '/api/v1/auth/logout', { auth, method: 'POST' })).status).toBe(204);
    await until(() => mine.received().includes('event: session_ended'));
    await sleep(300);
    expect(kept.received()).not.toContain('session_ended');
  });

  it('lets running requests finish on SIGTERM before the server exits', async () => {
    const srv = await start();
    const auth = await login(srv.baseURL, PERSON);
    const body = { title: `Antes de parar ${randomUUID()}` };
    const pending = Array.from({ length: 10 }, () =>
      call(srv.baseURL, '/api/v1/tasks', { auth, body, headers: { 'X-Company-Id': ACME, 'Idempotency-Key': randomUUID() } }),
    );
    await sleep(5);
    srv.process.kill('SIGTERM');
    const answers = await Promise.allSettled(pending);
    // Those already accepted are answered in full; none is cut off halfway with a 5xx.
    for (const a of answers) if (a.status === 'fulfilled') expect(a.value.status).toBe(201);
  });
});

describe('request bodies', () => {
  it('refuses 40 declared 8 MB sign-in bodies before reading them, with memory flat', { timeout: 60_000 }, async () => {
    const srv = await start();
    const before = rssKiB(srv.process.pid!);
    const clients = await Promise.all(Array.from({ length: 40 }, () => connect(srv.port)));
    for (const s of clients) {
      s.write('POST /api/v1/auth/login HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nContent-Length: 8388608\r\n\r\n');
      s.write(Buffer.alloc(64 * 1024, 'a'));
    }
    // Only the head and a first piece were sent: the answer cannot have waited for the body.
    await until(() => clients.every((s) => /^HTTP\/1\.1 413/.test(s.received())));
    expect(clients[0].received()).toContain('PAYLOAD_TOO_LARGE');
    expect(rssKiB(srv.process.pid!) - before).toBeLessThan(32 * 1024);
  });

  it('refuses ambiguous or impossible lengths with 400 and non-JSON media types with 415', async () => {
    const { port } = await start();
    const head = 'POST /api/v1/auth/login HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n';
    const cases: Array<[string, string, number]> = [
      ['Content-Length y Transfer-Encoding', `${head}Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n`, 400],
      ['dos longitudes distintas', `${head}Content-Length: 2\r\nContent-Length: 3\r\n\r\n{} `, 400],
      ['longitud negativa', `${head}Content-Length: -1\r\n\r\n`, 400],
      ['longitud desmedida', `${head}Content-Length: 99999999999999999999999\r\n\r\n`, 400],
    ];
    for (const [name, request, status] of cases) expect(await rawStatus(port, request), name).toBe(status);

    const body = JSON.stringify({ email: 'nadie@demo.tesela.mx', password: 'x', clientType: 'desktop' });
    for (const [type, status] of [
      ['application/jsonx', 415],
      ['application/json-patch+json', 415],
      ['text/plain', 415],
      ['application/json; charset=utf-8', 401],
      ['Application/JSON', 401],
    ] as const) {
      const res = await fetch(`http://127.0.0.1:${port}/api/v1/auth/login`, { method: 'POST', headers: { 'Content-Type': type }, body });
      expect(res.status, type).toBe(status);
    }
  });

  it('writes a streamed upload to disk in chunks, and cuts off a chunked body past its limit', async () => {
    const srv = await start();
    const auth = await login(srv.baseURL, PERSON);
    const uploads = join(srv.dataDir, 'uploads');
    const chunk = Buffer.alloc(1024 * 1024, 'b');
    // Sent piece by piece, without a length: the server learns the size only while reading.
    const body = (chunks: number) => {
      let sent = 0;
      return new ReadableStream<Uint8Array>({
        pull(controller) {
          if (sent++ < chunks) controller.enqueue(chunk);
          else controller.close();
        },
      });
    };
    const post = (chunks: number) =>
      fetch(`${srv.baseURL}/api/v1/test/upload`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${auth.token}`, 'Content-Type': 'application/octet-stream' },
        body: body(chunks),
        duplex: 'half',
      } as RequestInit);

    const ok = await post(10);
    expect(ok.status).toBe(200);
    const hash = createHash('sha256');
    for (let i = 0; i < 10; i++) hash.update(chunk);
    const expected = hash.digest('hex');
    expect(await ok.json()).toEqual({ size: 10 * 1024 * 1024, sha256: expected });

    const tooLarge = await post(20).then((r) => r.status, () => 'cortada');
    expect([413, 'cortada']).toContain(tooLarge);
    // Neither the finished nor the refused upload leaves its file behind.
    expect(existsSync(uploads) ? readdirSync(uploads) : []).toEqual([]);
  });
});

describe('sign-in limits and busy moments', () => {
  it('tries exactly the limit of 40 parallel wrong passwords and refuses the rest with 429', { timeout: 60_000 }, async () => {
    const { baseURL } = await start();
    const answers = await Promise.all(
      Array.from({ length: 40 }, () => loginRequest(baseURL, DEMO_ACCOUNTS.equipo, { password: 'no-es-la-clave' })),
    );
    const statuses = answers.map((r) => r.status);
    expect(statuses.filter((s) => s === 401)).toHaveLength(5);
    expect(statuses.filter((s) => s === 429)).toHaveLength(35);
  });

  it('answers a quick 503 with Retry-After once the workers and their queue are full', async () => {
    const { baseURL } = await start(['--concurrency', '1', '--queue-limit', '2']);
    const answers = await Promise.all(Array.from({ length: 20 }, () => loginRequest(baseURL, PERSON)));
    const busy = answers.filter((r) => r.status === 503);
    expect(busy.length).toBeGreaterThan(0);
    expect(answers.filter((r) => r.status !== 503 && r.status !== 200)).toEqual([]);
    for (const r of busy) {
      expect(r.headers.get('retry-after')).toBe('1');
      expect((await r.json()).code).toBe('SERVER_BUSY');
    }
  });

  it('answers a burst of 50 writes after the session was idle past its last-seen refresh without a 500', { timeout: 60_000 }, async () => {
    const srv = await start();
    const auth = await login(srv.baseURL, PERSON);
    srv.database.sql('UPDATE sessions SET last_seen_at = last_seen_at - 120000;');
    const answers = await Promise.all(
      Array.from({ length: 50 }, (_, i) =>
        call(srv.baseURL, '/api/v1/tasks', {
          auth,
          body: { title: `Ráfaga ${i}` },
          headers: { 'X-Company-Id': ACME, 'Idempotency-Key': randomUUID() },
        }),
      ),
    );
    const statuses = answers.map((r) => r.status);
    expect(statuses.filter((s) => s >= 500 && s !== 503)).toEqual([]);
    for (const r of answers) if (r.status === 503) expect(r.headers.get('retry-after')).toMatch(/^\d+$/);
    expect(statuses.filter((s) => s === 201).length).toBeGreaterThan(0);
  });
});
