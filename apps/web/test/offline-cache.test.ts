import 'fake-indexeddb/auto';
import { QueryClient } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CachePolicy, keepFields } from '../src/lib/offline/cache-policy.ts';
import { createKvStore, IdbKvStore, MemoryKvStore } from '../src/lib/offline/kv.ts';
import { MAX_SAVED_PAGES, QUERY_CACHE_KEY, QueryPersister } from '../src/lib/offline/persister.ts';

const scopes = new Set(['acme', 'costa-azul', 'corporativo']);

function policy() {
  const p = new CachePolicy((v) => scopes.has(v));
  p.register({ module: 'sesión', roots: ['me'] });
  p.register({ module: 'tareas-proyectos', roots: ['tasks', 'task'] });
  p.register({
    module: 'agenda',
    roots: ['calendar'],
    select: (key, data) => (key[2] === 'events' ? keepFields({ items: { id: true, title: true } }, data) : undefined),
  });
  return p;
}

describe('cache policy', () => {
  it('saves only registered roots, and judges the sensitive words on what the key is about', () => {
    const p = policy();
    expect(p.shouldPersist(['tasks', 'acme', { status: 'open' }])).toBe(true);
    // A company named Costa Azul is still saved: its slug is the scope, not the subject.
    expect(p.shouldPersist(['tasks', 'costa-azul', { q: 'x' }])).toBe(true);
    expect(p.shouldPersist(['tasks', 'download-url'])).toBe(false);
    expect(p.shouldPersist(['tasks', 'acme', 'cost-report'])).toBe(false);
    expect(p.shouldPersist(['documents', 'acme'])).toBe(false);
    expect(p.shouldPersist(['notifications', 'acme'])).toBe(false);
    expect(p.shouldPersist([{ tasks: 1 }])).toBe(false);
    expect(p.registeredRoots()).toEqual(['calendar', 'me', 'task', 'tasks']);
  });

  it('refuses protected roots and a second owner, naming them', () => {
    const p = policy();
    expect(() => p.register({ module: 'cotizaciones', roots: ['quotes'] })).toThrow(/cotizaciones.*quotes/);
    // Daily closures are online only, even if a module claimed their root.
    expect(() => p.register({ module: 'mi-dia', roots: ['my-day-closures'] })).toThrow(/mi-dia.*my-day-closures/);
    expect(() => p.register({ module: 'otro', roots: ['tasks'] })).toThrow(/tasks.*tareas-proyectos/);
    p.register({ module: 'tareas-proyectos', roots: ['tasks', 'projects'] });
    expect(p.registeredRoots()).toContain('projects');
    expect(p.registeredRoots()).not.toContain('task');
  });

  it('keeps only the listed fields, element by element', () => {
    const p = policy();
    const data = { items: [{ id: 1, title: 'Junta', meetingUrl: 'https://x', added: true }], nextCursor: 'c' };
    expect(p.prepare(['calendar', 'acme', 'events'], data)).toEqual({ items: [{ id: 1, title: 'Junta' }] });
    expect(p.prepare(['calendar', 'acme', 'settings'], data)).toBeUndefined();
    expect(keepFields({ a: true }, 5)).toBe(5);
  });
});

describe('local store', () => {
  it('stores copies, in memory and in the tsl-offline database', async () => {
    for (const store of [new MemoryKvStore(), new IdbKvStore(indexedDB)]) {
      const value = { list: [1, 2] };
      await store.set('k', value);
      value.list.push(3);
      const read = await store.get<{ list: number[] }>('k');
      expect(read).toEqual({ list: [1, 2] });
      read!.list.push(9);
      expect(await store.get('k')).toEqual({ list: [1, 2] });
      await store.delete('k');
      expect(await store.get('k')).toBeUndefined();
      for (const key of ['q:a', 'q:b', 'q', 'r:a']) await store.set(key, key);
      expect((await store.values<string>('q:')).sort()).toEqual(['q:a', 'q:b']);
      await store.deletePrefix('q:');
      expect([await store.get('q:a'), await store.get('q'), await store.get('r:a')]).toEqual([undefined, 'q', 'r:a']);
    }
    expect(createKvStore(null).persistent).toBe(false);
    expect(createKvStore(indexedDB).persistent).toBe(true);
  });
});

describe('query persister', () => {
  let now = 1_000_000_000_000;
  beforeEach(() => {
    vi.useFakeTimers();
    now = 1_000_000_000_000;
  });
  afterEach(() => vi.useRealTimers());

  function setup(store = new MemoryKvStore(), buster = 'b1') {
    const queryClient = new QueryClient();
    const persister = new QueryPersister({ queryClient, store, policy: policy(), buster, now: () => now });
    return { queryClient, persister, store };
  }

  const savedIn = async (store: MemoryKvStore) => (await setup(store).persister.read())?.state.queries ?? [];

  it('saves once per 2 s window, only allowed queries, for its owner, then only what changed', async () => {
    const { queryClient, persister, store } = setup();
    const set = vi.spyOn(store, 'set');
    persister.setUser('ana');
    persister.start();
    for (let i = 0; i < 10; i++) queryClient.setQueryData(['tasks', 'acme', i], { n: i });
    queryClient.setQueryData(['documents', 'acme'], { secret: true });
    await vi.advanceTimersByTimeAsync(1999);
    expect(set).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(await store.get(QUERY_CACHE_KEY)).toMatchObject({ v: 2, buster: 'b1', userId: 'ana' });
    expect((await savedIn(store)).map((q) => q.queryKey[0])).toEqual(Array(10).fill('tasks'));

    // A long list kept page by page: only its first pages; one changed query: one write and the record.
    set.mockClear();
    const pages = Array.from({ length: MAX_SAVED_PAGES + 2 }, (_, i) => ({ items: [i] }));
    queryClient.setQueryData(['tasks', 'acme', 3], { pages, pageParams: pages.map((_, i) => i) });
    queryClient.removeQueries({ queryKey: ['tasks', 'acme', 4], exact: true });
    await vi.advanceTimersByTimeAsync(2000);
    expect(set).toHaveBeenCalledTimes(2);
    const saved = await savedIn(store);
    expect(saved).toHaveLength(9);
    expect(saved.find((q) => q.queryKey[2] === 3)!.state.data).toEqual({ pages: pages.slice(0, MAX_SAVED_PAGES), pageParams: pages.slice(0, MAX_SAVED_PAGES).map((_, i) => i) });
  });

  it('keeps saving the data of a query whose refresh failed', async () => {
    const { queryClient, persister, store } = setup();
    persister.setUser('ana');
    queryClient.setQueryData(['tasks', 'acme'], { v: 'shown' }, { updatedAt: now - 10 });
    await queryClient
      .fetchQuery({ queryKey: ['tasks', 'acme'], queryFn: () => Promise.reject(new TypeError('Failed to fetch')), retry: false, staleTime: 0 })
      .catch(() => undefined);
    queryClient.setQueryData(['tasks', 'acme', 'never-loaded'], undefined);
    expect(queryClient.getQueryState(['tasks', 'acme'])?.status).toBe('error');
    await persister.save();
    expect((await savedIn(store)).map((q) => [q.queryKey, q.state])).toEqual([
      [['tasks', 'acme'], { data: { v: 'shown' }, dataUpdatedAt: now - 10, status: 'success' }],
    ]);
  });

  it('never leaves one person’s queries under another’s name, even when a save is cut short', async () => {
    const { queryClient, persister, store } = setup();
    persister.setUser('ana');
    queryClient.setQueryData(['tasks', 'acme'], { of: 'ana' });
    await persister.save();
    persister.setUser('beto');
    queryClient.setQueryData(['tasks', 'acme'], { of: 'beto' });
    vi.spyOn(store, 'set').mockRejectedValueOnce(new Error('cerrada'));
    await persister.save();
    expect(await setup(store).persister.read()).toBeUndefined();
    await persister.save();
    expect(await setup(store).persister.read()).toMatchObject({ userId: 'beto', state: { queries: [{ state: { data: { of: 'beto' } } }] } });
  });

  it('restores within 72 h and the same build, newer wins, and nothing restored is fresh', async () => {
    const { queryClient, persister, store } = setup();
    persister.setUser('ana');
    queryClient.setQueryData(['tasks', 'acme'], { v: 'saved' }, { updatedAt: now - 10 });
    queryClient.setQueryData(['task', 'acme', 't1'], { v: 'old' }, { updatedAt: now - 500 });
    await persister.save();

    const later = setup(store);
    later.queryClient.setQueryData(['task', 'acme', 't1'], { v: 'memory' }, { updatedAt: now });
    now += 71 * 3600_000;
    const record = await later.persister.read();
    later.persister.hydrateSaved(record!);
    expect(later.queryClient.getQueryData(['tasks', 'acme'])).toEqual({ v: 'saved' });
    expect(later.queryClient.getQueryData(['task', 'acme', 't1'])).toEqual({ v: 'memory' });
    expect(later.queryClient.getQueryState(['tasks', 'acme'])?.isInvalidated).toBe(true);
    expect(later.persister.owner).toBe('ana');

    now += 2 * 3600_000;
    expect(await later.persister.read()).toBeUndefined();
    expect(await store.get(QUERY_CACHE_KEY)).toBeUndefined();
  });

  it('deletes a record of another build', async () => {
    const first = setup(new MemoryKvStore(), 'b1');
    first.persister.setUser('ana');
    first.queryClient.setQueryData(['tasks', 'acme'], { v: 1 });
    await first.persister.save();
    const other = setup(first.store, 'b2');
    expect(await other.persister.read()).toBeUndefined();
    expect(await first.store.get(QUERY_CACHE_KEY)).toBeUndefined();
  });

  it('saves nothing while paused or without an owner, and survives a failing store', async () => {
    const { queryClient, persister, store } = setup();
    queryClient.setQueryData(['tasks', 'acme'], { v: 1 });
    await persister.save();
    expect(await store.get(QUERY_CACHE_KEY)).toBeUndefined();
    persister.setUser('ana');
    await persister.clear();
    persister.setUser('ana');
    await persister.save();
    expect(await store.get(QUERY_CACHE_KEY)).toBeUndefined();
    persister.resume();
    vi.spyOn(store, 'set').mockRejectedValueOnce(new Error('lleno'));
    await expect(persister.save()).resolves.toBeUndefined();
  });
});
