import { infiniteQueryOptions, queryOptions, useMutation, useQueryClient } from '@tanstack/react-query';
import { unwrap } from '../../lib/api.ts';
import { api } from '../../lib/client.ts';
import { NOTIFICATIONS, type Preferences, type Status } from './model.ts';

/** Personal: the keys never name the scope, and no request sends a company. */
export const notificationKeys = {
  root: [NOTIFICATIONS] as const,
  summary: [NOTIFICATIONS, 'summary'] as const,
  list: (status: Status, companyId: string | null, limit: number) => [NOTIFICATIONS, 'list', status, companyId, limit] as const,
  preferences: [NOTIFICATIONS, 'preferences'] as const,
};

export const summaryQuery = (enabled: boolean) =>
  queryOptions({
    queryKey: notificationKeys.summary,
    queryFn: ({ signal }) => unwrap(api.GET('/api/v1/notifications/summary', { signal })),
    // Only while connected and the window is visible; never retried, so a failure shows at once.
    refetchInterval: enabled ? 30_000 : false,
    refetchIntervalInBackground: false,
    refetchOnWindowFocus: true,
    retry: false,
    enabled,
  });

export const listQuery = (status: Status, companyId: string | null, limit: number) =>
  infiniteQueryOptions({
    queryKey: notificationKeys.list(status, companyId, limit),
    initialPageParam: null as string | null,
    queryFn: ({ pageParam, signal }) =>
      unwrap(
        api.GET('/api/v1/notifications', {
          params: { query: { status, limit, ...(companyId ? { companyId } : {}), ...(pageParam ? { cursor: pageParam } : {}) } },
          signal,
        }),
      ),
    getNextPageParam: (last) => last.nextCursor ?? undefined,
  });

export const preferencesQuery = queryOptions({
  queryKey: notificationKeys.preferences,
  queryFn: ({ signal }) => unwrap(api.GET('/api/v1/notifications/preferences', { signal })),
});

function useSettled() {
  const client = useQueryClient();
  return () => client.invalidateQueries({ queryKey: notificationKeys.root });
}

export type BulkAction = 'read' | 'unread' | 'archive' | 'unarchive';

export function useBulkAction() {
  const settled = useSettled();
  return useMutation({
    mutationFn: ({ action, ids }: { action: BulkAction; ids: string[] }) =>
      unwrap(api.POST(`/api/v1/notifications/${action}`, { body: { ids } })),
    onSettled: settled,
  });
}

/** Marks read what was created before `before`: what arrives later stays unread. */
export function useMarkAllRead() {
  const settled = useSettled();
  return useMutation({
    mutationFn: (before: string) => unwrap(api.POST('/api/v1/notifications/read', { body: { all: true, before } })),
    onSettled: settled,
  });
}

export function useDeleteNotification() {
  const settled = useSettled();
  return useMutation({
    mutationFn: (id: string) => unwrap(api.DELETE('/api/v1/notifications/{id}', { params: { path: { id } } })),
    onSettled: settled,
  });
}

export function useSavePreferences() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (body: Pick<Preferences, 'windowsEnabled' | 'mutedKinds' | 'version'>) =>
      unwrap(api.PUT('/api/v1/notifications/preferences', { body: { ...body, mutedKinds: [...body.mutedKinds].sort() } })),
    onSuccess: (saved) => client.setQueryData(notificationKeys.preferences, saved),
    onSettled: () => client.invalidateQueries({ queryKey: notificationKeys.root }),
  });
}
