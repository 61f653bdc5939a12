import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../src/lib/errors.ts';
import { MemoryKvStore } from '../src/lib/offline/kv.ts';
import { OperationRegistry, type SendContext } from '../src/lib/offline/operations.ts';
import { backoffMs, Outbox, OUTBOX_KEY, SEND_TIMEOUT_MS } from '../src/lib/offline/outbox.ts';

type Reply = { ok: unknown } | { fail: unknown };

function harness(replies: Reply[] = []) {
  const sent: { payload: { id?: string; title: string }; ctx: SendContext }[] = [];
  let version = 4;
  const registry = new OperationRegistry();
  registry.register<{ id?: string; title: string }, { version: number }>({
    type: 'tasks.update',
    module: 'tareas-proyectos',
    describe: (p) => `Editar tarea «${p.title}»`,
    entityKey: (p) => (p.id ? `task:${p.id}` : null),
    versionOf: (r) => r.version,
    async send(payload, ctx) {
      sent.push({ payload, ctx });
      const reply = replies.shift();
      if (reply && 'fail' in reply) throw reply.fail;
      return (reply?.ok as { version: number }) ?? { version: ++version };
    },
  });
  let id = 0;
  const store = new MemoryKvStore();
  let allowed = true;
  const outbox = new Outbox({
    store,
    registry,
    sendingAllowed: () => allowed,
    newId: () => `id-${++id}`,
  });
  return { outbox, sent, store, setAllowed: (v: boolean) => (allowed = v), registry };
}

const conflict = () =>
  new ApiError(409, { code: 'VERSION_CONFLICT', message: 'Otro cambio.', currentVersion: 9, current: { version: 9, title: 'Suyo' } });

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('outbox', () => {
  it('chains the versions of consecutive own edits of one record', async () => {
    const { outbox, sent, setAllowed } = harness();
    await outbox.load('ana');
    setAllowed(false);
    for (const title of ['a', 'b', 'c']) outbox.enqueue('tasks.update', { id: 't1', title }, { expectedVersion: 4 });
    setAllowed(true);
    await outbox.flush();
    expect(sent.map((s) => s.ctx.expectedVersion)).toEqual([4, 5, 6]);
    expect(new Set(sent.map((s) => s.ctx.idempotencyKey)).size).toBe(3);
    expect(outbox.list()).toEqual([]);
  });

  it('never waits on the refresh after a send, and resends with the same key a send left without an answer', async () => {
    const registry = new OperationRegistry();
    const sent: string[] = [];
    const signals: AbortSignal[] = [];
    registry.register<{ title: string }, { version: number }>({
      type: 'tasks.create',
      module: 'tareas-proyectos',
      describe: (p) => p.title,
      send(p, ctx) {
        sent.push(`${p.title}:${ctx.idempotencyKey}`);
        signals.push(ctx.signal!);
        // The first attempt of b never gets an answer.
        return p.title === 'b' && signals.length === 2 ? new Promise(() => {}) : Promise.resolve({ version: 1 });
      },
      // A refetch paused until the connection returns.
      onSent: () => new Promise(() => {}),
    });
    let id = 0;
    const outbox = new Outbox({ store: new MemoryKvStore(), registry, sendingAllowed: () => true, newId: () => `id-${++id}` });
    await outbox.load('ana');
    expect((await outbox.submit('tasks.create', { title: 'a' })).kind).toBe('sent');
    outbox.enqueue('tasks.create', { title: 'b' });
    outbox.enqueue('tasks.create', { title: 'c' });
    const flushing = outbox.flush();
    await vi.advanceTimersByTimeAsync(SEND_TIMEOUT_MS);
    expect(signals[1]!.aborted).toBe(true);
    await vi.advanceTimersByTimeAsync(backoffMs(1) + 50);
    await flushing;
    expect(sent).toEqual(['a:id-1', 'b:id-2', 'b:id-2', 'c:id-3']);
    expect(outbox.list()).toEqual([]);
  });

  it('amends a queued entry only while it never left the device', async () => {
    const { outbox, sent, setAllowed } = harness([{ fail: new ApiError(503, { code: 'UNAVAILABLE' }) }]);
    await outbox.load('ana');
    setAllowed(false);
    const entry = outbox.enqueue('tasks.update', { title: 'a' });
    expect(outbox.amend(entry.id, { title: 'b' })).toBe(true);
    expect(outbox.list()[0]).toMatchObject({ payload: { title: 'b' }, label: 'Editar tarea «b»', id: entry.id });
    setAllowed(true);
    await outbox.flush();
    // The first attempt failed: the server may hold payload b under this key, so c is refused.
    expect(sent.map((s) => s.payload.title)).toEqual(['b']);
    expect(outbox.amend(entry.id, { title: 'c' })).toBe(false);
    expect(outbox.amend('missing', { title: 'c' })).toBe(false);
  });

  it('backs off 1, 2 and 4 s on server errors and holds back what is behind', async () => {
    const unavailable = () => ({ fail: new ApiError(503, { code: 'UNAVAILABLE' }) });
    const { outbox, sent } = harness([unavailable(), unavailable(), unavailable()]);
    await outbox.load('ana');
    outbox.enqueue('tasks.update', { id: 't1', title: 'a' }, { expectedVersion: 1 });
    outbox.enqueue('tasks.update', { id: 't2', title: 'b' }, { expectedVersion: 1 });
    await outbox.flush();
    expect(sent).toHaveLength(1);
    // After the third failure the fourth attempt succeeds and the entry behind follows at once.
    for (const [wait, more] of [[1000, 1], [2000, 1], [4000, 2]] as const) {
      await vi.advanceTimersByTimeAsync(wait + 49);
      const before = sent.length;
      await vi.advanceTimersByTimeAsync(1);
      expect(sent.length).toBe(before + more);
    }
    await vi.runAllTimersAsync();
    expect(sent.map((s) => s.payload.title)).toEqual(['a', 'a', 'a', 'a', 'b']);
    expect([1, 2, 3, 7, 8].map(backoffMs)).toEqual([1000, 2000, 4000, 60000, 60000]);
  });

  it('sets conflicts aside without blocking, and applies over the current version with a new key', async () => {
    const { outbox, sent } = harness([{ fail: conflict() }, { fail: new ApiError(409, { code: 'IDEMPOTENCY_IN_PROGRESS' }) }]);
    await outbox.load('ana');
    outbox.enqueue('tasks.update', { id: 't1', title: 'mío' }, { expectedVersion: 4 });
    outbox.enqueue('tasks.update', { id: 't2', title: 'otro' }, { expectedVersion: 2 });
    await outbox.flush();
    const [first, second] = outbox.list();
    expect(first).toMatchObject({ status: 'conflict', error: { code: 'VERSION_CONFLICT', current: { version: 9 } } });
    expect(second).toMatchObject({ status: 'pending', attempts: 1, error: { code: 'IDEMPOTENCY_IN_PROGRESS' } });
    await vi.runAllTimersAsync();
    expect(sent.filter((s) => s.payload.id === 't2').map((s) => s.ctx.idempotencyKey)).toEqual(['id-2', 'id-2']);
    await outbox.applyOverCurrent('id-1', 9);
    expect(sent.at(-1)?.ctx).toMatchObject({ idempotencyKey: 'id-3', companyId: null, expectedVersion: 9 });
    expect(outbox.list()).toEqual([]);
  });

  it('pauses on 401 without counting the attempt, and rejects other 4xx with their message', async () => {
    const { outbox, sent } = harness([
      { fail: new ApiError(401, { code: 'UNAUTHENTICATED' }) },
      { fail: new ApiError(422, { code: 'VALIDATION_ERROR', message: 'El título es obligatorio.' }) },
    ]);
    await outbox.load('ana');
    outbox.enqueue('tasks.update', { id: 't1', title: 'a' });
    await outbox.flush();
    expect(outbox.list()[0]).toMatchObject({ status: 'pending', attempts: 0 });
    expect(outbox.isPaused).toBe(true);
    await outbox.flush();
    expect(sent).toHaveLength(1);
    await outbox.reconnect();
    expect(outbox.list()[0]).toMatchObject({ status: 'rejected', error: { status: 422, message: 'El título es obligatorio.' } });
  });

  it('returns a final refusal to the form and removes the entry; without connection it queues', async () => {
    const { outbox, setAllowed } = harness([{ fail: conflict() }]);
    await outbox.load('ana');
    await expect(outbox.submit('tasks.update', { id: 't1', title: 'a' }, { expectedVersion: 4 })).rejects.toMatchObject({
      code: 'VERSION_CONFLICT',
    });
    expect(outbox.list()).toEqual([]);
    setAllowed(false);
    const queued = await outbox.submit('tasks.update', { id: 't1', title: 'b' }, { expectedVersion: 9, companyId: 'c-1' });
    expect(queued).toMatchObject({ kind: 'queued', entry: { status: 'pending', companyId: 'c-1', label: 'Editar tarea «b»' } });
  });

  it('keeps its owner’s entries across a restart and drops another person’s', async () => {
    const { outbox, store, registry } = harness();
    await outbox.load('ana');
    outbox.enqueue('tasks.update', { id: 't1', title: 'a' });
    await outbox.settled();
    const saved = await store.get<{ entries: { status: string }[] }>(OUTBOX_KEY);
    saved!.entries[0]!.status = 'sending';
    await store.set(OUTBOX_KEY, saved);

    // A new window may reconnect before it knows who signed in: the saved changes stay.
    const early = new Outbox({ store, registry, sendingAllowed: () => false });
    await early.reconnect();
    await early.settled();
    const again = new Outbox({ store, registry, sendingAllowed: () => false });
    expect(await again.load('ana')).toEqual({ kept: 1, dropped: 0 });
    expect(again.list()[0]).toMatchObject({ status: 'pending', id: 'id-1' });
    const other = new Outbox({ store, registry, sendingAllowed: () => false });
    expect(await other.load('beto')).toEqual({ kept: 0, dropped: 1 });
    expect(other.list()).toEqual([]);
  });

  it('keeps its saved copy one write behind at most, so a window closed after sending does not resend', async () => {
    const { outbox, store } = harness();
    // A slow disk: every write waits until the test lets it land.
    const writes: { entries: { payload: { title: string } }[] }[] = [];
    const gates: (() => void)[] = [];
    const set = store.set.bind(store);
    store.set = async (key, value) => {
      await new Promise<void>((r) => gates.push(r));
      writes.push(structuredClone(value) as (typeof writes)[number]);
      return set(key, value);
    };
    await outbox.load('ana');
    for (const title of ['a', 'b', 'c', 'd']) outbox.enqueue('tasks.update', { title });
    await outbox.flush();
    const landing = outbox.settled();
    for (let turn = 0; turn < 50; turn++) {
      gates.shift()?.();
      await Promise.resolve();
    }
    await landing;
    // The first write began with the first change; every later one collapses into one more.
    expect(writes.length).toBe(2);
    expect((await store.get<{ entries: unknown[] }>(OUTBOX_KEY))?.entries).toEqual([]);
    await outbox.clear();
    expect(await store.get(OUTBOX_KEY)).toBeUndefined();
  });

  it('rejects entries this build no longer knows', async () => {
    const { outbox, store, registry } = harness();
    await store.set(OUTBOX_KEY, {
      v: 1,
      userId: 'ana',
      entries: [{ id: 'x', userId: 'ana', type: 'tasks.archive', status: 'pending', payload: {}, attempts: 0, nextAttemptAt: null, error: null }],
    });
    await outbox.load('ana');
    await outbox.flush();
    expect(outbox.list()[0]).toMatchObject({ status: 'rejected', error: { code: 'UNKNOWN_OPERATION' } });
    expect(registry.types()).toEqual(['tasks.update']);
  });
});

describe('operation registry', () => {
  it.each([
    ['approvals.decide', 'necesita conexión'],
    ['payments.create', 'necesita conexión'],
    ['Tasks.create', 'Tipo de operación inválido: Tasks.create (usa <módulo>.<acción>).'],
    ['tasks', 'Tipo de operación inválido'],
  ])('refuses %s', (type, message) => {
    const registry = new OperationRegistry();
    expect(() => registry.register({ type, module: 'x', describe: () => '', send: async () => null })).toThrow(message);
  });

  it('names the first owner of a type', () => {
    const registry = new OperationRegistry();
    registry.register({ type: 'channel.item-create', module: 'canal-directo', describe: () => '', send: async () => null });
    expect(() => registry.register({ type: 'channel.item-create', module: 'otro', describe: () => '', send: async () => null })).toThrow(
      'canal-directo',
    );
  });
});
