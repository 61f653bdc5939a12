import { ApiError, isNetworkError } from '../errors.ts';
import type { KvStore } from './kv.ts';
import type { AnyOperation, OfflineOperation, OperationRegistry } from './operations.ts';

export type OutboxStatus = 'pending' | 'sending' | 'conflict' | 'rejected';

export interface OutboxError {
  status: number;
  code: string;
  message: string;
  current?: unknown;
}

export interface OutboxEntry {
  id: string;
  userId: string;
  type: string;
  companyId: string | null;
  payload: unknown;
  expectedVersion: number | null;
  entityKey: string | null;
  label: string;
  createdAt: string;
  attempts: number;
  status: OutboxStatus;
  nextAttemptAt: number | null;
  error: OutboxError | null;
}

export interface EnqueueOptions {
  companyId?: string | null;
  expectedVersion?: number | null;
}

export type SubmitResult<R = unknown> = { kind: 'sent'; result: R } | { kind: 'queued'; entry: OutboxEntry };

export const OUTBOX_KEY = 'outbox';
export const UNKNOWN_OPERATION_MESSAGE = 'Esta versión de la aplicación ya no reconoce este cambio.';

interface SavedOutbox {
  v: 1;
  userId: string;
  entries: OutboxEntry[];
}

/** A send with no answer by then is abandoned and resent later with the same key. */
export const SEND_TIMEOUT_MS = 30_000;

const NO_ANSWER: OutboxError = { status: 0, code: 'NETWORK', message: 'Sin conexión' };

// Refreshing after a send may wait for the connection (a paused refetch); nothing waits on it.
function afterSent(operation: OfflineOperation<unknown, unknown>, result: unknown, payload: unknown): void {
  void Promise.resolve()
    .then(() => operation.onSent?.(result, payload))
    .catch(() => undefined);
}

/** Waiting time after the n-th failed attempt: 1 s, 2 s, 4 s … up to 60 s. */
export function backoffMs(attempts: number): number {
  return Math.min(60_000, 1000 * 2 ** Math.max(0, attempts - 1));
}

type Outcome = 'sent' | 'retry' | 'auth' | 'conflict' | 'rejected';

function classify(error: unknown): { outcome: Exclude<Outcome, 'sent'>; error: OutboxError } {
  if (isNetworkError(error)) return { outcome: 'retry', error: NO_ANSWER };
  if (error instanceof ApiError) {
    const stored: OutboxError = { status: error.status, code: error.code, message: error.message };
    if (error.body.current !== undefined) stored.current = error.body.current;
    const s = error.status;
    if (s === 408 || s === 425 || s === 429 || s >= 500 || (s === 409 && error.code === 'IDEMPOTENCY_IN_PROGRESS'))
      return { outcome: 'retry', error: stored };
    if (s === 401) return { outcome: 'auth', error: stored };
    if (s === 409) return { outcome: 'conflict', error: stored };
    return { outcome: 'rejected', error: stored };
  }
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return { outcome: 'rejected', error: { status: 0, code: 'CLIENT_ERROR', message: text || 'Error inesperado' } };
}

export interface OutboxOptions {
  store: KvStore;
  registry: OperationRegistry;
  /** Sending needs a network and the server-verified person to be the owner. */
  sendingAllowed: () => boolean;
  now?: () => number;
  newId?: () => string;
}

/** One person's queued writes, sent in strict order, each exactly once. */
export class Outbox {
  private entries: OutboxEntry[] = [];
  private ownerId: string | null = null;
  private paused = false;
  private listeners = new Set<() => void>();
  private writing: Promise<void> | null = null;
  private nextWrite: 'save' | 'delete' | null = null;
  private flushing: Promise<void> | null = null;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  // Outcomes are kept only for entries whose form is waiting on them (submit).
  private awaiting = new Set<string>();
  private outcomes = new Map<string, { outcome: Outcome; result?: unknown; error?: unknown }>();
  private readonly now: () => number;
  private readonly newId: () => string;

  constructor(private readonly options: OutboxOptions) {
    this.now = options.now ?? Date.now;
    this.newId = options.newId ?? (() => crypto.randomUUID());
  }

  list(): readonly OutboxEntry[] {
    return this.entries;
  }

  get owner(): string | null {
    return this.ownerId;
  }

  get isPaused(): boolean {
    return this.paused;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  // Publishes first, then saves. Every save writes the whole outbox, so saves asked for while one
  // is running collapse into one with the latest state: the saved copy lags by at most one write
  // instead of a queue that a closed window cuts short (its sent changes would be sent again).
  // Before its owner is loaded the outbox is not the saved one: it writes nothing over it.
  private changed(): void {
    this.entries = [...this.entries];
    for (const listener of [...this.listeners]) listener();
    if (this.ownerId) this.persist('save');
  }

  private persist(kind: 'save' | 'delete'): void {
    this.nextWrite = kind;
    if (!this.writing) this.writing = this.drain();
  }

  private async drain(): Promise<void> {
    // Starts after `writing` is set, so that the loop's end and clearing it happen in one step.
    await null;
    for (let kind = this.nextWrite; kind; kind = this.nextWrite) {
      this.nextWrite = null;
      const owner = this.ownerId;
      const { store } = this.options;
      try {
        if (kind === 'delete') await store.delete(OUTBOX_KEY);
        else if (owner) await store.set<SavedOutbox>(OUTBOX_KEY, { v: 1, userId: owner, entries: this.entries });
      } catch {
        // A full or unavailable store keeps the outbox in memory; the next change tries again.
      }
    }
    this.writing = null;
  }

  /** Resolves once the saved copy holds the state of the last change (or its write failed). */
  async settled(): Promise<void> {
    while (this.writing) await this.writing;
  }

  private update(id: string, patch: Partial<OutboxEntry>): void {
    this.entries = this.entries.map((e) => (e.id === id ? { ...e, ...patch } : e));
  }

  async load(userId: string): Promise<{ kept: number; dropped: number }> {
    let saved: SavedOutbox | undefined;
    try {
      saved = await this.options.store.get<SavedOutbox>(OUTBOX_KEY);
    } catch {
      saved = undefined;
    }
    this.ownerId = userId;
    this.paused = false;
    if (saved && saved.v === 1 && saved.userId === userId && Array.isArray(saved.entries)) {
      // A send cut short by a closed window is safe to repeat: its idempotency key is unchanged.
      this.entries = saved.entries.map((e) => (e.status === 'sending' ? { ...e, status: 'pending', nextAttemptAt: null } : e));
      this.changed();
      return { kept: this.entries.length, dropped: 0 };
    }
    // Another person's changes are never sent with this account.
    const dropped = saved && Array.isArray(saved.entries) ? saved.entries.length : 0;
    this.entries = [];
    this.changed();
    return { kept: 0, dropped };
  }

  async clear(): Promise<void> {
    this.cancelRetry();
    this.entries = [];
    this.ownerId = null;
    this.outcomes.clear();
    this.changed();
    this.persist('delete');
    await this.settled();
  }

  /**
   * The operation itself, or a registered type. Either way it must be the registered one: a saved
   * entry finds its operation again by type after a restart.
   */
  private operationOf(given: string | AnyOperation): OfflineOperation<unknown, unknown> {
    const type = typeof given === 'string' ? given : given.type;
    const operation = this.options.registry.get(type);
    if (!operation || (typeof given !== 'string' && (operation as unknown) !== given))
      throw new Error(`Operación sin conexión no registrada: ${type}`);
    return operation;
  }

  enqueue(given: string | AnyOperation, payload: unknown, options: EnqueueOptions = {}): OutboxEntry {
    const operation = this.operationOf(given);
    const { type } = operation;
    if (!this.ownerId) throw new Error('No hay sesión para guardar cambios sin conexión.');
    const entry: OutboxEntry = {
      id: this.newId(),
      userId: this.ownerId,
      type,
      companyId: options.companyId ?? null,
      payload,
      expectedVersion: options.expectedVersion ?? null,
      entityKey: operation.entityKey?.(payload) ?? null,
      label: operation.describe(payload),
      createdAt: new Date(this.now()).toISOString(),
      attempts: 0,
      status: 'pending',
      nextAttemptAt: null,
      error: null,
    };
    this.entries = [...this.entries, entry];
    this.changed();
    return entry;
  }

  async submit<R = unknown>(given: string | AnyOperation, payload: unknown, options: EnqueueOptions = {}): Promise<SubmitResult<R>> {
    const operation = this.operationOf(given);
    if (!this.ownerId) {
      const result = (await operation.send(payload, {
        idempotencyKey: this.newId(),
        companyId: options.companyId ?? null,
        expectedVersion: options.expectedVersion ?? null,
      })) as R;
      afterSent(operation, result, payload);
      return { kind: 'sent', result };
    }
    const entry = this.enqueue(operation as AnyOperation, payload, options);
    this.awaiting.add(entry.id);
    let outcome: { outcome: Outcome; result?: unknown; error?: unknown } | undefined;
    try {
      await this.flush();
      if (!this.outcomes.has(entry.id) && this.entries.some((e) => e.id === entry.id && e.status === 'pending')) await this.flush();
    } finally {
      outcome = this.outcomes.get(entry.id);
      this.outcomes.delete(entry.id);
      this.awaiting.delete(entry.id);
    }
    if (outcome?.outcome === 'sent') return { kind: 'sent', result: outcome.result as R };
    if (outcome && (outcome.outcome === 'conflict' || outcome.outcome === 'rejected')) {
      // A final refusal goes back to the form, which shows it as it would without the outbox.
      this.entries = this.entries.filter((e) => e.id !== entry.id);
      this.changed();
      throw outcome.error;
    }
    return { kind: 'queued', entry: this.entries.find((e) => e.id === entry.id) ?? entry };
  }

  flush(): Promise<void> {
    if (!this.flushing) {
      this.flushing = this.runFlush().finally(() => {
        this.flushing = null;
      });
    }
    return this.flushing;
  }

  private async runFlush(): Promise<void> {
    for (;;) {
      if (!this.ownerId || this.paused || !this.options.sendingAllowed()) return;
      const entry = this.entries.find((e) => e.status === 'pending');
      if (!entry) return;
      const now = this.now();
      if (entry.nextAttemptAt !== null && entry.nextAttemptAt > now) {
        this.scheduleRetry(entry.nextAttemptAt - now);
        return;
      }
      const operation = this.options.registry.get(entry.type);
      if (!operation) {
        this.update(entry.id, {
          status: 'rejected',
          error: { status: 0, code: 'UNKNOWN_OPERATION', message: UNKNOWN_OPERATION_MESSAGE },
        });
        this.changed();
        continue;
      }
      const attempts = entry.attempts + 1;
      this.update(entry.id, { status: 'sending', attempts });
      this.changed();
      const abort = new AbortController();
      const timer = setTimeout(() => abort.abort(), SEND_TIMEOUT_MS);
      const gaveUp = new Promise<never>((_, reject) => abort.signal.addEventListener('abort', () => reject(abort.signal.reason)));
      try {
        const result = await Promise.race([
          operation.send(entry.payload, {
            idempotencyKey: entry.id,
            companyId: entry.companyId,
            expectedVersion: entry.expectedVersion,
            signal: abort.signal,
          }),
          gaveUp,
        ]);
        this.afterSuccess(entry, operation, result);
        if (this.awaiting.has(entry.id)) this.outcomes.set(entry.id, { outcome: 'sent', result });
        afterSent(operation, result, entry.payload);
      } catch (error) {
        // A lost answer says nothing of the change: it is resent like any failed connection.
        const { outcome, error: stored } = abort.signal.aborted ? { outcome: 'retry' as const, error: NO_ANSWER } : classify(error);
        if (this.awaiting.has(entry.id)) this.outcomes.set(entry.id, { outcome, error });
        if (outcome === 'retry') {
          const wait = backoffMs(attempts);
          this.update(entry.id, { status: 'pending', error: stored, nextAttemptAt: this.now() + wait });
          this.changed();
          this.scheduleRetry(wait);
          return;
        }
        if (outcome === 'auth') {
          // An expired session is not the change's fault: the attempt is not counted.
          this.update(entry.id, { status: 'pending', error: stored, attempts: attempts - 1 });
          this.paused = true;
          this.changed();
          return;
        }
        this.update(entry.id, { status: outcome, error: stored });
        this.changed();
      } finally {
        clearTimeout(timer);
      }
    }
  }

  private afterSuccess(entry: OutboxEntry, operation: OfflineOperation<unknown, unknown>, result: unknown): void {
    const version = operation.versionOf?.(result);
    this.entries = this.entries.filter((e) => e.id !== entry.id);
    // Consecutive own edits of one record: the next one is based on what this one produced.
    if (entry.entityKey && entry.expectedVersion !== null && typeof version === 'number') {
      this.entries = this.entries.map((e) =>
        e.status === 'pending' && e.entityKey === entry.entityKey && e.expectedVersion === entry.expectedVersion
          ? { ...e, expectedVersion: version }
          : e,
      );
    }
    this.changed();
  }

  private scheduleRetry(waitMs: number): void {
    this.cancelRetry();
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      void this.flush();
    }, waitMs + 50);
  }

  private cancelRetry(): void {
    if (this.retryTimer) clearTimeout(this.retryTimer);
    this.retryTimer = null;
  }

  reconnect(): Promise<void> {
    this.paused = false;
    this.entries = this.entries.map((e) => (e.status === 'pending' ? { ...e, nextAttemptAt: null } : e));
    this.changed();
    return this.flush();
  }

  /**
   * A queued entry that never left the device takes a newer payload (a creation edited before it
   * was sent). Once an attempt was made the server may hold the first payload under the same key,
   * so the entry is left alone.
   */
  amend(id: string, payload: unknown): boolean {
    const entry = this.entries.find((e) => e.id === id);
    if (!entry || entry.status !== 'pending' || entry.attempts > 0) return false;
    const operation = this.options.registry.get(entry.type);
    this.update(id, { payload, label: operation?.describe(payload) ?? entry.label });
    this.changed();
    return true;
  }

  discard(id: string): void {
    this.entries = this.entries.filter((e) => e.id !== id);
    this.changed();
  }

  retry(id: string): Promise<void> {
    this.update(id, { status: 'pending', nextAttemptAt: null, error: null });
    this.changed();
    return this.flush();
  }

  applyOverCurrent(id: string, currentVersion: number): Promise<void> {
    const entry = this.entries.find((e) => e.id === id);
    if (!entry || entry.status !== 'conflict') return Promise.resolve();
    // A different request: it needs a new idempotency key.
    this.update(id, { id: this.newId(), expectedVersion: currentVersion, status: 'pending', nextAttemptAt: null, error: null });
    this.changed();
    return this.flush();
  }
}
