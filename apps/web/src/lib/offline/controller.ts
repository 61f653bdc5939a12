import { hashKey, useMutation, type QueryCacheNotifyEvent, type QueryClient } from '@tanstack/react-query';
import { connectionStore } from '../api.ts';
import { meQuery } from '../client.ts';
import { ApiError, isNetworkError } from '../errors.ts';
import { scopeSlug, CORPORATE_SLUG, type Me } from '../session.ts';
import { createStore, useStore } from '../store.ts';
import { CachePolicy } from './cache-policy.ts';
import { createKvStore, type KvStore } from './kv.ts';
import { offlineOperations, type AnyOperation, type OfflineOperation } from './operations.ts';
import { Outbox, type EnqueueOptions, type OutboxEntry, type SubmitResult } from './outbox.ts';
import { QueryPersister, type SavedCache } from './persister.ts';

declare const __TESELA_BUILD_ID__: string | undefined;

/** Changes with every build, so a saved cache is never read by another build. */
export const BUILD_ID = typeof __TESELA_BUILD_ID__ === 'string' ? __TESELA_BUILD_ID__ : 'dev';

export interface OfflineIdentity {
  id: string;
  displayName: string;
}

export const offlineIdentityStore = createStore<OfflineIdentity | null>(null);
export const restoredPendingStore = createStore(0);
export const outboxEntriesStore = createStore<readonly OutboxEntry[]>([]);

let cachedMe: Me | undefined;

// The key's scope element names a company, never what the key is about.
function isScopeKey(value: string): boolean {
  if (value === CORPORATE_SLUG) return true;
  return !!cachedMe?.companies.some((c) => scopeSlug(c) === value);
}

export const cachePolicy = new CachePolicy(isScopeKey);
cachePolicy.register({ module: 'sesión', roots: ['me'] });

const deviceOnline = () => (typeof navigator === 'undefined' || typeof navigator.onLine !== 'boolean' ? true : navigator.onLine);

interface ControllerState {
  queryClient: QueryClient;
  store: KvStore;
  persister: QueryPersister;
  outbox: Outbox;
  pendingSaved: SavedCache | null;
  hydratedOwner: string | null;
  verifiedId: string | null;
  boundId: string | null;
  binding: Promise<void>;
}

let state: ControllerState | null = null;

function keepOnlyMe(queryClient: QueryClient): void {
  const me = queryClient.getQueryData(meQuery.queryKey);
  queryClient.clear();
  if (me) queryClient.setQueryData(meQuery.queryKey, me);
}

function publishIdentity(queryClient: QueryClient): void {
  const me = queryClient.getQueryData<Me>(meQuery.queryKey);
  if (me) offlineIdentityStore.set({ id: me.user.id, displayName: me.user.displayName });
}

function restoreUnverified(s: ControllerState, record: SavedCache): void {
  s.persister.hydrateSaved(record);
  s.hydratedOwner = record.userId;
  publishIdentity(s.queryClient);
}

async function verified(s: ControllerState, person: Me): Promise<void> {
  offlineIdentityStore.set(null);
  if (s.verifiedId === person.user.id) return;
  s.verifiedId = person.user.id;
  const pending = s.pendingSaved;
  s.pendingSaved = null;
  if (s.hydratedOwner && s.hydratedOwner !== person.user.id) {
    keepOnlyMe(s.queryClient);
    await s.persister.clear();
    s.persister.resume();
  }
  s.hydratedOwner = null;
  if (pending && pending.userId === person.user.id) s.persister.hydrateSaved(pending, new Set(['me']));
  else if (pending) await s.persister.clear().then(() => s.persister.resume());
  await bindOfflineUser(person.user.id);
  void s.outbox.flush();
}

/** Shows a saved copy once the server confirms its person, or unverified when it cannot answer. */
function adoptSaved(s: ControllerState, record: SavedCache): Promise<void> {
  cachedMe = record.state.queries.find((q) => q.queryKey[0] === 'me' && q.queryKey.length === 1)?.state.data as Me | undefined;
  if (!deviceOnline()) {
    restoreUnverified(s, record);
    return Promise.resolve();
  }
  s.pendingSaved = record;
  return s.queryClient.fetchQuery(meQuery).then(
    () => undefined,
    async (error: unknown) => {
      if (isNetworkError(error) && s.pendingSaved) {
        restoreUnverified(s, s.pendingSaved);
        s.pendingSaved = null;
      } else if (error instanceof ApiError && error.status === 401) {
        s.pendingSaved = null;
        await s.persister.clear();
        s.persister.resume();
      }
    },
  );
}

function withTimeout<T>(promise: Promise<T>, ms: number): Promise<T | undefined> {
  return Promise.race([promise, new Promise<undefined>((r) => setTimeout(() => r(undefined), ms))]);
}

/**
 * Creates the offline controller and runs its start sequence; the first view is shown after it,
 * at most about 3 s later.
 */
export async function initOffline(queryClient: QueryClient, timeoutMs = 1500, store: KvStore = createKvStore()): Promise<void> {
  const persister = new QueryPersister({ queryClient, store, policy: cachePolicy, buster: BUILD_ID });
  const s: ControllerState = {
    queryClient,
    store,
    persister,
    outbox: new Outbox({
      store,
      registry: offlineOperations,
      sendingAllowed: () => deviceOnline() && !!s.verifiedId && s.verifiedId === s.outbox.owner,
    }),
    pendingSaved: null,
    hydratedOwner: null,
    verifiedId: null,
    boundId: null,
    binding: Promise.resolve(),
  };
  state = s;
  s.outbox.subscribe(() => {
    const entries = s.outbox.list();
    outboxEntriesStore.set(entries);
  });

  // 1. Answers of the server to Me (not local writes) confirm who is signed in.
  queryClient.getQueryCache().subscribe((event: QueryCacheNotifyEvent) => {
    if (event.type !== 'updated' || event.query.queryHash !== hashKey(meQuery.queryKey)) return;
    const data = event.query.state.data as Me | undefined;
    if (data) cachedMe = data;
    if (event.action.type !== 'success' || event.action.manual || !data?.user?.id) return;
    setTimeout(() => void verified(s, data), 0);
  });

  // 2–3. The saved cache is shown only for the person the server confirms, or marked as unverified.
  const reading = persister.read();
  const record = await withTimeout(reading, timeoutMs);
  if (record) await withTimeout(adoptSaved(s, record), timeoutMs);
  else {
    // A slow disk: a copy read too late for the first view still serves while the server has not answered.
    void reading.then((late) => {
      if (late && !s.verifiedId && !s.hydratedOwner && !s.pendingSaved) void adoptSaved(s, late);
    });
  }

  // 4. Saving.
  persister.start();

  // 5. Window events and timers.
  window.addEventListener('online', () => {
    if (s.hydratedOwner || offlineIdentityStore.get()) void queryClient.refetchQueries({ queryKey: meQuery.queryKey, exact: true });
    void s.outbox.reconnect();
  });
  const saveNow = () => void persister.save();
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') saveNow();
  });
  window.addEventListener('pagehide', saveNow);
  let connected = connectionStore.get();
  connectionStore.subscribe((next) => {
    if (next && !connected) {
      // Saved data shown unverified: ask the server who this is now that it answers again.
      if (offlineIdentityStore.get()) void queryClient.refetchQueries({ queryKey: meQuery.queryKey, exact: true });
      void s.outbox.reconnect();
    }
    connected = next;
  });
  setInterval(() => {
    if (s.outbox.list().some((e) => e.status === 'pending')) void s.outbox.flush();
  }, 15_000);
}

function requireState(): ControllerState {
  if (!state) throw new Error('El modo sin conexión aún no se inició.');
  return state;
}

/** Binds saved cache and outbox to the person shown in the frame. */
export function bindOfflineUser(userId: string): Promise<void> {
  const s = requireState();
  if (s.boundId === userId) return s.binding;
  s.boundId = userId;
  s.binding = (async () => {
    if (s.persister.owner && s.persister.owner !== userId) {
      keepOnlyMe(s.queryClient);
      await s.persister.clear();
    }
    s.persister.setUser(userId);
    s.persister.resume();
    const { kept } = await s.outbox.load(userId);
    restoredPendingStore.set(kept);
    if (kept > 0) void s.outbox.flush();
  })();
  return s.binding;
}

function forgetIdentities(s: ControllerState): void {
  s.boundId = null;
  s.verifiedId = null;
  s.hydratedOwner = null;
  s.pendingSaved = null;
  offlineIdentityStore.set(null);
}

export async function signOutOffline(): Promise<void> {
  const s = state;
  if (!s) return;
  forgetIdentities(s);
  restoredPendingStore.set(0);
  await Promise.all([s.persister.clear(), s.outbox.clear()]);
}

/** A 401: what was read is wiped; the person's queued writes stay for when they sign in again. */
export async function sessionExpiredOffline(): Promise<void> {
  const s = state;
  if (!s) return;
  forgetIdentities(s);
  await s.persister.clear();
}

/** Sends a write of an offline operation, or keeps it in the outbox until it can be sent. */
export async function submitOffline<P, R>(operation: OfflineOperation<P, R>, payload: P, options?: EnqueueOptions): Promise<SubmitResult<R>>;
export async function submitOffline<R = unknown>(type: string, payload: unknown, options?: EnqueueOptions): Promise<SubmitResult<R>>;
export async function submitOffline(given: string | AnyOperation, payload: unknown, options: EnqueueOptions = {}): Promise<SubmitResult> {
  const s = requireState();
  await s.binding;
  const result = await s.outbox.submit(given, payload, options);
  if (result.kind === 'queued') {
    const operation = typeof given === 'string' ? offlineOperations.get(given) : given;
    try {
      operation?.onQueued?.(payload as never);
    } catch {
      // Showing the change early is a courtesy: the change itself is kept either way.
    }
  }
  return result;
}

/** A form's write of an offline operation as a mutation: *sent* with the server's answer, or *queued*. */
export function useOfflineMutation<P, R>(operation: OfflineOperation<P, R>) {
  return useMutation({
    mutationFn: ({ payload, ...options }: EnqueueOptions & { payload: P }) => submitOffline(operation, payload, options),
  });
}

export function getOutbox(): Outbox {
  return requireState().outbox;
}

export function offlineQueryClient(): QueryClient {
  return requireState().queryClient;
}


/** A view's own writes still waiting in the outbox, e.g. a comment not sent yet under its task. */
export function usePendingOf<P>(operation: OfflineOperation<P, unknown>, test: (payload: P) => boolean): PendingEntry<P>[] {
  const entries = useStore(outboxEntriesStore);
  return entries.filter((e): e is PendingEntry<P> => offlineOperations.get(e.type) === operation && test(e.payload as P));
}

export type PendingEntry<P> = OutboxEntry & { payload: P };
