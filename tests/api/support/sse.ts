import { sleep, type SessionAuth } from './client.ts';

export interface SseEvent {
  event: string;
  data: any;
  id?: string;
}

/** An open channel event stream (desktop session) that collects its events as they arrive. */
export class Stream {
  events: SseEvent[] = [];
  closed = false;
  private controller = new AbortController();
  private constructor(public response: Response) {}

  static async open(baseURL: string, auth: SessionAuth, query = '', headers: Record<string, string> = {}) {
    const controller = new AbortController();
    const response = await fetch(`${baseURL}/api/v1/channels/stream${query}`, {
      headers: { Authorization: `Bearer ${auth.token}`, ...headers },
      signal: controller.signal,
    });
    const s = new Stream(response);
    s.controller = controller;
    if (response.ok) void s.read();
    return s;
  }

  private async read() {
    const reader = this.response.body!.pipeThrough(new TextDecoderStream()).getReader();
    let buffer = '';
    try {
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        buffer += value;
        let end: number;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          const block = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          const event: SseEvent = { event: 'message', data: undefined };
          for (const line of block.split('\n')) {
            if (line.startsWith(':')) continue;
            const [field, ...rest] = line.split(':');
            const value = rest.join(':').replace(/^ /, '');
            if (field === 'event') event.event = value;
            if (field === 'data') event.data = JSON.parse(value);
            if (field === 'id') event.id = value;
          }
          if (event.data !== undefined) this.events.push(event);
        }
      }
    } catch {
      // aborted
    }
    this.closed = true;
  }

  of(type: string) {
    return this.events.filter((e) => e.event === type);
  }
  async waitFor(check: () => boolean, ms = 10_000) {
    const end = Date.now() + ms;
    while (!check()) {
      if (Date.now() > end) throw new Error(`no llegó a tiempo; recibido: ${JSON.stringify(this.events.map((e) => e.event))}`);
      await sleep(20);
    }
  }
  close() {
    this.controller.abort();
  }
}

