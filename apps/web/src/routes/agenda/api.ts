import { keepPreviousData, queryOptions, useMutation, useQueryClient } from '@tanstack/react-query';
import { companyHeader, unwrap } from '../../lib/api.ts';
import { api } from '../../lib/client.ts';
import type { ScopeKey } from '../../lib/scope.tsx';
import { CALENDAR, type AttendeeResponse, type CalendarDto, type CalendarEvent, type Delegation, type EventBody, type OverlapWarning } from './model.ts';

/** Keys begin with the module's word; the scope's slug keeps companies apart. */
export const calendarKeys = {
  root: [CALENDAR] as const,
  calendars: (slug: string) => [CALENDAR, 'calendars', slug] as const,
  events: (slug: string, from: string, to: string) => [CALENDAR, 'events', slug, from, to] as const,
  event: (slug: string, id: string) => [CALENDAR, 'event', slug, id] as const,
  reminders: (slug: string, id: string) => [CALENDAR, 'reminders', slug, id] as const,
  delegations: (slug: string, calendarId: string) => [CALENDAR, 'delegations', slug, calendarId] as const,
  people: (slug: string, companyId: string | null) => [CALENDAR, 'people', slug, companyId ?? 'corporativo'] as const,
  // Not among what the device keeps: a project's tab reads them again.
  projectEvents: (companyId: string, projectId: string, from: string, to: string) =>
    [CALENDAR, 'project-events', companyId, projectId, from, to] as const,
};

const header = (scope: ScopeKey) => companyHeader(scope.companyId);

export const calendarsQuery = (scope: ScopeKey) =>
  queryOptions({
    queryKey: calendarKeys.calendars(scope.slug),
    queryFn: ({ signal }) =>
      unwrap(api.GET('/api/v1/calendar/calendars', { params: { header: header(scope) }, signal })).then((r) => r.items as CalendarDto[]),
  });

export const eventsQuery = (scope: ScopeKey, from: string, to: string, enabled = true) =>
  queryOptions<CalendarEvent[], Error, CalendarEvent[], ReturnType<typeof calendarKeys.events>>({
    queryKey: calendarKeys.events(scope.slug, from, to),
    enabled,
    placeholderData: (previous) => keepPreviousData(previous),
    queryFn: ({ signal }) =>
      unwrap(api.GET('/api/v1/calendar/events', { params: { header: header(scope), query: { from, to } }, signal })).then(
        (r) => r.items as CalendarEvent[],
      ),
  });

/** The events linked to a project, in its company, whose details the person sees. */
export const projectEventsQuery = (companyId: string, projectId: string, from: string, to: string) =>
  queryOptions({
    queryKey: calendarKeys.projectEvents(companyId, projectId, from, to),
    queryFn: ({ signal }) =>
      unwrap(
        api.GET('/api/v1/calendar/events', { params: { header: companyHeader(companyId), query: { from, to, projectId } }, signal }),
      ).then((r) => r.items as CalendarEvent[]),
  });

export const eventQuery = (scope: ScopeKey, id: string) =>
  queryOptions({
    queryKey: calendarKeys.event(scope.slug, id),
    retry: false,
    queryFn: ({ signal }) =>
      unwrap(api.GET('/api/v1/calendar/events/{id}', { params: { header: header(scope), path: { id } }, signal })) as Promise<CalendarEvent>,
  });

export const remindersQuery = (scope: ScopeKey, id: string, enabled: boolean) =>
  queryOptions({
    queryKey: calendarKeys.reminders(scope.slug, id),
    enabled,
    queryFn: ({ signal }) =>
      unwrap(api.GET('/api/v1/calendar/events/{id}/reminders', { params: { header: header(scope), path: { id } }, signal })).then((r) => r.items),
  });

export const delegationsQuery = (scope: ScopeKey, calendarId: string) =>
  queryOptions({
    queryKey: calendarKeys.delegations(scope.slug, calendarId),
    queryFn: ({ signal }) =>
      unwrap(api.GET('/api/v1/calendar/calendars/{id}/delegations', { params: { header: header(scope), path: { id: calendarId } }, signal })).then(
        (r) => r.items as Delegation[],
      ),
  });

export const peopleQuery = (scope: ScopeKey, companyId: string | null) =>
  queryOptions({
    queryKey: calendarKeys.people(scope.slug, companyId),
    staleTime: 60_000,
    queryFn: ({ signal }) =>
      unwrap(
        api.GET('/api/v1/calendar/people', { params: { header: header(scope), query: companyId ? { companyId } : {} }, signal }),
      ).then((r) => r.items),
  });

export async function checkConflicts(
  scope: ScopeKey,
  body: { responsibleUserId: string; startsAt: string; endsAt: string; excludeEventId: string | null },
  signal?: AbortSignal,
): Promise<OverlapWarning[]> {
  const r = await unwrap(api.POST('/api/v1/calendar/events/conflicts', { params: { header: header(scope) }, body, signal }));
  return r.items;
}

// --- writes: every one invalidates the agenda and My Day --------------------------------------------

function useInvalidate() {
  const client = useQueryClient();
  return () => {
    void client.invalidateQueries({ queryKey: calendarKeys.root });
    void client.invalidateQueries({ queryKey: ['my-day'] });
  };
}

const on = (companyId: string) => ({ 'X-Company-Id': companyId });

export function useSaveEvent() {
  const invalidate = useInvalidate();
  return useMutation({
    mutationFn: (input: { companyId: string; id?: string; version?: number; body: EventBody; idempotencyKey: string }) =>
      (input.id
        ? unwrap(
            api.PATCH('/api/v1/calendar/events/{id}', {
              params: { header: on(input.companyId), path: { id: input.id } },
              body: { ...input.body, version: input.version! },
            }),
          )
        : unwrap(
            api.POST('/api/v1/calendar/events', {
              params: { header: { ...on(input.companyId), 'Idempotency-Key': input.idempotencyKey } },
              body: input.body,
            }),
          )) as Promise<CalendarEvent>,
    onSuccess: invalidate,
  });
}

export type EventAction =
  | { kind: 'cancel'; reason: string | null }
  | { kind: 'reactivate' }
  | { kind: 'delete' }
  | { kind: 'restore' }
  | { kind: 'attend'; response: AttendeeResponse };

export function useEventAction() {
  const invalidate = useInvalidate();
  return useMutation({
    mutationFn: async ({ event, action, version }: { event: Pick<CalendarEvent, 'id' | 'companyId' | 'version'>; action: EventAction; version?: number }) => {
      const params = { header: on(event.companyId), path: { id: event.id } };
      const v = version ?? event.version;
      switch (action.kind) {
        case 'cancel':
          return unwrap(api.POST('/api/v1/calendar/events/{id}/cancel', { params, body: { version: v, reason: action.reason } }));
        case 'reactivate':
          return unwrap(api.POST('/api/v1/calendar/events/{id}/reactivate', { params, body: { version: v } }));
        case 'delete':
          return unwrap(api.DELETE('/api/v1/calendar/events/{id}', { params: { ...params, query: { version: v } } }));
        case 'restore':
          return unwrap(api.POST('/api/v1/calendar/events/{id}/restore', { params, body: { version: v } }));
        case 'attend':
          return unwrap(api.PUT('/api/v1/calendar/events/{id}/attendance', { params, body: { response: action.response } }));
      }
    },
    onSettled: invalidate,
  });
}

export function useSaveCalendar(scope: ScopeKey) {
  const invalidate = useInvalidate();
  return useMutation({
    mutationFn: (input: { id?: string; version?: number; body: { kind?: 'company' | 'shared'; name: string; color: string; companyId?: string | null; isMaster?: boolean } }) =>
      (input.id
        ? unwrap(
            api.PATCH('/api/v1/calendar/calendars/{id}', {
              params: { header: header(scope), path: { id: input.id } },
              body: { name: input.body.name, color: input.body.color, version: input.version!, ...(input.body.isMaster === undefined ? {} : { isMaster: input.body.isMaster }) },
            }),
          )
        : unwrap(
            api.POST('/api/v1/calendar/calendars', {
              params: { header: input.body.companyId ? on(input.body.companyId) : header(scope) },
              body: { kind: input.body.kind ?? 'shared', name: input.body.name, color: input.body.color, companyId: input.body.companyId ?? null },
            }),
          )) as Promise<CalendarDto>,
    onSuccess: invalidate,
  });
}

export function useDelegationAction(scope: ScopeKey, calendarId: string) {
  const invalidate = useInvalidate();
  return useMutation({
    mutationFn: (input:
      | { kind: 'create'; delegateUserId: string; canManage: boolean; canSeePrivate: boolean }
      | { kind: 'update'; id: string; version: number; canManage: boolean; canSeePrivate: boolean }
      | { kind: 'revoke'; id: string; version: number }) => {
      if (input.kind === 'create')
        return unwrap(
          api.POST('/api/v1/calendar/calendars/{id}/delegations', {
            params: { header: header(scope), path: { id: calendarId } },
            body: { delegateUserId: input.delegateUserId, canManage: input.canManage, canSeePrivate: input.canSeePrivate },
          }),
        );
      if (input.kind === 'update')
        return unwrap(
          api.PATCH('/api/v1/calendar/delegations/{id}', {
            params: { header: header(scope), path: { id: input.id } },
            body: { canManage: input.canManage, canSeePrivate: input.canSeePrivate, version: input.version },
          }),
        );
      return unwrap(api.POST('/api/v1/calendar/delegations/{id}/revoke', { params: { header: header(scope), path: { id: input.id } }, body: { version: input.version } }));
    },
    onSettled: invalidate,
  });
}
