import type { components } from '@tsl/contracts';
import { addDays, formatLongDay, localDateOf, todayInZone, type Instant } from '../../lib/format.ts';

/** The module's one name: folder and query root. */
export { CHANNEL, DIRECT_CHANNEL } from '../module-names.ts';
export { newestMessages } from './device.ts';

type S = components['schemas'];
export type ChannelSummary = S['ChannelSummary'];
// The generated detail types its `me` as an empty record; the contract's fields are these.
export type Channel = Omit<S['Channel'], 'me'> & { me: S['ChannelPreferences'] & { version: number } };
export type ChannelMember = S['ChannelMember'];
export type Message = S['ChannelMessage'];
export type MessagePage = S['ChannelMessagePage'];
export type Revision = S['ChannelRevision'];
export type NotifyLevel = S['ChannelNotifyLevel'];
export type Preferences = S['ChannelPreferences'];
export type TaskPriority = S['TaskPriority'];

export const TEXTS = {
  title: 'Canal directo',
  description: 'Conversación privada entre la Dirección y la Asistencia, con los pendientes de cada empresa.',
  noPermission: 'No tienes permiso para el Canal directo.',
  notFound: 'Este registro no existe o no tienes acceso.',
  reconnecting: 'Reconectando… Los mensajes nuevos aparecerán al volver la conexión.',
  forbidden: 'Ya no tienes acceso al Canal directo.',
  ended: 'Tu sesión terminó. Vuelve a iniciar sesión para seguir en el canal.',
  sendFailed: 'No se pudo enviar el mensaje. Revisa las menciones o la empresa elegida.',
  noConnection: 'Sin conexión',
} as const;

// --- merging records into cached lists ------------------------------------------------------------

interface Versioned {
  id: string;
  version?: number;
}

/** Replaces the record of the same id unless the incoming one is older; appends only when asked. */
export function mergeById<T extends Versioned>(list: readonly T[], incoming: T, append = false, sort?: (a: T, b: T) => number): T[] {
  const index = list.findIndex((r) => r.id === incoming.id);
  let next: T[];
  if (index >= 0) {
    const cached = list[index]!;
    // A cache never goes back in version: an older event or answer arriving late is dropped.
    if (typeof incoming.version === 'number' && typeof cached.version === 'number' && incoming.version < cached.version) return list as T[];
    next = list.slice();
    next[index] = incoming;
  } else if (append) {
    next = [...list, incoming];
  } else {
    return list as T[];
  }
  return sort ? next.sort(sort) : next;
}

export function removeById<T extends { id: string }>(list: readonly T[], id: string): T[] {
  return list.some((r) => r.id === id) ? list.filter((r) => r.id !== id) : (list as T[]);
}

export const bySeq = (a: { seq: number }, b: { seq: number }) => a.seq - b.seq;


/**
 * The latest page read again over what is loaded. Older messages already shown stay when the two
 * overlap, so a refresh does not take away what the person scrolled back to; without an overlap
 * the latest page replaces them. What reached the cache while the page was being read (a message
 * just sent, a newer edit from the stream) is not older than the answer, so it stays too.
 */
export function joinLatest(current: MessagePage | undefined, latest: MessagePage): MessagePage {
  const loaded = current?.items ?? [];
  if (!current || !loaded.length) return latest;
  const top = latest.items[latest.items.length - 1]?.seq ?? 0;
  const first = latest.items[0]?.seq ?? top + 1;
  let tail = loaded.length;
  while (tail > 0 && loaded[tail - 1]!.seq >= first) tail--;
  const newer: Message[] = [];
  const bumped = new Map<string, Message>();
  for (const m of loaded.slice(tail)) {
    if (m.seq > top) newer.push(m);
    else bumped.set(m.id, m);
  }
  const older = latest.hasMoreBefore && tail < loaded.length ? loaded.slice(0, tail) : [];
  let replaced = false;
  const items = latest.items.map((m) => {
    const mine = bumped.get(m.id);
    if (!mine || mine.version <= m.version) return m;
    replaced = true;
    return mine;
  });
  if (!older.length && !newer.length && !replaced) return latest;
  return {
    ...latest,
    items: older.length || newer.length ? [...older, ...items, ...newer] : items,
    hasMoreBefore: older.length ? current.hasMoreBefore : latest.hasMoreBefore,
    channelSeq: Math.max(latest.channelSeq, current.channelSeq),
  };
}

/**
 * Merges messages into a page, keeping it ascending by seq, in one pass: a page of older messages
 * joins in front and new ones at the end without sorting a long conversation again.
 */
export function mergeMessages(page: MessagePage, incoming: readonly Message[], append: boolean): MessagePage {
  if (!incoming.length) return page;
  const fresh = new Map(incoming.map((m) => [m.id, m]));
  let replaced = false;
  const items = page.items.map((cached) => {
    const next = fresh.get(cached.id);
    if (!next) return cached;
    fresh.delete(cached.id);
    // A cache never goes back in version: an older event or answer arriving late is dropped.
    if (next.version < cached.version) return cached;
    replaced = true;
    return next;
  });
  const added = append ? [...fresh.values()].sort(bySeq) : [];
  if (!added.length) return replaced ? { ...page, items } : page;
  const first = items[0]?.seq ?? Infinity;
  const last = items[items.length - 1]?.seq ?? -Infinity;
  if (added[0]!.seq > last) return { ...page, items: items.concat(added) };
  if (added[added.length - 1]!.seq < first) return { ...page, items: added.concat(items) };
  return { ...page, items: items.concat(added).sort(bySeq) };
}

// --- names and mentions ---------------------------------------------------------------------------

/** Capitals and accents do not tell names apart. */
export function normalizeName(text: string): string {
  return text.normalize('NFD').replace(/\p{M}/gu, '').toLocaleLowerCase('es-MX');
}

export function firstNameOf(displayName: string | null | undefined): string {
  return (displayName ?? '').trim().split(/\s+/)[0] ?? '';
}

const MENTION_WORD = /(^|[^\p{L}\p{N}_])@([\p{L}\p{M}\p{N}_]+)/gu;

/** The members named by a whole first name after an `@` that does not sit inside a word. */
export function mentionedMembers(text: string, members: readonly Pick<ChannelMember, 'userId' | 'displayName'>[]): string[] {
  const words = new Set<string>();
  for (const match of text.normalize('NFC').matchAll(MENTION_WORD)) words.add(normalizeName(match[2]!));
  return members
    .filter((m) => {
      const first = normalizeName(firstNameOf(m.displayName));
      return first !== '' && words.has(first);
    })
    .map((m) => m.userId);
}

// --- rich text: links and mentions only, never markup ---------------------------------------------

export type RichPart = { kind: 'text'; text: string } | { kind: 'link'; href: string } | { kind: 'mention'; text: string; known: boolean };

const RICH = /(https?:\/\/[^\s<>"]+)|(@\p{L}[\p{L}\p{N}._-]*)/gu;

export function richParts(text: string, memberFirstNames: readonly string[]): RichPart[] {
  const firsts = memberFirstNames.map(normalizeName).filter(Boolean);
  const parts: RichPart[] = [];
  let last = 0;
  for (const match of text.matchAll(RICH)) {
    if (match.index > last) parts.push({ kind: 'text', text: text.slice(last, match.index) });
    if (match[1]) parts.push({ kind: 'link', href: match[1] });
    else {
      const token = normalizeName(match[2]!.slice(1));
      parts.push({ kind: 'mention', text: match[2]!, known: firsts.some((f) => f.startsWith(token)) });
    }
    last = match.index + match[0].length;
  }
  if (last < text.length) parts.push({ kind: 'text', text: text.slice(last) });
  return parts;
}

// --- labels ---------------------------------------------------------------------------------------

/** "Hoy", "Ayer" or the long weekday, day and month, in the display zone. */
export function dayLabel(instant: Instant, now: Instant = new Date()): string {
  const day = localDateOf(instant);
  const today = todayInZone(now);
  if (day === today) return 'Hoy';
  if (day === addDays(today, -1)) return 'Ayer';
  // The long form without its year: weekday, day and month name.
  return formatLongDay(day).replace(/ de \d{4}$/, '');
}

export function ageLabel(hours: number): string {
  if (hours < 1) return 'menos de 1 h';
  if (hours < 48) return `${Math.floor(hours)} h`;
  return `${Math.floor(hours / 24)} d`;
}

/** The task title a message suggests: its first non-blank line, at most 200 characters. */
export function taskTitleFrom(body: string | null | undefined): string {
  const line = (body ?? '').split(/\r?\n/).find((l) => l.trim() !== '')?.trim() ?? '';
  return line.length > 200 ? `${line.slice(0, 199)}…` : line;
}

export function badgeText(count: number): string | null {
  if (count <= 0) return null;
  return count > 99 ? '99+' : String(count);
}

export function badgeCounts(list: readonly ChannelSummary[] | undefined): { unread: number; waiting: number } {
  let unread = 0;
  let waiting = 0;
  for (const c of list ?? []) {
    unread += c.unreadCount;
    waiting += c.itemCounts.waitingOnMe;
  }
  return { unread, waiting };
}

export { downloadName } from '../../lib/download.ts';

// --- immediate notices ----------------------------------------------------------------------------

export interface ImmediateNotice {
  title: string;
  body?: string;
}

export interface NoticeEvent {
  type: string;
  message?: Pick<Message, 'kind' | 'authorId' | 'authorName' | 'body' | 'mentions'>;
  item?: { responsibleIds?: string[]; responsibles?: { userId?: string; id?: string }[]; createdById?: string; createdBy?: string; waitingOn?: string; waitingOnUserId?: string };
}

function isMuted(me: Preferences, now: number): boolean {
  return !!me.mutedUntil && Date.parse(me.mutedUntil) > now;
}

export function buildImmediateNotice(event: NoticeEvent, me: Preferences, userId: string, now: number = Date.now()): ImmediateNotice | null {
  if (me.notifyLevel === 'none' || isMuted(me, now)) return null;
  if (event.type === 'message.created') {
    const m = event.message;
    if (!m || m.kind !== 'text' || m.authorId === userId) return null;
    const mentioned = m.mentions.includes(userId);
    if (me.notifyLevel !== 'all' && !mentioned) return null;
    const title = mentioned ? 'Te mencionaron en el canal directo' : 'Mensajes nuevos en tu canal directo';
    return me.showPreview && m.body ? { title, body: `${m.authorName ?? ''}: ${[...m.body].slice(0, 60).join('')}` } : { title };
  }
  const item = event.item;
  if (event.type === 'item.created' && item) {
    const responsibles = item.responsibleIds ?? (item.responsibles ?? []).map((r) => r.userId ?? r.id);
    const creator = item.createdById ?? item.createdBy;
    if (responsibles.includes(userId) && creator !== userId) return { title: 'Tienes un pendiente nuevo' };
  }
  if (event.type === 'item.updated' && item && (item.waitingOnUserId ?? item.waitingOn) === userId) {
    return { title: 'Un pendiente espera tu respuesta' };
  }
  return null;
}
