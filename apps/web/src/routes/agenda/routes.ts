import { createRoute, lazyRouteComponent, redirect } from '@tanstack/react-router';
import { keepFields, type FieldSpec } from '../../lib/offline/cache-policy.ts';
import { searchValidator, type SearchOf } from '../../lib/search.ts';
import type { AppModule } from '../base.tsx';
import { SEARCH } from '../search-shapes.ts';
import { CALENDAR } from '../module-names.ts';

export const agendaSearch = SEARCH.agenda;
export type AgendaSearch = SearchOf<typeof agendaSearch>;

const all = (fields: string[]): Record<string, true> => Object.fromEntries(fields.map((f) => [f, true]));

// What an event keeps on the device: never its meeting link (it may carry a room password) nor
// attendees' e-mails; those are written back as null.
const EVENT_FIELDS: FieldSpec = {
  ...all([
    'id', 'version', 'createdAt', 'updatedAt', 'companyId', 'calendarId', 'kind', 'status', 'privacy', 'detailsHidden', 'title',
    'description', 'location', 'travelOrigin', 'travelDestination', 'travelMode', 'startsAt', 'endsAt', 'allDay', 'startDate',
    'endDate', 'timezone', 'responsibleUserId', 'responsibleName', 'organizerUserId', 'organizerName', 'onBehalfOfUserId',
    'onBehalfOfName', 'projectId', 'relatedEventId', 'reminderOffsetsMinutes', 'cancelledAt', 'cancelReason', 'deletedAt', 'icalUid',
    'sync', 'permissions', 'warnings',
  ]),
  attendees: all(['id', 'userId', 'companyContactId', 'displayName', 'response', 'notify']),
};
const CALENDAR_FIELDS: FieldSpec = all([
  'id', 'version', 'createdAt', 'updatedAt', 'kind', 'name', 'color', 'companyId', 'ownerUserId', 'ownerName', 'isMaster', 'access', 'external',
]);

function savedEvent(value: unknown): unknown {
  const kept = keepFields(EVENT_FIELDS, value) as Record<string, unknown>;
  const attendees = (kept.attendees as Array<Record<string, unknown>> | undefined) ?? [];
  return { ...kept, meetingUrl: null, reminders: [], attendees: attendees.map((a) => ({ ...a, externalEmail: null })) };
}

/** Only the lists of events, single events and calendars are saved; reminders, delegations and people never. */
export function selectSaved(key: readonly unknown[], data: unknown): unknown {
  switch (key[1]) {
    case 'events':
      return Array.isArray(data) ? data.map(savedEvent) : undefined;
    case 'event':
      return data && typeof data === 'object' ? savedEvent(data) : undefined;
    case 'calendars':
      return Array.isArray(data) ? keepFields(CALENDAR_FIELDS, data) : undefined;
    default:
      return undefined;
  }
}

// Agenda writes need a connection: none of them is an offline operation.
export const agenda: AppModule = {
  name: 'agenda',
  nav: [
    {
      id: 'agenda',
      label: 'Agenda',
      module: CALENDAR,
      summary: 'Calendarios personal, compartido y de empresa con reuniones, eventos, traslados, responsables y recordatorios.',
      delivery: null,
    },
  ],
  cache: { roots: [CALENDAR], select: selectSaved },
  scopeRoutes: (scope) => [
    createRoute({
      getParentRoute: () => scope,
      path: 'agenda',
      validateSearch: searchValidator(agendaSearch),
      component: lazyRouteComponent(() => import('./views/AgendaPage.tsx'), 'AgendaPage'),
    }),
    createRoute({
      getParentRoute: () => scope,
      path: 'agenda/calendarios',
      component: lazyRouteComponent(() => import('./views/CalendarsPage.tsx'), 'CalendarsPage'),
    }),
    // Links from notices and search: the agenda with the event open, replacing the history entry.
    createRoute({
      getParentRoute: () => scope,
      path: 'agenda/eventos/$eventId',
      beforeLoad: ({ params }) => {
        throw redirect({ to: '/c/$scope/agenda', params: { scope: params.scope }, search: { evento: params.eventId }, replace: true } as never);
      },
    }),
  ],
};
