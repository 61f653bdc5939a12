import { QueryClient } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../src/lib/errors.ts';
import { channelKeys } from '../src/routes/channel/api.ts';
import { applyEvent } from '../src/routes/channel/events.ts';
import {
  badgeCounts,
  badgeText,
  buildImmediateNotice,
  dayLabel,
  downloadName,
  joinLatest,
  mentionedMembers,
  mergeById,
  mergeMessages,
  newestMessages,
  normalizeName,
  richParts,
  taskTitleFrom,
  type Message,
  type MessagePage,
  type Preferences,
} from '../src/routes/channel/model.ts';
import { preferencesBody, settingsBody, settingsSchema } from '../src/routes/channel/forms.ts';
import { mentionMatches } from '../src/components/MentionSuggestions.tsx';
import { classifySend, MessageOutbox, type SendResult } from '../src/routes/channel/outbox.ts';
import { SseParser } from '../src/routes/channel/sse.ts';
import { backoffDelay, ChannelStream, type StreamState } from '../src/routes/channel/stream.ts';

vi.mock('../src/lib/client.ts', () => ({ api: {} }));

describe('event-stream parser', () => {
  const parse = (...chunks: string[]) => {
    const p = new SseParser();
    return chunks.flatMap((c) => p.push(c));
  };

  it.each([
    ['CR at a chunk end and LF at the next start make one line end', ['data: a\r', '\n\r\n'], [{ event: 'message', data: 'a' }]],
    ['a CR ending the chunk waits for the next one, then ends its line', ['event: x\rdata: 1\r\r', 'data: 2'], [{ event: 'x', data: '1' }]],
    ['data lines join with a line feed; one space after the colon is dropped', ['data: a\ndata:b\ndata:  c\n\n'], [{ event: 'message', data: 'a\nb\n c' }]],
    ['an empty data line appends an empty line', ['data\ndata: z\n\n'], [{ event: 'message', data: '\nz' }]],
    ['comments and unknown fields are ignored', [': keep-alive\nretry: 10\nfoo: bar\ndata: 1\n\n'], [{ event: 'message', data: '1' }]],
    ['a block without data emits nothing and its name does not leak', ['event: x\n\ndata: 2\n\n'], [{ event: 'message', data: '2' }]],
    ['a line split across chunks is joined', ['da', 'ta: he', 'llo\n', '\n'], [{ event: 'message', data: 'hello' }]],
    ['text after the last line end waits', ['data: 1\n\ndata: 2'], [{ event: 'message', data: '1' }]],
  ])('%s', (_name, chunks, expected) => {
    expect(parse(...chunks)).toEqual(expected);
  });

  it('carries the last id over later blocks and ignores an id with NUL', () => {
    expect(parse('id: 7\ndata: a\n\n', 'data: b\n\n', 'id: 9\0x\ndata: c\n\n', 'id: 10\ndata: d\n\n')).toEqual([
      { event: 'message', data: 'a', id: '7' },
      { event: 'message', data: 'b', id: '7' },
      { event: 'message', data: 'c', id: '7' },
      { event: 'message', data: 'd', id: '10' },
    ]);
  });

  it('drops an unfinished block at the end of the stream', () => {
    const p = new SseParser();
    expect(p.push('data: half\n')).toEqual([]);
    expect(p.end()).toEqual([]);
    expect(p.push('data: next\n\n')).toEqual([{ event: 'message', data: 'next' }]);
  });
});

describe('back-off', () => {
  it.each([
    [0, 0, 800],
    [0, 1, 1200],
    [1, 0.5, 2000],
    [3, 0.5, 8000],
    [4, 0.5, 15000],
    [5, 0, 24000],
    [40, 1, 36000],
  ])('attempt %i with random %f waits %i ms', (attempt, random, expected) => {
    expect(backoffDelay(attempt, () => random)).toBe(expected);
  });
});

/** A response whose body the test writes to and ends. */
function streamResponse(status = 200) {
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  const body = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) });
  const encoder = new TextEncoder();
  return {
    response: new Response(status === 200 ? body : null, { status }),
    write: (text: string) => controller.enqueue(encoder.encode(text)),
    end: () => controller.close(),
  };
}

describe('stream connection', () => {
  let now = 0;
  beforeEach(() => {
    vi.useFakeTimers();
    now = 0;
  });
  afterEach(() => vi.useRealTimers());

  function setup(answers: (() => Response | Promise<Response>)[]) {
    const states: StreamState[] = [];
    const events: [string, unknown][] = [];
    const cursors: string[] = [];
    const stream = new ChannelStream({
      open: async (cursor) => {
        cursors.push(cursor);
        const next = answers.shift();
        if (!next) return new Promise<Response>(() => undefined);
        return next();
      },
      onState: (s) => states.push(s),
      onEvent: (type, data) => events.push([type, data]),
      now: () => now,
      random: () => 0.5,
    });
    return { stream, states, events, cursors };
  }

  it('a 400 drops the cursor and reconnects without it; 403 ends in forbidden with no more attempts', async () => {
    const first = streamResponse();
    const { stream, states, cursors } = setup([() => first.response, () => new Response(null, { status: 400 }), () => new Response(null, { status: 403 })]);
    stream.start();
    await vi.advanceTimersByTimeAsync(0);
    first.write('id: 42\ndata: {}\n\n');
    first.end();
    await vi.advanceTimersByTimeAsync(1000);
    await vi.advanceTimersByTimeAsync(2000);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(cursors).toEqual(['', '42', '']);
    expect(states.at(-1)).toBe('forbidden');
  });

  it.each([
    ['70 s', 70_000, 1000],
    ['10 s', 10_000, 2000],
  ])('a connection that drops after %s waits about %i ms next', async (_label, heldMs, wait) => {
    const failing = () => Promise.reject(new TypeError('Failed to fetch'));
    const held = streamResponse();
    const { stream, cursors } = setup([failing, () => held.response, failing]);
    stream.start();
    await vi.advanceTimersByTimeAsync(1000); // first failure waits 1 s, then the connection opens
    now += heldMs;
    held.end();
    await vi.advanceTimersByTimeAsync(wait - 1);
    expect(cursors).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(cursors).toHaveLength(3);
  });

  it('skips data that is not JSON but keeps its id, takes the ready cursor, and ends on session_ended', async () => {
    const conn = streamResponse();
    const { stream, states, events } = setup([() => conn.response]);
    stream.start();
    await vi.advanceTimersByTimeAsync(0);
    conn.write('id: 5\ndata: not json\n\n');
    await vi.advanceTimersByTimeAsync(0);
    expect(stream.cursor).toBe('5');
    conn.write('event: session_ended\ndata: {}\n\nevent: ready\ndata: {"cursor":"77"}\n\n');
    conn.end();
    await vi.advanceTimersByTimeAsync(0);
    expect(events.map(([t]) => t)).toEqual(['session_ended', 'ready']);
    expect(stream.cursor).toBe('77');
    expect(states).toEqual(['connecting', 'open', 'ended']);
  });

  it('nudge does nothing while a request is in progress and reconnects at once while waiting', async () => {
    const { stream, cursors } = setup([() => Promise.reject(new TypeError('x'))]);
    stream.start();
    stream.nudge();
    await vi.advanceTimersByTimeAsync(0);
    expect(cursors).toHaveLength(1);
    stream.nudge();
    await vi.advanceTimersByTimeAsync(0);
    expect(cursors).toHaveLength(2);
    stream.stop();
  });
});

describe('message outbox', () => {
  const entry = (id: string) => ({ clientMessageId: id, channelId: 'c1', body: 'hola', companyId: null, mentions: [], replyToMessageId: null });
  const reply = (status: number, body: unknown = { message: `m${status}` }) => async () => ({
    response: new Response(null, { status }),
    data: status < 300 ? body : undefined,
    error: status >= 300 ? body : undefined,
  });

  it.each([
    ['a 2xx', reply(201, { id: 'x' }), { ok: true, data: { id: 'x' } }],
    ['a 503', reply(503), { ok: false, retryable: true, error: 'm503' }],
    ['a 429', reply(429), { ok: false, retryable: true, error: 'm429' }],
    ['a 403', reply(403), { ok: false, retryable: false, error: 'm403' }],
    ['a 422', reply(422), { ok: false, retryable: false, error: 'm422' }],
    ['a thrown ApiError', () => Promise.reject(new ApiError(409, { message: 'archivado' })), { ok: false, retryable: false, error: 'archivado' }],
    ['no network', () => Promise.reject(new TypeError('Failed to fetch')), { ok: false, retryable: true, error: 'Sin conexión' }],
  ])('%s', async (_name, call, expected) => {
    expect(await classifySend(call as never)).toEqual(expected);
  });

  it('keeps a retryable failure, removes a final one, and retries failed entries in order with the same id', async () => {
    const results: SendResult[] = [
      { ok: false, retryable: true, error: 'Sin conexión' },
      { ok: false, retryable: false, error: 'no' },
      { ok: true, data: null },
    ];
    const sent: string[] = [];
    const outbox = new MessageOutbox(async (e) => {
      sent.push(e.clientMessageId);
      return results.shift() ?? { ok: true, data: null };
    });
    const seen = vi.fn();
    outbox.subscribe(seen);
    expect(await outbox.send(entry('a'))).toBe(false);
    expect(outbox.list('c1').map((e) => [e.clientMessageId, e.status, e.error])).toEqual([['a', 'failed', 'Sin conexión']]);
    expect(await outbox.send(entry('b'))).toBe(false);
    expect(outbox.pendingCount).toBe(1);
    const snapshot = outbox.list('c1');
    expect(outbox.list('c1')).toBe(snapshot);
    await outbox.retryAll();
    expect(sent).toEqual(['a', 'b', 'a']);
    expect(outbox.pendingCount).toBe(0);
    expect(outbox.list()).toEqual([]);
    expect(seen).toHaveBeenCalled();
    expect(await outbox.retry('gone')).toBe(true);
  });
});

describe('cache merge', () => {
  const message = (seq: number, version = 1, extra: Partial<Message> = {}): Message =>
    ({ id: `m${seq}`, seq, version, kind: 'text', authorId: 'u2', authorName: 'Julián', body: `b${seq}`, mentions: [], ...extra }) as Message;

  it.each([
    ['replaces a newer version', [{ id: 'a', version: 2, v: 'old' }], { id: 'a', version: 3, v: 'new' }, false, ['new']],
    ['keeps the cache when the incoming version is lower', [{ id: 'a', version: 3, v: 'kept' }], { id: 'a', version: 2, v: 'older' }, false, ['kept']],
    ['does not append unless asked', [{ id: 'a', version: 1, v: 'a' }], { id: 'b', version: 1, v: 'b' }, false, ['a']],
    ['appends when asked', [{ id: 'a', version: 1, v: 'a' }], { id: 'b', version: 1, v: 'b' }, true, ['a', 'b']],
  ])('%s', (_name, list, incoming, append, expected) => {
    expect(mergeById(list, incoming, append).map((r) => r.v)).toEqual(expected);
  });

  function clientWithPage(items: Message[]) {
    const client = new QueryClient();
    client.setQueryData<MessagePage>(channelKeys.messages('c1'), { items, hasMoreBefore: false, channelSeq: items.at(-1)?.seq ?? 0 });
    return client;
  }
  const page = (client: QueryClient) => client.getQueryData<MessagePage>(channelKeys.messages('c1'))!;

  it.each([
    ['an older page joins in front', [1, 2], true, [1, 2, 5, 6, 7]],
    ['a new message joins at the end', [8], true, [5, 6, 7, 8]],
    ['one between joins in its place', [4, 6.5], true, [4, 5, 6, 6.5, 7]],
    ['nothing is added unless asked', [1, 8], false, [5, 6, 7]],
  ])('merges messages: %s', (_name, seqs, append, expected) => {
    const page: MessagePage = { items: [message(5), message(6), message(7)], hasMoreBefore: true, channelSeq: 7 };
    expect(mergeMessages(page, seqs.map((q) => message(q)), append).items.map((m) => m.seq)).toEqual(expected);
  });

  it('replaces a message by a newer version only', () => {
    const page: MessagePage = { items: [message(5, 2), message(6, 2)], hasMoreBefore: false, channelSeq: 6 };
    const merged = mergeMessages(page, [message(5, 1, { body: 'vieja' }), message(6, 3, { body: 'nueva' })], true);
    expect(merged.items.map((m) => m.body)).toEqual(['b5', 'nueva']);
    expect(mergeMessages(page, [message(5, 1)], true)).toBe(page);
  });

  it('saves the newest messages of a long conversation, and keeps older loaded ones when the latest page read again overlaps them', () => {
    const at = (from: number, to: number, hasMoreBefore: boolean): MessagePage => ({
      items: Array.from({ length: to - from + 1 }, (_, i) => message(from + i, 1, { body: 'antes' })),
      hasMoreBefore,
      channelSeq: to,
    });
    const latest = { ...at(51, 100, true), items: at(51, 100, true).items.map((m) => ({ ...m, body: 'ahora' })) };
    const joined = joinLatest(at(1, 80, false), latest);
    expect(joined.items.map((m) => m.seq)).toEqual(Array.from({ length: 100 }, (_, i) => i + 1));
    expect([joined.items[49]!.body, joined.items[50]!.body, joined.hasMoreBefore]).toEqual(['antes', 'ahora', false]);
    expect(joinLatest(at(10, 40, true), latest)).toBe(latest);
    expect(joinLatest(undefined, latest)).toBe(latest);
    // What reached the cache while the page was being read is not taken away by its answer.
    const during = { ...at(51, 101, true), channelSeq: 101 };
    during.items[0] = message(51, 2, { body: 'editado' });
    const kept = joinLatest(during, latest);
    expect([kept.items.at(-1)!.seq, kept.items[0]!.body, kept.items[1]!.body, kept.channelSeq]).toEqual([101, 'editado', 'ahora', 101]);
    expect(joinLatest(during, { items: [], hasMoreBefore: false, channelSeq: 0 }).items).toHaveLength(51);
    const saved = newestMessages(at(1, 150, false));
    expect([saved.items[0]!.seq, saved.items.length, saved.hasMoreBefore]).toEqual([51, 100, true]);
  });

  it('appends a created message in seq order and raises channelSeq; an older update changes nothing', () => {
    const client = clientWithPage([message(1), message(3, 2)]);
    applyEvent(client, 'message.created', { channelId: 'c1', seq: 4, message: message(2) });
    expect(page(client).items.map((m) => m.seq)).toEqual([1, 2, 3]);
    expect(page(client).channelSeq).toBe(4);
    applyEvent(client, 'message.updated', { channelId: 'c1', seq: 4, message: message(3, 1, { body: 'older' }) });
    expect(page(client).items[2]!.body).toBe('b3');
    applyEvent(client, 'message.updated', { channelId: 'c1', seq: 4, message: message(9) });
    expect(page(client).items).toHaveLength(3);
  });

  it('an item update with a lower version leaves the cached item page unchanged', () => {
    const client = new QueryClient();
    const key = [...channelKeys.items('c1'), { vista: 'lista' }];
    const cached = { items: [{ id: 'i1', version: 5, title: 'actual' }] };
    client.setQueryData(key, cached);
    applyEvent(client, 'item.updated', { channelId: 'c1', item: { id: 'i1', version: 4, title: 'vieja' } });
    expect(client.getQueryData(key)).toBe(cached);
    applyEvent(client, 'item.deleted', { channelId: 'c1', itemId: 'i1' });
    expect(client.getQueryData<typeof cached>(key)!.items).toEqual([]);
  });

  it('removes a message the person may no longer see', () => {
    const client = clientWithPage([message(1), message(2)]);
    applyEvent(client, 'entity.unavailable', { channelId: 'c1', id: 'm1', entityType: 'message' });
    expect(page(client).items.map((m) => m.id)).toEqual(['m2']);
  });
});

describe('immediate notices', () => {
  const prefs = (over: Partial<Preferences> = {}): Preferences => ({ notifyLevel: 'all', showPreview: false, mutedUntil: null, ...over });
  const created = (over: Record<string, unknown> = {}) => ({
    type: 'message.created',
    message: { kind: 'text' as const, authorId: 'u2', authorName: 'Julián Pérez', body: 'x'.repeat(70), mentions: [] as string[], ...over },
  });
  const NOW = Date.parse('2026-12-01T12:00:00Z');

  it.each([
    ['level none', created(), prefs({ notifyLevel: 'none' }), null],
    ['muted until later', created(), prefs({ mutedUntil: '2026-12-01T13:00:00Z' }), null],
    ['a mute that has passed', created(), prefs({ mutedUntil: '2026-12-01T11:00:00Z' }), { title: 'Mensajes nuevos en tu canal directo' }],
    ['a plain message at mentions_and_assigned', created(), prefs({ notifyLevel: 'mentions_and_assigned' }), null],
    ['a mention at mentions_and_assigned', created({ mentions: ['me'] }), prefs({ notifyLevel: 'mentions_and_assigned' }), { title: 'Te mencionaron en el canal directo' }],
    ['the person’s own message', created({ authorId: 'me' }), prefs(), null],
    ['a system message', created({ kind: 'system' }), prefs(), null],
    ['a preview cut to 60 characters', created(), prefs({ showPreview: true }), { title: 'Mensajes nuevos en tu canal directo', body: `Julián Pérez: ${'x'.repeat(60)}` }],
    ['an item assigned by someone else', { type: 'item.created', item: { responsibleIds: ['me'], createdById: 'u2' } }, prefs({ notifyLevel: 'mentions_and_assigned' }), { title: 'Tienes un pendiente nuevo' }],
    ['an item the person created', { type: 'item.created', item: { responsibleIds: ['me'], createdById: 'me' } }, prefs(), null],
  ])('%s', (_name, event, me, expected) => {
    expect(buildImmediateNotice(event, me, 'me', NOW)).toEqual(expected);
  });
});

describe('names, mentions and text', () => {
  const members = [
    { userId: 'm', displayName: 'Mariana Ortega Ruiz' },
    { userId: 'j', displayName: 'JULIÁN Pérez' },
  ];

  it.each([
    ['capitals and accents do not matter', 'hola @julian, ¿vienes?', ['j']],
    ['a prefix of the first name mentions nobody', '@Mari revisa', []],
    ['an @ inside an address is no mention', 'correo mariana@x.mx y a@Julián', []],
    ['both members', '@Mariana y @Julián', ['m', 'j']],
  ])('%s', (_name, text, expected) => {
    expect(mentionedMembers(text, members)).toEqual(expected);
  });

  it('normalises names and offers members by the beginning of their first name only', () => {
    expect(normalizeName('JULIÁN')).toBe('julian');
    const members = [{ id: 'j', name: 'Julián Pérez Soto' }];
    expect(mentionMatches(members, 'jul', 'first-name')).toEqual(members);
    expect(mentionMatches(members, 'Pér', 'first-name')).toEqual([]);
    expect(mentionMatches(members, 'Pér')).toEqual(members);
  });

  it('never reads markup: links and mentions are the only parts', () => {
    expect(richParts('<img src=x onerror=alert(1)> @jul https://a.mx/x?y=1"z', ['Julián'])).toEqual([
      { kind: 'text', text: '<img src=x onerror=alert(1)> ' },
      { kind: 'mention', text: '@jul', known: true },
      { kind: 'text', text: ' ' },
      { kind: 'link', href: 'https://a.mx/x?y=1' },
      { kind: 'text', text: '"z' },
    ]);
  });

  it.each([
    ['\n\n  Revisar contrato \nmás', 'Revisar contrato'],
    ['a'.repeat(201), `${'a'.repeat(199)}…`],
    [null, ''],
  ])('task title of %j', (body, expected) => {
    expect(taskTitleFrom(body)).toBe(expected);
  });

  it.each([
    ['attachment; filename="canal-directo-conversacion.md"', 'canal-directo-conversacion.md'],
    ['attachment; filename="../../etc/passwd"', 'passwd'],
    [null, 'canal-directo.csv'],
  ])('download name from %j', (header, expected) => {
    expect(downloadName(header, 'canal-directo.csv')).toBe(expected);
  });

  it('labels days in Mexico City', () => {
    const now = '2026-12-02T05:30:00Z'; // 1 Dec, 23:30 in Mexico City
    expect(dayLabel('2026-12-01T07:00:00Z', now)).toBe('Hoy');
    expect(dayLabel('2026-12-01T05:00:00Z', now)).toBe('Ayer');
    expect(dayLabel('2026-11-27T18:00:00Z', now)).toBe('viernes, 27 de noviembre');
  });
});

describe('sidebar badge', () => {
  const summary = (unreadCount: number, waitingOnMe: number) => ({ unreadCount, itemCounts: { waitingOnMe } }) as never;

  it.each([
    [[], null],
    [[summary(0, 0)], null],
    [[summary(3, 1), summary(0, 2)], '6'],
    [[summary(99, 0)], '99'],
    [[summary(90, 10)], '99+'],
  ])('%j shows %s', (list, expected) => {
    const { unread, waiting } = badgeCounts(list);
    expect(badgeText(unread + waiting)).toBe(expected);
  });
});

describe('channel forms', () => {
  it.each([
    ['1', true],
    ['168', true],
    ['0', false],
    ['169', false],
    ['1.5', false],
    ['', false],
    [' 8', false],
  ])('reply hours %j valid: %s', (noReplyHours, valid) => {
    expect(settingsSchema.safeParse({ title: '', noReplyHours }).success).toBe(valid);
  });

  it('sends a blank title as none and the hours as a number', () => {
    expect(settingsBody({ title: '   ', noReplyHours: '24' }, 3)).toEqual({ version: 3, title: null, settings: { noReplyHours: 24 } });
    expect(settingsBody({ title: ' Pendientes ', noReplyHours: '8' }, 3).title).toBe('Pendientes');
  });

  it('silences from now for the chosen hours, or not at all', () => {
    const now = Date.parse('2026-12-01T10:00:00Z');
    expect(preferencesBody({ notifyLevel: 'none', showPreview: false, mute: '8' }, 2, now)).toEqual({
      version: 2,
      notifyLevel: 'none',
      showPreview: false,
      mutedUntil: '2026-12-01T18:00:00.000Z',
    });
    expect(preferencesBody({ notifyLevel: 'all', showPreview: true, mute: '0' }, 2, now).mutedUntil).toBeNull();
  });
});
