import { addDays, isoToLocalInput, localInputToIso } from '../../lib/format.ts';
import type { MeCompany } from '../../lib/session.ts';
import type { CalendarDto, CalendarEvent, EventBody, EventKind } from './model.ts';

/** What the event form holds while it is being typed; times are Mexico City wall-clock values. */
export interface EventDraft {
  companyId: string;
  calendarId: string;
  kind: EventKind;
  title: string;
  allDay: boolean;
  startDate: string;
  startTime: string;
  endDate: string;
  endTime: string;
  description: string;
  location: string;
  meetingUrl: string;
  travelOrigin: string;
  travelDestination: string;
  travelMode: '' | 'car' | 'flight' | 'train' | 'other';
  relatedEventId: string;
  status: 'confirmed' | 'tentative';
  privacy: 'normal' | 'private';
  responsibleUserId: string;
  offsets: number[];
  attendeeUserIds: string[];
  contacts: Array<{ id: string; name: string }>;
  externals: Array<{ name: string; email: string }>;
  projectId: string | null;
}

export interface NewEventContext {
  userId: string;
  date: string;
  calendars: readonly CalendarDto[];
  companies: readonly MeCompany[];
  scopeCompanyId: string | null;
  calendarId?: string;
  projectId?: string;
}

export const writableCalendars = (calendars: readonly CalendarDto[], currentId?: string) =>
  calendars.filter((c) => c.access.canWrite || c.id === currentId);

/** The calendar the person writes on by default: the one asked for, their own, else the first writable. */
export function newDraft(ctx: NewEventContext): EventDraft {
  const writable = writableCalendars(ctx.calendars);
  const calendar =
    writable.find((c) => c.id === ctx.calendarId) ??
    writable.find((c) => c.kind === 'personal' && c.ownerUserId === ctx.userId && !c.access.viaDelegation) ??
    writable[0];
  const companyId = calendar?.companyId ?? ctx.scopeCompanyId ?? ctx.companies[0]?.id ?? '';
  return {
    companyId,
    calendarId: calendar?.id ?? '',
    kind: 'meeting',
    title: '',
    allDay: false,
    startDate: ctx.date,
    startTime: '10:00',
    endDate: ctx.date,
    endTime: '11:00',
    description: '',
    location: '',
    meetingUrl: '',
    travelOrigin: '',
    travelDestination: '',
    travelMode: '',
    relatedEventId: '',
    status: 'confirmed',
    privacy: 'normal',
    responsibleUserId: calendar?.kind === 'personal' && calendar.ownerUserId ? calendar.ownerUserId : ctx.userId,
    offsets: [30],
    attendeeUserIds: [],
    contacts: [],
    externals: [],
    projectId: ctx.projectId ?? null,
  };
}

export function draftOf(e: CalendarEvent): EventDraft {
  const [startDate, startTime] = isoToLocalInput(e.startsAt).split('T') as [string, string];
  const [endDate, endTime] = isoToLocalInput(e.endsAt).split('T') as [string, string];
  return {
    companyId: e.companyId,
    calendarId: e.calendarId,
    kind: e.kind,
    title: e.title ?? '',
    allDay: e.allDay,
    startDate: e.allDay ? (e.startDate ?? startDate) : startDate,
    startTime,
    endDate: e.allDay ? (e.endDate ?? endDate) : endDate,
    endTime,
    description: e.description ?? '',
    location: e.location ?? '',
    meetingUrl: e.meetingUrl ?? '',
    travelOrigin: e.travelOrigin ?? '',
    travelDestination: e.travelDestination ?? '',
    travelMode: (e.travelMode ?? '') as EventDraft['travelMode'],
    relatedEventId: e.relatedEventId ?? '',
    status: e.status === 'tentative' ? 'tentative' : 'confirmed',
    privacy: e.privacy,
    responsibleUserId: e.responsibleUserId,
    offsets: [...e.reminderOffsetsMinutes],
    attendeeUserIds: e.attendees.filter((a) => a.userId).map((a) => a.userId!),
    contacts: e.attendees.filter((a) => a.companyContactId).map((a) => ({ id: a.companyContactId!, name: a.displayName })),
    externals: e.attendees.filter((a) => !a.userId && !a.companyContactId).map((a) => ({ name: a.displayName, email: a.externalEmail ?? '' })),
    projectId: e.projectId,
  };
}

/** A copy for another company: people, client contacts, project and related event do not travel. */
export function duplicateDraft(e: CalendarEvent, targetCompanyId: string, calendars: readonly CalendarDto[], userId: string): EventDraft {
  const source = calendars.find((c) => c.id === e.calendarId);
  const writable = writableCalendars(calendars);
  const calendar =
    source && source.kind !== 'company'
      ? source
      : (writable.find((c) => c.kind === 'personal' && c.ownerUserId === userId && !c.access.viaDelegation) ?? writable.find((c) => c.kind !== 'company'));
  return {
    ...draftOf(e),
    companyId: targetCompanyId,
    calendarId: calendar?.id ?? '',
    attendeeUserIds: [],
    contacts: [],
    relatedEventId: '',
    projectId: null,
  };
}

const blankToNull = (s: string) => (s.trim() ? s.trim() : null);

/** The start and end instants the draft means, or null while they are incomplete or reversed. */
export function draftRange(d: EventDraft): { startsAt: string; endsAt: string } | null {
  try {
    if (d.allDay) {
      if (!d.startDate || !d.endDate || d.endDate < d.startDate) return null;
      return { startsAt: localInputToIso(`${d.startDate}T00:00`), endsAt: localInputToIso(`${addDays(d.endDate, 1)}T00:00`) };
    }
    const startsAt = localInputToIso(`${d.startDate}T${d.startTime}`);
    const endsAt = localInputToIso(`${d.endDate}T${d.endTime}`);
    return Date.parse(endsAt) > Date.parse(startsAt) ? { startsAt, endsAt } : null;
  } catch {
    return null;
  }
}

export function bodyOf(d: EventDraft, corporate: boolean): EventBody {
  const travel = d.kind === 'travel';
  const range = draftRange(d);
  return {
    ...(corporate ? { companyId: d.companyId } : {}),
    calendarId: d.calendarId,
    kind: d.kind,
    title: d.title.trim(),
    description: blankToNull(d.description),
    location: travel ? null : blankToNull(d.location),
    meetingUrl: travel ? null : blankToNull(d.meetingUrl),
    travelOrigin: travel ? blankToNull(d.travelOrigin) : null,
    travelDestination: travel ? blankToNull(d.travelDestination) : null,
    travelMode: travel && d.travelMode ? d.travelMode : null,
    relatedEventId: travel ? blankToNull(d.relatedEventId) : null,
    allDay: d.allDay,
    ...(d.allDay
      ? { startDate: d.startDate, endDate: d.endDate }
      : { startsAt: range?.startsAt ?? localInputToIso(`${d.startDate}T${d.startTime}`), endsAt: range?.endsAt ?? localInputToIso(`${d.endDate}T${d.endTime}`) }),
    timezone: 'America/Mexico_City',
    status: d.status,
    privacy: d.privacy,
    responsibleUserId: d.responsibleUserId,
    reminderOffsetsMinutes: [...d.offsets].sort((a, b) => a - b) as EventBody['reminderOffsetsMinutes'],
    attendees: [
      ...d.attendeeUserIds.map((userId) => ({ userId })),
      ...d.contacts.map((c) => ({ companyContactId: c.id })),
      ...d.externals.filter((x) => x.name.trim()).map((x) => ({ name: x.name.trim(), email: blankToNull(x.email) })),
    ],
    projectId: d.projectId,
  };
}

/** Whether the person may mark it private: their own responsibility or agenda, or a delegate who sees private events. */
export function mayMarkPrivate(d: Pick<EventDraft, 'responsibleUserId'>, calendar: CalendarDto | undefined, userId: string): boolean {
  if (d.responsibleUserId === userId) return true;
  if (calendar?.kind !== 'personal') return false;
  return calendar.ownerUserId === userId || (calendar.access.canWrite && calendar.access.canSeePrivate);
}

/** Changing the company takes away whatever belonged to the previous one. */
export function withCompany(d: EventDraft, companyId: string): EventDraft {
  if (companyId === d.companyId) return d;
  return { ...d, companyId, attendeeUserIds: [], contacts: [], projectId: null, relatedEventId: '' };
}

export function withCalendar(d: EventDraft, calendar: CalendarDto, creating: boolean, userId: string): EventDraft {
  let next: EventDraft = { ...d, calendarId: calendar.id };
  if (calendar.kind === 'company' && calendar.companyId && calendar.companyId !== d.companyId) next = withCompany(next, calendar.companyId);
  if (creating && calendar.kind === 'personal') next.responsibleUserId = calendar.ownerUserId ?? userId;
  return next;
}
