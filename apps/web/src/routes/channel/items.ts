import type { components } from '@tsl/contracts';
import { addDays, localDateOf, todayInZone, type Instant } from '../../lib/format.ts';
import { firstNameOf } from './model.ts';

type S = components['schemas'];
export type Item = S['ChannelItem'];
export type ItemDetail = S['ChannelItemDetail'];
export type ItemPage = S['ChannelItemPage'];
export type ItemCreate = S['ChannelItemCreate'];
export type ItemStatus = S['ChannelItemStatus'];
export type ItemLevel = S['ChannelItemLevel'];
export type ItemComment = S['ChannelComment'];
export interface ItemCounts {
  tabs: { key: string; open: number; waiting: number }[];
}

/** The offline payload: the item body without its request id, which is the outbox entry's key. */
export type ItemCreatePayload = Omit<ItemCreate, 'clientRequestId'> & { channelId: string };

export const STATUS_LABEL: Record<ItemStatus, string> = {
  new: 'Nuevo',
  in_progress: 'En curso',
  waiting_reply: 'Esperando respuesta',
  blocked: 'Bloqueado',
  done: 'Hecho',
  discarded: 'Descartado',
};

/** The verb of the action that leads to each status. */
export const ACTION_LABEL: Record<ItemStatus, string> = {
  new: 'Recuperar',
  in_progress: 'Marcar en curso',
  waiting_reply: 'Esperar respuesta…',
  blocked: 'Bloquear…',
  done: 'Marcar hecho',
  discarded: 'Descartar…',
};

/** What a change of status asks before it is sent. */
export function transitionNeeds(from: ItemStatus, to: ItemStatus): { reason: boolean; waitingOn: boolean } {
  return {
    reason: to === 'blocked' || to === 'discarded' || from === 'done' || from === 'discarded',
    waitingOn: to === 'waiting_reply',
  };
}

export function transitionTitle(to: ItemStatus, number: number): string {
  return `${ACTION_LABEL[to].replace(/…$/, '')} · #${number}`;
}

export function transitionSubmitLabel(to: ItemStatus): string {
  return to === 'new' ? 'Recuperar' : `Cambiar a ${STATUS_LABEL[to].toLocaleLowerCase('es-MX')}`;
}

/** "#N · status", naming whom it waits on or why it is blocked. */
export function itemHeader(item: Pick<Item, 'number' | 'status' | 'waitingOnUserId' | 'blockedReason'>, members: readonly MemberName[]): string {
  const base = `#${item.number} · ${STATUS_LABEL[item.status]}`;
  if (item.status === 'waiting_reply') {
    const name = firstNameOf(members.find((m) => m.userId === item.waitingOnUserId)?.displayName);
    return name ? `${base} de ${name}` : base;
  }
  if (item.status === 'blocked' && item.blockedReason) return `${base}: ${item.blockedReason}`;
  return base;
}

export const OPEN_STATUSES = ['new', 'in_progress', 'waiting_reply', 'blocked'] as const;
export type OpenStatus = (typeof OPEN_STATUSES)[number];

export const LEVELS = ['urgent', 'high', 'normal', 'low'] as const;
export const LEVEL_LABEL: Record<ItemLevel, string> = { urgent: 'Urgente', high: 'Alta', normal: 'Normal', low: 'Baja' };

// --- the filters of the pane, from the address to the API ------------------------------------------

export interface PaneSearch {
  empresa?: string;
  vista?: 'lista' | 'esperando' | 'hechos' | 'papelera';
  orden?: 'manual' | 'fecha' | 'nivel' | 'actividad';
  resp?: 'todos' | 'mios' | 'otro' | 'ambos';
  q?: string;
  pendiente?: string;
}

export interface LocalFilters {
  overdue: boolean;
  focus: boolean;
}

export interface ItemQuery {
  company: string;
  view: 'list' | 'waiting' | 'done' | 'trash';
  assignee: 'any' | 'me' | 'other' | 'both';
  sort: 'rank' | 'due' | 'level' | 'updated';
  overdue?: 'true';
  focusWeek?: string;
  q?: string;
}

const VIEW = { lista: 'list', esperando: 'waiting', hechos: 'done', papelera: 'trash' } as const;
const ASSIGNEE = { todos: 'any', mios: 'me', otro: 'other', ambos: 'both' } as const;
const SORT = { manual: 'rank', fecha: 'due', nivel: 'level', actividad: 'updated' } as const;

/** The active tab: the address's company, else the scope's company, else all. */
export function activeTab(search: PaneSearch, scopeCompanyId: string | null): string {
  return search.empresa ?? scopeCompanyId ?? 'todas';
}

/** The query of the list; the optional parameters go only when set, so equal filters share a cache entry. */
export function itemQueryOf(search: PaneSearch, local: LocalFilters, tab: string, now: Instant = new Date()): ItemQuery {
  const query: ItemQuery = {
    company: tab === 'todas' ? 'all' : tab,
    view: VIEW[search.vista ?? 'lista'],
    assignee: ASSIGNEE[search.resp ?? 'todos'],
    sort: SORT[search.orden ?? 'manual'],
  };
  if (local.overdue) query.overdue = 'true';
  if (local.focus) query.focusWeek = isoWeek(now);
  if (search.q) query.q = search.q;
  return query;
}

/** The manual order can be changed only where the list shows the whole of it. */
export function isSortable(search: PaneSearch, local: LocalFilters, active: boolean): boolean {
  return (search.vista ?? 'lista') === 'lista' && (search.orden ?? 'manual') === 'manual' && !local.overdue && !local.focus && !search.q && active;
}

export function hasNarrowingFilters(search: PaneSearch, local: LocalFilters): boolean {
  return local.overdue || local.focus || !!search.q || (!!search.resp && search.resp !== 'todos');
}

/** The text of an empty list, or null when filters explain it (the view offers to clear them). */
export function emptyText(search: PaneSearch, tab: string, companyName: string | null): string {
  const view = search.vista ?? 'lista';
  if (view === 'papelera') return 'La papelera está vacía.';
  if (view === 'hechos') return 'Aún no hay pendientes hechos aquí.';
  if (tab === 'todas') return 'Aún no hay pendientes.';
  if (tab === 'general') return 'Aún no hay pendientes generales.';
  return `Aún no hay pendientes en ${companyName ?? 'esta empresa'}.`;
}

// --- labels -----------------------------------------------------------------------------------------

/** ISO-8601 week of the display-zone date, as 2026-W07. */
export function isoWeek(now: Instant = new Date()): string {
  const [y, m, d] = todayInZone(now).split('-').map(Number) as [number, number, number];
  const date = new Date(Date.UTC(y, m - 1, d));
  const weekday = date.getUTCDay() || 7;
  // The Thursday of the same week decides its year.
  date.setUTCDate(date.getUTCDate() + 4 - weekday);
  const year = date.getUTCFullYear();
  const week = Math.ceil(((date.getTime() - Date.UTC(year, 0, 1)) / 86_400_000 + 1) / 7);
  return `${year}-W${String(week).padStart(2, '0')}`;
}

const SHORT_DAY = new Intl.DateTimeFormat('es-MX', { timeZone: 'America/Mexico_City', weekday: 'short', day: 'numeric', month: 'short' });

export function dueLabel(dueAt: Instant, now: Instant = new Date()): string {
  const day = localDateOf(dueAt);
  const today = todayInZone(now);
  if (day === today) return 'Hoy';
  if (day === addDays(today, 1)) return 'Mañana';
  if (day === addDays(today, -1)) return 'Ayer';
  return SHORT_DAY.format(new Date(dueAt)).replace(/\./g, '');
}

export type Tone = 'neutral' | 'warning' | 'danger';

export function ageTone(hours: number | null | undefined): Tone {
  if (hours === null || hours === undefined || hours < 24) return 'neutral';
  return hours <= 72 ? 'warning' : 'danger';
}

/**
 * A day and time typed in the channel's fixed UTC−6 (Mexico City keeps no daylight time), so the
 * instant is the same whatever zone the machine is in.
 */
export function wallTimeAt(date: string, time: string): string {
  return `${date}T${time}:00-06:00`;
}

/** A date input becomes noon of that day at UTC−6, so the day is the same wherever it is read. */
export function dueOfDate(date: string): { at: string; allDay: true } | null {
  return date ? { at: wallTimeAt(date, '12:00'), allDay: true } : null;
}

/** The task made of an item takes its priority from the item's level. */
export const PRIORITY_OF_LEVEL = { urgent: 'urgent', high: 'high', normal: 'medium', low: 'low' } as const satisfies Record<ItemLevel, string>;

export const isOpenStatus = (status: ItemStatus): boolean => (OPEN_STATUSES as readonly ItemStatus[]).includes(status);

export interface MemberName {
  userId: string;
  displayName: string;
}

export function responsibleNames(ids: readonly string[], members: readonly MemberName[]): string {
  return ids.map((id) => members.find((m) => m.userId === id)?.displayName ?? 'Otra persona').join(' y ');
}

export function initialsOf(name: string): string {
  return name
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((w) => w[0]!.toLocaleUpperCase('es-MX'))
    .join('');
}

// --- the waiting view ---------------------------------------------------------------------------------

export interface WaitingGroups {
  onMe: Item[];
  onOthers: Item[];
}

export function waitingGroups(items: readonly Item[], meId: string): WaitingGroups {
  const onMe: Item[] = [];
  const onOthers: Item[] = [];
  for (const item of items) (item.waitingOnUserId === meId ? onMe : onOthers).push(item);
  return { onMe, onOthers };
}

export function waitingTitles(groups: WaitingGroups, otherName: string | null | undefined) {
  return {
    onMe: `Esperan mi respuesta (${groups.onMe.length})`,
    onOthers: `Espero respuesta de ${firstNameOf(otherName) || 'la otra persona'} (${groups.onOthers.length})`,
  };
}

// --- manual order -------------------------------------------------------------------------------------

export type Placement = 'top' | 'bottom' | { afterItemId: string } | { beforeItemId: string };

export function moveIn<T>(list: readonly T[], from: number, to: number): T[] {
  const next = list.slice();
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved!);
  return next;
}

/** Where the server should put the item so that it lands at `to` of the list shown; null when it stays. */
export function placementFor(ids: readonly string[], from: number, to: number): Placement | null {
  const n = ids.length;
  if (from === to || from < 0 || from >= n || to < 0 || to >= n) return null;
  const next = moveIn(ids, from, to);
  return to === 0 ? { beforeItemId: next[1]! } : { afterItemId: next[to - 1]! };
}

export const MOVE_TEXT = {
  instructions: 'Para mover el pendiente, presiona Espacio, usa las flechas arriba y abajo y presiona Espacio para soltarlo. Esc cancela.',
  picked: (n: number) => `Pendiente #${n} tomado. Usa las flechas para moverlo y Espacio para soltarlo.`,
  over: (n: number, p: number, total: number) => `Pendiente #${n} sobre la posición ${p} de ${total}.`,
  outside: (n: number) => `Pendiente #${n} fuera de la lista.`,
  moved: (n: number, p: number, total: number) => `Pendiente #${n} movido a la posición ${p} de ${total}.`,
  dropped: (n: number) => `Pendiente #${n} soltado.`,
  cancelled: (n: number) => `Se canceló el movimiento de Pendiente #${n}.`,
  conflict: 'Otra persona cambió este pendiente; se actualizó la lista.',
  failed: 'No se pudo mover el pendiente. Revisa tu conexión.',
} as const;
