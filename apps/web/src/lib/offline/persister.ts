import { hashKey, type Query, type QueryClient, type QueryKey } from '@tanstack/react-query';
import type { CachePolicy } from './cache-policy.ts';
import type { KvStore } from './kv.ts';

export const QUERY_CACHE_KEY = 'query-cache';
export const MAX_AGE_MS = 72 * 60 * 60 * 1000;

export interface SavedQuery {
  queryKey: QueryKey;
  queryHash: string;
  state: { data: unknown; dataUpdatedAt: number; status: 'success' };
}

export interface SavedCache {
  v: 1;
  buster: string;
  userId: string | null;
  savedAt: number;
  state: { queries: SavedQuery[] };
}

export interface PersisterOptions {
  queryClient: QueryClient;
  store: KvStore;
  policy: CachePolicy;
  buster: string;
  maxAgeMs?: number;
  saveDelayMs?: number;
  now?: () => number;
}

/** Saves the allowed part of the query cache on the device and restores it at start. */
export class QueryPersister {
  private ownerId: string | null = null;
  private paused = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private unsubscribe: (() => void) | null = null;
  private readonly now: () => number;

  constructor(private readonly options: PersisterOptions) {
    this.now = options.now ?? Date.now;
  }

  get owner(): string | null {
    return this.ownerId;
  }

  setUser(userId: string | null): void {
    this.ownerId = userId;
  }

  async read(): Promise<SavedCache | undefined> {
    let record: SavedCache | undefined;
    try {
      record = await this.options.store.get<SavedCache>(QUERY_CACHE_KEY);
    } catch {
      return undefined;
    }
    if (!record) return undefined;
    const maxAge = this.options.maxAgeMs ?? MAX_AGE_MS;
    if (
      record.v !== 1 ||
      record.buster !== this.options.buster ||
      typeof record.savedAt !== 'number' ||
      this.now() - record.savedAt > maxAge ||
      !Array.isArray(record.state?.queries)
    ) {
      await this.options.store.delete(QUERY_CACHE_KEY).catch(() => undefined);
      return undefined;
    }
    return record;
  }

  hydrateSaved(record: SavedCache, skipRoots: ReadonlySet<string> = new Set()): void {
    const { queryClient, policy } = this.options;
    const cache = queryClient.getQueryCache();
    for (const saved of record.state.queries) {
      const root = saved.queryKey[0];
      if (typeof root === 'string' && skipRoots.has(root)) continue;
      // Today's policy decides, even for what an older build saved.
      const data = policy.prepare(saved.queryKey, saved.state.data);
      if (data === undefined) continue;
      const existing = cache.find({ queryKey: saved.queryKey, exact: true });
      if (existing && existing.state.dataUpdatedAt >= saved.state.dataUpdatedAt && existing.state.data !== undefined) continue;
      queryClient.setQueryData(saved.queryKey, data, { updatedAt: saved.state.dataUpdatedAt });
      // Restored data is never fresh: views show it and ask the server again as soon as they can.
      void queryClient.invalidateQueries({ queryKey: saved.queryKey, exact: true, refetchType: 'none' });
    }
    this.ownerId = record.userId;
  }

  start(): void {
    if (this.unsubscribe) return;
    this.unsubscribe = this.options.queryClient.getQueryCache().subscribe((event) => {
      if (event.type === 'added' || event.type === 'removed' || event.type === 'updated') this.schedule();
    });
  }

  stop(): void {
    this.unsubscribe?.();
    this.unsubscribe = null;
    this.cancel();
  }

  private schedule(): void {
    if (this.paused || this.timer) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.save();
    }, this.options.saveDelayMs ?? 2000);
  }

  private cancel(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }

  snapshot(): SavedCache {
    const { queryClient, policy, buster } = this.options;
    const queries: SavedQuery[] = [];
    for (const query of queryClient.getQueryCache().getAll() as Query[]) {
      // A failed refresh (no connection, server down) keeps its last data: that copy is still saved.
      if (query.state.data === undefined || !policy.shouldPersist(query.queryKey)) continue;
      const data = policy.prepare(query.queryKey, query.state.data);
      if (data === undefined) continue;
      queries.push({
        queryKey: query.queryKey,
        queryHash: hashKey(query.queryKey),
        state: { data, dataUpdatedAt: query.state.dataUpdatedAt, status: 'success' },
      });
    }
    return { v: 1, buster, userId: this.ownerId, savedAt: this.now(), state: { queries } };
  }

  async save(): Promise<void> {
    this.cancel();
    if (this.paused || !this.ownerId) return;
    try {
      await this.options.store.set(QUERY_CACHE_KEY, this.snapshot());
    } catch {
      // A full or unavailable store leaves the cache in memory only; the next change tries again.
    }
  }

  async clear(): Promise<void> {
    this.paused = true;
    this.cancel();
    this.ownerId = null;
    await this.options.store.delete(QUERY_CACHE_KEY).catch(() => undefined);
  }

  resume(): void {
    this.paused = false;
  }
}
