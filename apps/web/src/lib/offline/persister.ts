import { hashKey, type Query, type QueryClient, type QueryKey } from '@tanstack/react-query';
import type { CachePolicy } from './cache-policy.ts';
import type { KvStore } from './kv.ts';

export const QUERY_CACHE_KEY = 'query-cache';
/** Each saved query has its own record, so a change writes only what changed. */
export const QUERY_KEY_PREFIX = 'query-cache:';
export const MAX_AGE_MS = 72 * 60 * 60 * 1000;
/** Of a list read page by page the device keeps the first pages; the rest is read again. */
export const MAX_SAVED_PAGES = 10;
// A save hands the store a few queries at a time and lets the page breathe in between.
const SLICE_MS = 8;

export interface SavedQuery {
  queryKey: QueryKey;
  queryHash: string;
  state: { data: unknown; dataUpdatedAt: number; status: 'success' };
}

/** What the device holds of the query cache, read back as one record. */
export interface SavedCache {
  v: 2;
  buster: string;
  userId: string | null;
  savedAt: number;
  state: { queries: SavedQuery[] };
}

export type SavedMeta = Omit<SavedCache, 'state'>;

function capPages(data: unknown): unknown {
  const paged = data as { pages?: unknown; pageParams?: unknown } | null;
  if (!paged || !Array.isArray(paged.pages) || !Array.isArray(paged.pageParams) || paged.pages.length <= MAX_SAVED_PAGES) return data;
  return { ...paged, pages: paged.pages.slice(0, MAX_SAVED_PAGES), pageParams: paged.pageParams.slice(0, MAX_SAVED_PAGES) };
}

const idle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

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
  // Hashes of the queries changed since the last save; every query when the saved copy is gone.
  private readonly dirty = new Set<string>();
  private rewriteAll = true;
  private savedOwner: string | null = null;
  private saving: Promise<void> | null = null;
  private saveAgain = false;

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
    const { store } = this.options;
    let meta: SavedMeta | undefined;
    let queries: SavedQuery[];
    try {
      meta = await store.get<SavedMeta>(QUERY_CACHE_KEY);
      if (!meta) return undefined;
      queries = await store.values<SavedQuery>(QUERY_KEY_PREFIX);
    } catch {
      return undefined;
    }
    const maxAge = this.options.maxAgeMs ?? MAX_AGE_MS;
    if (meta.v !== 2 || meta.buster !== this.options.buster || typeof meta.savedAt !== 'number' || this.now() - meta.savedAt > maxAge) {
      await this.deleteSaved().catch(() => undefined);
      return undefined;
    }
    this.savedOwner = meta.userId;
    this.rewriteAll = false;
    return { ...meta, state: { queries: queries.filter((q) => Array.isArray(q?.queryKey) && q.state) } };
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
      // It is on the device already: restoring it is no change to write back.
      this.dirty.delete(hashKey(saved.queryKey));
    }
    this.ownerId = record.userId;
  }

  start(): void {
    if (this.unsubscribe) return;
    this.unsubscribe = this.options.queryClient.getQueryCache().subscribe((event) => {
      if (event.type === 'removed' || (event.type === 'updated' && (event.action.type === 'success' || event.action.type === 'setState'))) {
        this.dirty.add(event.query.queryHash);
        this.schedule();
      }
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

  /** The saved form of one query, or undefined when it is not to be kept. */
  private savedForm(query: Query | undefined): SavedQuery | undefined {
    // A failed refresh (no connection, server down) keeps its last data: that copy is still saved.
    if (!query || query.state.data === undefined) return undefined;
    const data = this.options.policy.prepare(query.queryKey, query.state.data);
    if (data === undefined) return undefined;
    return {
      queryKey: query.queryKey,
      queryHash: query.queryHash,
      state: { data: capPages(data), dataUpdatedAt: query.state.dataUpdatedAt, status: 'success' },
    };
  }

  /** Writes what changed since the last save; saves asked for meanwhile run once after it. */
  async save(): Promise<void> {
    this.cancel();
    if (this.saving) {
      this.saveAgain = true;
      return this.saving;
    }
    this.saving = this.runSaves();
    return this.saving;
  }

  private async runSaves(): Promise<void> {
    // Starts after `saving` is set, so that the loop's end and clearing it happen in one step.
    await null;
    do {
      this.saveAgain = false;
      await this.saveChanges();
    } while (this.saveAgain);
    this.saving = null;
  }

  private async saveChanges(): Promise<void> {
    const owner = this.ownerId;
    if (this.paused || !owner) return;
    const { store, queryClient } = this.options;
    const cache = queryClient.getQueryCache();
    try {
      let hashes: Iterable<string>;
      if (this.rewriteAll || this.savedOwner !== owner) {
        // The record naming the owner goes first: a save cut short never leaves one person's
        // queries under another's name.
        await this.deleteSaved();
        this.rewriteAll = false;
        hashes = cache.getAll().map((q) => q.queryHash);
      } else {
        hashes = [...this.dirty];
      }
      this.dirty.clear();
      this.savedOwner = owner;
      let slice = performance.now();
      for (const hash of hashes) {
        // Cleared or handed to someone else while this save ran: the rest is not theirs to keep.
        if (this.paused || this.ownerId !== owner) return;
        const saved = this.savedForm(cache.get(hash));
        if (saved) await store.set(QUERY_KEY_PREFIX + hash, saved);
        else await store.delete(QUERY_KEY_PREFIX + hash);
        if (performance.now() - slice > SLICE_MS) {
          await idle();
          slice = performance.now();
        }
      }
      if (this.paused || this.ownerId !== owner) return;
      await store.set<SavedMeta>(QUERY_CACHE_KEY, { v: 2, buster: this.options.buster, userId: owner, savedAt: this.now() });
    } catch {
      // A full or unavailable store keeps the cache in memory only; the next save writes it all.
      this.rewriteAll = true;
    }
  }

  private async deleteSaved(): Promise<void> {
    const { store } = this.options;
    await store.delete(QUERY_CACHE_KEY);
    await store.deletePrefix(QUERY_KEY_PREFIX);
  }

  async clear(): Promise<void> {
    this.paused = true;
    this.cancel();
    this.ownerId = null;
    this.savedOwner = null;
    this.rewriteAll = true;
    this.dirty.clear();
    await this.saving?.catch(() => undefined);
    await this.deleteSaved().catch(() => undefined);
  }

  resume(): void {
    this.paused = false;
  }
}
