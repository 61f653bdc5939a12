import { SseParser, type SseMessage } from './sse.ts';

export type StreamState = 'connecting' | 'open' | 'reconnecting' | 'forbidden' | 'ended' | 'stopped';

const STEPS_S = [1, 2, 4, 8, 15, 30];
/** A connection held this long counts as healthy: the next failure starts the back-off again. */
export const HEALTHY_MS = 60_000;

/** About 1, 2, 4, 8, 15 s, then about 30 s, each ±20 % so that windows do not reconnect in step. */
export function backoffDelay(attempt: number, random: () => number = Math.random): number {
  const step = STEPS_S[Math.min(Math.max(attempt, 0), STEPS_S.length - 1)]!;
  return Math.round(step * 1000 * (0.8 + 0.4 * random()));
}

export interface StreamDeps {
  /** Opens the request; throws when no answer came back. */
  open(cursor: string, signal: AbortSignal): Promise<Response>;
  onState(state: StreamState): void;
  onEvent(type: string, data: Record<string, unknown>): void;
  now?: () => number;
  random?: () => number;
}

/** The one event-stream connection of the window, with its cursor and reconnection. */
export class ChannelStream {
  cursor = '';
  attempt = 0;
  state: StreamState = 'stopped';
  private running = false;
  private abort: AbortController | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  // Every connection and every stop takes a new generation: a stale connection ending late changes nothing.
  private generation = 0;
  private sessionEnded = false;
  private readonly now: () => number;

  constructor(private readonly deps: StreamDeps) {
    this.now = deps.now ?? Date.now;
  }

  get busy(): boolean {
    return this.abort !== null;
  }

  start(): void {
    if (this.running) return;
    this.running = true;
    this.attempt = 0;
    void this.connect();
  }

  stop(state: StreamState = 'stopped'): void {
    this.running = false;
    this.generation++;
    this.clearTimer();
    const abort = this.abort;
    this.abort = null;
    abort?.abort();
    this.report(state);
  }

  /** The network went away: the current connection ends and the retry cycle begins. */
  drop(): void {
    this.abort?.abort();
  }

  /** Reconnect now, unless a request or connection is already in progress. */
  nudge(): void {
    if (!this.running || this.abort) return;
    this.clearTimer();
    void this.connect();
  }

  private report(state: StreamState): void {
    if (state === this.state) return;
    this.state = state;
    this.deps.onState(state);
  }

  private clearTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private retryLater(): void {
    const delay = backoffDelay(this.attempt, this.deps.random);
    this.attempt++;
    this.report('reconnecting');
    this.timer = setTimeout(() => {
      this.timer = null;
      if (this.running) void this.connect();
    }, delay);
  }

  private async connect(): Promise<void> {
    const generation = ++this.generation;
    const controller = new AbortController();
    this.abort = controller;
    this.sessionEnded = false;
    this.report(this.attempt === 0 ? 'connecting' : 'reconnecting');
    const release = () => {
      if (this.abort === controller) this.abort = null;
    };
    let response: Response;
    try {
      response = await this.deps.open(this.cursor, controller.signal);
    } catch {
      release();
      if (generation === this.generation && this.running) this.retryLater();
      return;
    }
    if (generation !== this.generation || !this.running) {
      release();
      void response.body?.cancel().catch(() => undefined);
      return;
    }
    if (!response.ok || !response.body) {
      release();
      void response.body?.cancel().catch(() => undefined);
      if (response.status === 403) return this.stop('forbidden');
      if (response.status === 401 || response.status === 404) return this.stop('stopped');
      // The cursor was not a position of this server: start over without it.
      if (response.status === 400) this.cursor = '';
      return this.retryLater();
    }
    const openedAt = this.now();
    this.report('open');
    const parser = new SseParser();
    const decoder = new TextDecoder();
    const reader = response.body.getReader();
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done || generation !== this.generation) break;
        for (const message of parser.push(decoder.decode(value, { stream: true }))) this.handle(message);
      }
    } catch {
      // An aborted or broken read ends the connection like the end of the body.
    }
    release();
    if (generation !== this.generation || !this.running) return;
    if (this.sessionEnded) return this.stop('ended');
    if (this.now() - openedAt >= HEALTHY_MS) this.attempt = 0;
    this.retryLater();
  }

  private handle(message: SseMessage): void {
    if (message.id !== undefined) this.cursor = message.id;
    let data: unknown;
    try {
      data = JSON.parse(message.data);
    } catch {
      return;
    }
    const fields = data !== null && typeof data === 'object' && !Array.isArray(data) ? (data as Record<string, unknown>) : {};
    if (message.event === 'ready' && typeof fields.cursor === 'string') this.cursor = fields.cursor;
    if (message.event === 'session_ended') this.sessionEnded = true;
    this.deps.onEvent(message.event, fields);
  }
}
