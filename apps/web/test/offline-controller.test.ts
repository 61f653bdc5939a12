import { QueryClient } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryKvStore } from '../src/lib/offline/kv.ts';
import type { KvStore } from '../src/lib/offline/kv.ts';
import { QUERY_CACHE_KEY, QUERY_KEY_PREFIX, type SavedCache, type SavedMeta } from '../src/lib/offline/persister.ts';

const me = (id: string, name: string) => ({
  user: { id, displayName: name, email: `${id}@x.mx`, timezone: 'America/Mexico_City', mfaEnrolled: false, mfaRequired: false },
  session: { id: 's', clientType: 'web', mfaEnrollmentRequired: false, passwordChangeRequired: false, stepUpValidUntil: null },
  companies: [{ id: 'c1', name: 'Costa Azul', code: 'CAZ', slug: 'costa-azul', uiColor: '#000', permissions: [] }],
  permissions: { corporate: [] },
  canUseCorporateView: false,
});

/** Writes a whole saved cache, as a save would have left it. */
async function writeSavedCache(store: KvStore, record: SavedCache): Promise<void> {
  const { state, ...meta } = record;
  for (const query of state.queries) await store.set(QUERY_KEY_PREFIX + query.queryHash, query);
  await store.set<SavedMeta>(QUERY_CACHE_KEY, meta);
}

function savedFor(userId: string, buster = 'dev'): SavedCache {
  return {
    v: 2,
    buster,
    userId,
    savedAt: Date.now(),
    state: {
      queries: [
        { queryKey: ['me'], queryHash: '["me"]', state: { data: me(userId, 'Guardada'), dataUpdatedAt: 1, status: 'success' } },
        { queryKey: ['tasks', 'costa-azul'], queryHash: 'x', state: { data: { items: ['saved'] }, dataUpdatedAt: 1, status: 'success' } },
      ],
    },
  };
}

function serverAnswers(answer: () => Response | Promise<Response>) {
  vi.stubGlobal('fetch', vi.fn(async () => answer()));
}

let online = true;
beforeEach(() => {
  vi.resetModules();
  online = true;
  vi.spyOn(navigator, 'onLine', 'get').mockImplementation(() => online);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function start(store: MemoryKvStore) {
  const controller = await import('../src/lib/offline/controller.ts');
  controller.cachePolicy.register({ module: 'tareas-proyectos', roots: ['tasks'] });
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  await controller.initOffline(queryClient, 200, store);
  return { controller, queryClient };
}

describe('offline start', () => {
  it('shows the saved data of the person the server confirms, with the server’s own Me', async () => {
    const store = new MemoryKvStore();
    await writeSavedCache(store, savedFor('ana'));
    serverAnswers(() => Response.json(me('ana', 'Ana del servidor')));
    const { queryClient, controller } = await start(store);
    await vi.waitFor(() => expect(queryClient.getQueryData(['tasks', 'costa-azul'])).toEqual({ items: ['saved'] }));
    expect(queryClient.getQueryData<ReturnType<typeof me>>(['me'])?.user.displayName).toBe('Ana del servidor');
    expect(controller.offlineIdentityStore.get()).toBeNull();
  });

  it('never shows another person’s saved data', async () => {
    const store = new MemoryKvStore();
    await writeSavedCache(store, savedFor('ana'));
    serverAnswers(() => Response.json(me('beto', 'Beto')));
    const { queryClient } = await start(store);
    await vi.waitFor(async () => expect(await store.get(QUERY_CACHE_KEY)).toBeUndefined());
    expect(queryClient.getQueryData(['tasks', 'costa-azul'])).toBeUndefined();
  });

  it('deletes the saved data when the session has ended', async () => {
    const store = new MemoryKvStore();
    await writeSavedCache(store, savedFor('ana'));
    serverAnswers(() => Response.json({ statusCode: 401, code: 'UNAUTHENTICATED', message: 'x' }, { status: 401 }));
    const { queryClient } = await start(store);
    expect(await store.get(QUERY_CACHE_KEY)).toBeUndefined();
    expect(queryClient.getQueryData(['tasks', 'costa-azul'])).toBeUndefined();
  });

  it.each([
    ['the device is offline', false, false],
    ['the server does not answer', true, false],
    ['the device is offline and the copy is read after the start', false, true],
    ['the server does not answer and the copy is read after the start', true, true],
  ])('marks saved data as unverified when %s', async (_, deviceOnline, slowRead) => {
    online = deviceOnline;
    const store = new MemoryKvStore();
    await writeSavedCache(store, savedFor('ana'));
    if (slowRead) {
      const get = store.get.bind(store);
      vi.spyOn(store, 'get').mockImplementation((key) => new Promise((r) => setTimeout(() => r(get(key)), 400)));
    }
    serverAnswers(() => Promise.reject(new TypeError('Failed to fetch')));
    const { queryClient, controller } = await start(store);
    await vi.waitFor(() => expect(controller.offlineIdentityStore.get()).toEqual({ id: 'ana', displayName: 'Guardada' }));
    expect(queryClient.getQueryData(['tasks', 'costa-azul'])).toEqual({ items: ['saved'] });
  });
});

describe('coming back', () => {
  it('asks the server for the person again when it answers, after a start with the server down', async () => {
    const store = new MemoryKvStore();
    await writeSavedCache(store, savedFor('ana'));
    let up = false;
    serverAnswers(() => (up ? Response.json(me('ana', 'Ana')) : Promise.reject(new TypeError('Failed to fetch'))));
    const { controller } = await start(store);
    const { connectionStore } = await import('../src/lib/api.ts');
    await vi.waitFor(() => expect(controller.offlineIdentityStore.get()).not.toBeNull());
    connectionStore.set(false);
    up = true;
    connectionStore.set(true);
    await vi.waitFor(() => expect(controller.offlineIdentityStore.get()).toBeNull());
  });
});

describe('binding', () => {
  it('keeps a person’s queued writes across an expired session and drops them for someone else', async () => {
    const store = new MemoryKvStore();
    serverAnswers(() => Promise.reject(new TypeError('Failed to fetch')));
    const { controller } = await start(store);
    const { offlineOperations } = await import('../src/lib/offline/operations.ts');
    offlineOperations.register({ type: 'tasks.create', module: 'tareas-proyectos', describe: () => 'Nueva tarea «x»', send: async () => ({}) });
    online = false;
    await controller.bindOfflineUser('ana');
    for (let i = 0; i < 3; i++) await controller.submitOffline('tasks.create', { title: String(i) });
    await controller.sessionExpiredOffline();
    await controller.getOutbox().settled();
    await controller.bindOfflineUser('ana');
    expect(controller.restoredPendingStore.get()).toBe(3);
    await controller.bindOfflineUser('beto');
    expect(controller.getOutbox().list()).toEqual([]);
    expect(controller.restoredPendingStore.get()).toBe(0);
  });
});
