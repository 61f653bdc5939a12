import { queryOptions, useMutation, useQueryClient } from '@tanstack/react-query';
import { companyHeader, connectionStore, unwrap } from '../../lib/api.ts';
import { api } from '../../lib/client.ts';
import { downloadName, saveFile } from '../../lib/download.ts';
import { toApiError } from '../../lib/errors.ts';
import type { ScopeKey } from '../../lib/scope.tsx';
import { CLOSURES, type Closure, type ClosureStatus } from './closures.ts';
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

// --- daily closures: online only, under their own root -------------------------------------------

export interface ClosureFilters {
  from?: string;
  to?: string;
  status?: ClosureStatus;
}

export const closureKeys = {
  all: [CLOSURES] as const,
  list: (scope: ScopeKey, filters: ClosureFilters) => [CLOSURES, scope, 'list', filters] as const,
  detail: (scope: ScopeKey, id: string) => [CLOSURES, scope, 'detail', id] as const,
};

export const closuresQuery = (scope: ScopeKey, filters: ClosureFilters) =>
  queryOptions({
    queryKey: closureKeys.list(scope, filters),
    retry: false,
    queryFn: ({ queryKey: [, s, , f], signal }) =>
      unwrap(
        api.GET('/api/v1/my-day/closures', {
          params: { header: companyHeader(s.companyId), query: { ...(f.from ? { from: f.from } : {}), ...(f.to ? { to: f.to } : {}), ...(f.status ? { status: f.status } : {}) } },
          signal,
        }),
      ),
  });

export const closureQuery = (scope: ScopeKey, id: string) =>
  queryOptions({
    queryKey: closureKeys.detail(scope, id),
    retry: false,
    queryFn: ({ queryKey: [, s, , closureId], signal }) =>
      unwrap(api.GET('/api/v1/my-day/closures/{id}', { params: { header: companyHeader(s.companyId), path: { id: closureId } }, signal })) as Promise<Closure>,
  });

const closureParams = (c: Pick<Closure, 'id' | 'companyId'>) => ({ path: { id: c.id }, header: { 'X-Company-Id': c.companyId } });

function useClosureWrite<V, R>(write: (vars: V) => Promise<R>, when: 'success' | 'settled') {
  const client = useQueryClient();
  const invalidate = () => {
    void client.invalidateQueries({ queryKey: myDayKeys.all });
    void client.invalidateQueries({ queryKey: closureKeys.all });
  };
  return useMutation({ mutationFn: write, ...(when === 'success' ? { onSuccess: invalidate } : { onSettled: invalidate }) });
}

export const useCreateClosures = () =>
  useClosureWrite(
    ({ companyId, date, companyIds }: { companyId: string | null; date: string; companyIds?: string[] }) =>
      unwrap(api.POST('/api/v1/my-day/closures', { params: { header: companyHeader(companyId) }, body: { date, ...(companyIds ? { companyIds } : {}) } })),
    'success',
  );

export const useSaveClosureTexts = () =>
  useClosureWrite(
    ({ closure, notes, nextSteps, version }: { closure: Closure; notes: string; nextSteps: string; version: number }) =>
      unwrap(
        api.PATCH('/api/v1/my-day/closures/{id}', {
          params: closureParams(closure),
          body: { version, notes: notes.trim() || null, nextSteps: nextSteps.trim() || null },
        }),
      ) as Promise<Closure>,
    'success',
  );

export type ClosureCommand = 'refresh' | 'submit' | 'review' | 'reopen';

export const useClosureCommand = () =>
  useClosureWrite(
    ({ closure, command, version, comment, reason }: { closure: Closure; command: ClosureCommand; version: number; comment?: string; reason?: string }) =>
      unwrap(
        api.POST(`/api/v1/my-day/closures/{id}/${command}` as '/api/v1/my-day/closures/{id}/reopen', {
          params: closureParams(closure),
          body: {
            version,
            ...(command === 'review' ? { comment: comment?.trim() || null } : {}),
            ...(command === 'reopen' ? { reason: reason?.trim() ?? '' } : {}),
          } as { version: number; reason: string },
        }),
      ) as Promise<Closure>,
    'settled',
  );

/** Saves the Markdown export under the server's file name, else "cierre.md". */
export async function downloadClosure(closure: Pick<Closure, 'id' | 'companyId'>): Promise<void> {
  const { data, response, error } = await api.GET('/api/v1/my-day/closures/{id}/export', { params: closureParams(closure), parseAs: 'blob' });
  if (!response.ok) throw toApiError(response.status, error);
  saveFile(data instanceof Blob ? data : new Blob([]), downloadName(response.headers.get('Content-Disposition'), 'cierre.md'), 'text/markdown;charset=utf-8');
}
