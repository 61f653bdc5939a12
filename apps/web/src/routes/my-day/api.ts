import { queryOptions, useMutation, useQueryClient } from '@tanstack/react-query';
import { companyHeader, connectionStore, unwrap } from '../../lib/api.ts';
import { api } from '../../lib/client.ts';
import type { ScopeKey } from '../../lib/scope.tsx';
import { MY_DAY, type MyDay, type PeopleResponse, type Priority } from './model.ts';

/** Every key of the module: `['my-day', <scope>, …]`; the company of a request comes from the scope. */
export const myDayKeys = {
  all: [MY_DAY] as const,
  day: (scope: ScopeKey, day: string, mine: boolean) => [MY_DAY, scope, day, mine] as const,
  people: (scope: ScopeKey) => [MY_DAY, scope, 'people'] as const,
};

export const dayQuery = (scope: ScopeKey, day: string, mine: boolean) =>
  queryOptions({
    queryKey: myDayKeys.day(scope, day, mine),
    staleTime: 30_000,
    retry: false,
    refetchInterval: () => (connectionStore.get() && typeof document !== 'undefined' && document.visibilityState === 'visible' ? 60_000 : false),
    refetchIntervalInBackground: false,
    queryFn: ({ queryKey: [, s, date, onlyMine], signal }) =>
      unwrap(
        api.GET('/api/v1/my-day', {
          params: { header: companyHeader(s.companyId), query: { date, ...(onlyMine ? { mine: 'true' as const } : {}) } },
          signal,
        }),
      ) as Promise<MyDay>,
  });

export const peopleQuery = (scope: ScopeKey) =>
  queryOptions({
    queryKey: myDayKeys.people(scope),
    staleTime: 5 * 60_000,
    queryFn: ({ queryKey: [, s], signal }) =>
      unwrap(api.GET('/api/v1/my-day/people', { params: { header: companyHeader(s.companyId) }, signal })) as Promise<PeopleResponse>,
  });

export type PriorityCommand = 'accept' | 'decline' | 'complete' | 'reopen' | 'drop';

const rowParams = (p: Pick<Priority, 'id' | 'companyId'>) => ({ path: { id: p.id }, header: { 'X-Company-Id': p.companyId } });

/** Every write of the page refreshes the day, whatever the answer: a refused change shows the current list. */
function usePriorityWrite<V, R>(write: (vars: V) => Promise<R>) {
  const client = useQueryClient();
  return useMutation({ mutationFn: write, onSettled: () => client.invalidateQueries({ queryKey: myDayKeys.all }) });
}

export const usePriorityCommand = () =>
  usePriorityWrite(({ priority, command, reason }: { priority: Priority; command: PriorityCommand; reason?: string }) =>
    unwrap(
      api.POST(`/api/v1/my-day/priorities/{id}/${command}` as '/api/v1/my-day/priorities/{id}/accept', {
        params: rowParams(priority),
        body: { version: priority.version, ...(reason ? { reason } : {}) },
      }),
    ),
  );

export const useOrderPriorities = () =>
  usePriorityWrite(({ companyId, date, items }: { companyId: string; date: string; items: { id: string; version: number }[] }) =>
    unwrap(api.PUT('/api/v1/my-day/priorities/order', { params: { header: { 'X-Company-Id': companyId } }, body: { date, items } })),
  );

export const useCarryOver = () =>
  usePriorityWrite(({ fromDate, toDate }: { fromDate: string; toDate: string }) =>
    unwrap(api.POST('/api/v1/my-day/priorities/carry-over', { body: { fromDate, toDate } })),
  );

export const useSavePriority = () =>
  usePriorityWrite(
    (vars: { edit: Priority; title: string; note: string | null; version: number } | { companyId: string; date: string; title: string; note: string | null; ownerUserId?: string }) =>
      'edit' in vars
        ? unwrap(api.PATCH('/api/v1/my-day/priorities/{id}', { params: rowParams(vars.edit), body: { title: vars.title, note: vars.note, version: vars.version } }))
        : unwrap(
            api.POST('/api/v1/my-day/priorities', {
              params: { header: { 'X-Company-Id': vars.companyId } },
              body: { date: vars.date, title: vars.title, note: vars.note, ...(vars.ownerUserId ? { ownerUserId: vars.ownerUserId } : {}) },
            }),
          ),
  );
