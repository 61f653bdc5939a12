import type { components } from '@tsl/contracts';
import { addDays, zonedParts } from '../../lib/format.ts';

/** The module's one name: permission and query keys (its folder and paths say «agenda»). */
export { CALENDAR } from '../module-names.ts';

type S = components['schemas'];
export type CalendarDto = S['CalendarDto'];
export type CalendarEvent = S['CalendarEventDto'];
export type Attendee = S['AttendeeDto'];
export type OverlapWarning = S['OverlapWarning'];
export type Reminder = S['Reminder'];
export type Delegation = S['DelegationDto'];
export type CalendarPerson = S['CalendarPerson'];
export type EventBody = S['CalendarEventRequest'];
export type EventKind = S['CalendarEventKind'];
export type AttendeeResponse = S['AttendeeResponse'];

export type AgendaView = 'semana' | 'dia' | 'lista';

export const KIND_LABEL: Record<EventKind, string> = { meeting: 'Reunión', event: 'Evento', travel: 'Traslado', block: 'Bloqueo' };
export const STATUS_LABEL: Record<CalendarEvent['status'], string> = {
  confirmed: 'Confirmado',
  tentative: 'Tentativo',
  cancelled: 'Cancelado',
};
export const STATUS_TONE: Record<CalendarEvent['status'], 'success' | 'warning' | 'danger'> = {
  confirmed: 'success',
  tentative: 'warning',
  cancelled: 'danger',
};
export const CALENDAR_KIND_LABEL: Record<CalendarDto['kind'], string> = { personal: 'Personal', shared: 'Compartido', company: 'Empresa' };
export const TRAVEL_MODE_LABEL: Record<'car' | 'flight' | 'train' | 'other', string> = { car: 'Auto', flight: 'Avión', train: 'Tren', other: 'Otro' };
export const RESPONSE_LABEL: Record<AttendeeResponse, string> = {
  needs_action: 'Sin responder',
  accepted: 'Acepta',
  declined: 'Declina',
  tentative: 'Tal vez',
};
export const REMINDER_STATUS_LABEL: Record<Reminder['status'], string> = {
  scheduled: 'Programado',
  sent: 'Enviado',
  cancelled: 'Cancelado',
  failed: 'Falló',
};
export const OFFERED_OFFSETS = [10, 30, 60, 1440] as const;
export const MAX_OFFSETS = 3;

// A week of thousands of events asks the zone for the same instants many times; each answer is kept.
interface Clock {
  date: string;
  minutes: number;
  time: string;
}
const clocks = new Map<string, Clock>();
function clockOf(instant: string | number): Clock {
  const key = String(instant);
  let c = clocks.get(key);
  if (!c) {
    const p = zonedParts(typeof instant === 'number' ? new Date(instant) : instant);
    c = { date: p.date, minutes: p.hour * 60 + p.minute, time: `${String(p.hour).padStart(2, '0')}:${String(p.minute).padStart(2, '0')}` };
    if (clocks.size > 20_000) clocks.clear();
    clocks.set(key, c);
  }
  return c;
}
const localDateOf = (instant: string) => clockOf(instant).date;
const formatTime = (instant: string) => clockOf(instant).time;
const minutesSinceMidnightInZone = (instant: string) => clockOf(instant).minutes;
const lastDateOf = (endsAt: string) => clockOf(Math.max(0, Date.parse(endsAt) - 1)).date;

export const HOUR_PX = 44;
export const MIN_EVENT_MINUTES = 20;
const DAY_MINUTES = 1440;

export function offsetLabel(minutes: number): string {
  if (minutes === 0) return 'Al inicio';
  if (minutes % 1440 === 0) return minutes === 1440 ? '1 día antes' : `${minutes / 1440} días antes`;
  if (minutes % 60 === 0) return minutes === 60 ? '1 h antes' : `${minutes / 60} h antes`;
  return `${minutes} min antes`;
}

/** Shown in the all-day strip: marked so, or lasting a whole day or more. */
export function isAllDayEvent(e: Pick<CalendarEvent, 'allDay' | 'startsAt' | 'endsAt'>): boolean {
  return e.allDay || Date.parse(e.endsAt) - Date.parse(e.startsAt) >= 86_400_000;
}

/** The zone dates an event touches: from its start's to that of one millisecond before its end, at most 32. */
export function daysOf(e: Pick<CalendarEvent, 'startsAt' | 'endsAt'>): string[] {
  const first = localDateOf(e.startsAt);
  const last = Date.parse(e.endsAt) > Date.parse(e.startsAt) ? lastDateOf(e.endsAt) : first;
  const out = [first];
  while (out.length < 32 && out[out.length - 1]! < last) out.push(addDays(out[out.length - 1]!, 1));
  return out;
}

export interface Placed<T> {
  event: T;
  start: number;
  end: number;
  lane: number;
  lanes: number;
  top: number;
  height: number;
  dense: boolean;
}

/** The timed events of one day in lanes: overlapping ones share their cluster's width. */
export function layoutDay<T extends Pick<CalendarEvent, 'startsAt' | 'endsAt'>>(events: readonly T[], day: string): Placed<T>[] {
  const spans = events.map((event) => {
    const startDay = localDateOf(event.startsAt);
    const endDay = localDateOf(event.endsAt);
    const start = startDay < day ? 0 : minutesSinceMidnightInZone(event.startsAt);
    // An end at exactly midnight falls on the next date, so it reads as the whole rest of this day.
    const end = Math.max(endDay > day ? DAY_MINUTES : minutesSinceMidnightInZone(event.endsAt), start + MIN_EVENT_MINUTES);
    return { event, start, end };
  });
  spans.sort((a, b) => a.start - b.start || b.end - a.end);
  const out: Placed<T>[] = [];
  let cluster: Placed<T>[] = [];
  let laneEnds: number[] = [];
  let clusterEnd = -1;
  const close = () => {
    for (const p of cluster) p.lanes = laneEnds.length;
    cluster = [];
    laneEnds = [];
  };
  for (const s of spans) {
    if (cluster.length && s.start >= clusterEnd) close();
    let lane = laneEnds.findIndex((end) => end <= s.start);
    if (lane === -1) {
      lane = laneEnds.length;
      laneEnds.push(s.end);
    } else {
      laneEnds[lane] = s.end;
    }
    clusterEnd = cluster.length ? Math.max(clusterEnd, s.end) : s.end;
    const height = Math.max(((s.end - s.start) / 60) * HOUR_PX - 2, 18);
    const placed: Placed<T> = { ...s, lane, lanes: 1, top: (s.start / 60) * HOUR_PX, height, dense: height < 40 };
    cluster.push(placed);
    out.push(placed);
  }
  close();
  return out;
}

/** Events whose calendar is selected, all when none is, and always those of calendars outside the person's list. */
export function visibleByCalendar<T extends Pick<CalendarEvent, 'calendarId'>>(
  events: readonly T[],
  selected: readonly string[] | undefined,
  known: ReadonlySet<string>,
): T[] {
  if (!selected) return [...events];
  const chosen = new Set(selected);
  return events.filter((e) => chosen.has(e.calendarId) || !known.has(e.calendarId));
}

/** The next value of `calendarios` after toggling one: absent again when the result is every calendar. */
export function toggleCalendar(selected: readonly string[] | undefined, all: readonly string[], id: string): string[] | undefined {
  const from = selected ?? all;
  const next = from.includes(id) ? from.filter((c) => c !== id) : [...from, id];
  return all.every((c) => next.includes(c)) ? undefined : all.filter((c) => next.includes(c));
}

export function timeText(e: Pick<CalendarEvent, 'allDay' | 'startsAt' | 'endsAt'>, day?: string, separator = '–'): string {
  if (isAllDayEvent(e)) return 'Todo el día';
  const start = day && localDateOf(e.startsAt) < day ? '00:00' : formatTime(e.startsAt);
  const end = day && lastDateOf(e.endsAt) > day ? '24:00' : endTime(e.endsAt, day);
  return separator === '–' ? `${start}–${end}` : `${start} a ${end}`;
}

// An end at midnight closes the day it ends: it reads 24:00 there.
function endTime(endsAt: string, day?: string): string {
  const t = formatTime(endsAt);
  return t === '00:00' && day && localDateOf(endsAt) !== day ? '24:00' : t;
}

export const displayTitle = (e: Pick<CalendarEvent, 'title' | 'detailsHidden'>) => (e.detailsHidden || !e.title ? 'Ocupado' : e.title);

/** What a screen reader hears for a card. */
export function accessibleName(e: CalendarEvent, companyName: string | undefined, day?: string): string {
  const time = timeText(e, day, 'a');
  if (e.detailsHidden) return `${time}, Ocupado, evento privado`;
  const status = e.status === 'cancelled' ? ', cancelado' : e.status === 'tentative' ? ', tentativo' : '';
  return `${time}, ${displayTitle(e)}, ${companyName ?? 'Empresa sin acceso'}, responsable ${e.responsibleName ?? 'Persona'}${status}`;
}

export function warningLine(w: OverlapWarning, person: string, companyName: string | undefined): string {
  const company = companyName ? ` (${companyName})` : '';
  return `${person} ya tiene «${w.title ?? 'Ocupado'}» de ${formatTime(w.startsAt)} a ${formatTime(w.endsAt)}${company}.`;
}

/** Groups of the list view: each day of the range with the events that touch it. */
export function groupByDay<T extends Pick<CalendarEvent, 'startsAt' | 'endsAt'>>(events: readonly T[], days: readonly string[]): Array<{ day: string; events: T[] }> {
  const byDay = new Map<string, T[]>(days.map((d) => [d, []]));
  for (const e of events) for (const d of daysOf(e)) byDay.get(d)?.push(e);
  return days.map((day) => ({ day, events: byDay.get(day) ?? [] })).filter((g) => g.events.length > 0);
}
