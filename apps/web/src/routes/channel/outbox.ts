import { ApiError, toApiError } from '../../lib/errors.ts';
import { TEXTS } from './model.ts';

/** A chat message on its way; held in memory only. */
export interface OutboxEntry {
  clientMessageId: string;
  channelId: string;
  body: string;
  companyId: string | null;
  mentions: string[];
  replyToMessageId: string | null;
  documentIds?: string[];
  createdAt: string;
  status: 'sending' | 'failed';
  error?: string;
}

export type NewEntry = Omit<OutboxEntry, 'createdAt' | 'status' | 'error'>;

export type SendResult<T = unknown> = { ok: true; data: T } | { ok: false; retryable: boolean; error: string };

/** How an answer to a send is read: 5xx, 429 and no answer at all may be tried again; the rest may not. */
export async function classifySend<T>(call: () => Promise<{ response: Response; data?: T; error?: unknown }>): Promise<SendResult<T>> {
  try {
    const { response, data, error } = await call();
    if (response.ok) return { ok: true, data: data as T };
    return { ok: false, retryable: response.status >= 500 || response.status === 429, error: toApiError(response.status, error).message };
  } catch (error) {
    if (error instanceof ApiError) return { ok: false, retryable: false, error: error.message };
    return { ok: false, retryable: true, error: TEXTS.noConnection };
  }
}

const EMPTY: readonly OutboxEntry[] = [];

/** The window's queue of chat messages: one attempt at a time per entry, kept in insertion order. */
export class MessageOutbox {
  private readonly entries = new Map<string, OutboxEntry>();
  private snapshot: readonly OutboxEntry[] = EMPTY;
  private byChannel = new Map<string, readonly OutboxEntry[]>();
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly sendFn: (entry: OutboxEntry) => Promise<SendResult>,
    private readonly now: () => Date = () => new Date(),
  ) {}

  get pendingCount(): number {
    return this.entries.size;
  }

  /** The same array until the next change, so subscribers re-render only on change. */
  list(channelId?: string): readonly OutboxEntry[] {
    if (channelId === undefined) return this.snapshot;
    let list = this.byChannel.get(channelId);
    if (!list) {
      list = this.snapshot.filter((e) => e.channelId === channelId);
      this.byChannel.set(channelId, list.length ? list : EMPTY);
    }
    return list.length ? list : EMPTY;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  send(entry: NewEntry): Promise<boolean> {
    this.entries.set(entry.clientMessageId, { ...entry, createdAt: this.now().toISOString(), status: 'sending' });
    this.changed();
    return this.attempt(entry.clientMessageId);
  }

  retry(clientMessageId: string): Promise<boolean> {
    const entry = this.entries.get(clientMessageId);
    if (!entry) return Promise.resolve(true);
    if (entry.status === 'sending') return Promise.resolve(false);
    this.entries.set(clientMessageId, { ...entry, status: 'sending', error: undefined });
    this.changed();
    return this.attempt(clientMessageId);
  }

  async retryAll(): Promise<void> {
    for (const entry of [...this.entries.values()]) {
      if (entry.status === 'failed') await this.retry(entry.clientMessageId);
    }
  }

  discard(clientMessageId: string): void {
    if (this.entries.delete(clientMessageId)) this.changed();
  }

  private async attempt(clientMessageId: string): Promise<boolean> {
    const entry = this.entries.get(clientMessageId);
    if (!entry) return true;
    const result = await this.sendFn(entry);
    if (!this.entries.has(clientMessageId)) return result.ok;
    if (result.ok) {
      this.entries.delete(clientMessageId);
    } else if (result.retryable) {
      this.entries.set(clientMessageId, { ...entry, status: 'failed', error: result.error });
    } else {
      this.entries.delete(clientMessageId);
    }
    this.changed();
    return result.ok;
  }

  private changed(): void {
    this.snapshot = [...this.entries.values()];
    this.byChannel = new Map();
    for (const listener of [...this.listeners]) listener();
  }
}
