import { notifyManager, queryOptions, useMutation, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { companyHeader, unwrap } from '../../lib/api.ts';
import { api } from '../../lib/client.ts';
import { toApiError } from '../../lib/errors.ts';
import { CHANNEL, downloadName, joinLatest, mergeMessages, type Channel, type ChannelSummary, type Message, type MessagePage, type Revision, type TaskPriority } from './model.ts';
import { classifySend, type OutboxEntry, type SendResult } from './outbox.ts';
import type { SendContext } from '../../lib/offline/operations.ts';
import type { ItemTaskBody } from './forms.ts';
import type { ItemComment, ItemCounts, ItemCreate, ItemCreatePayload, ItemDetail, ItemPage, ItemQuery, ItemStatus, Placement } from './items.ts';

type ItemRef = Pick<ItemDetail, 'id' | 'version'>;

/** Every key of the module, under the root `['channel']`; channels are corporate, so no scope element. */
export const channelKeys = {
  all: [CHANNEL] as const,
  list: () => [CHANNEL, 'list'] as const,
  channel: (id: string) => [CHANNEL, id] as const,
  detail: (id: string) => [CHANNEL, id, 'detail'] as const,
  messages: (id: string) => [CHANNEL, id, 'messages'] as const,
  items: (id: string) => [CHANNEL, id, 'items'] as const,
  counts: (id: string) => [CHANNEL, id, 'counts'] as const,
  itemDetails: (id: string) => [CHANNEL, id, 'item'] as const,
  item: (id: string, itemId: string) => [CHANNEL, id, 'item', itemId] as const,
  reviews: (id: string) => [CHANNEL, id, 'review'] as const,
  revisions: (id: string, messageId: string) => [CHANNEL, id, 'revisions', messageId] as const,
  // Administration data is never saved on the device: its own root.
  candidates: () => ['admin', 'users', 'channel-candidates'] as const,
};

const PAGE = 50;

// --- reads: never retried, the stream and the next refetch bring them up to date -----------------

export const channelListQuery = () =>
  queryOptions({
    queryKey: channelKeys.list(),
    retry: false,
    queryFn: ({ signal }): Promise<ChannelSummary[]> => unwrap(api.GET('/api/v1/channels', { signal })),
  });

export const channelQuery = (id: string) =>
  queryOptions({
    queryKey: channelKeys.detail(id),
    retry: false,
    queryFn: ({ signal }) => unwrap(api.GET('/api/v1/channels/{id}', { params: { path: { id } }, signal })) as Promise<Channel>,
  });

const fetchMessages = (id: string, query: { before?: number; around?: number }, signal?: AbortSignal): Promise<MessagePage> =>
  unwrap(api.GET('/api/v1/channels/{id}/messages', { params: { path: { id }, query: { limit: PAGE, ...query } }, signal }));

export const messagesQuery = (id: string) =>
  queryOptions({
    queryKey: channelKeys.messages(id),
    retry: false,
    // The stream keeps the page current; a refetch on focus would swap a page read far back for the latest.
    refetchOnWindowFocus: false,
    // Merges keep unchanged messages as they were; comparing a long conversation deeply on each one would block.
    structuralSharing: false,
    // The cache is read after the answer: what arrived meanwhile (a sent message, the stream) stays.
    queryFn: async ({ signal, client }) => {
      const latest = await fetchMessages(id, {}, signal);
      return joinLatest(client.getQueryData<MessagePage>(channelKeys.messages(id)), latest);
    },
  });

export const revisionsQuery = (id: string, messageId: string) =>
  queryOptions({
    queryKey: channelKeys.revisions(id, messageId),
    retry: false,
    staleTime: 0,
    queryFn: ({ signal }): Promise<Revision[]> =>
      unwrap(api.GET('/api/v1/channels/{id}/revisions', { params: { path: { id }, query: { entityType: 'message', entityId: messageId } }, signal })),
  });

export const itemsQuery = (id: string, query: ItemQuery) =>
  queryOptions({
    queryKey: [...channelKeys.items(id), query] as const,
    retry: false,
    queryFn: ({ signal }) => fetchAllItems(id, query, signal),
  });

/** The whole list, page after page: the manual order needs every open item in hand. An item moved
 * while the pages arrive may come twice; it is kept once. */
export async function fetchAllItems(id: string, query: ItemQuery, signal?: AbortSignal): Promise<ItemPage> {
  const items: ItemPage['items'] = [];
  const seen = new Set<string>();
  let cursor: string | undefined;
  do {
    const page = (await unwrap(api.GET('/api/v1/channels/{id}/items', { params: { path: { id }, query: { ...query, cursor } }, signal }))) as ItemPage;
    for (const item of page.items) if (!seen.has(item.id)) seen.add(item.id), items.push(item);
    cursor = page.nextCursor ?? undefined;
  } while (cursor);
  return { items, nextCursor: null };
}

export const countsQuery = (id: string) =>
  queryOptions({
    queryKey: channelKeys.counts(id),
    retry: false,
    queryFn: ({ signal }): Promise<ItemCounts> => unwrap(api.GET('/api/v1/channels/{id}/items/counts', { params: { path: { id } }, signal })),
  });

export const itemQuery = (id: string, itemId: string) =>
  queryOptions({
    queryKey: channelKeys.item(id, itemId),
    retry: false,
    queryFn: ({ signal }): Promise<ItemDetail> =>
      unwrap(api.GET('/api/v1/channels/{id}/items/{itemId}', { params: { path: { id, itemId } }, signal })) as Promise<ItemDetail>,
  });

export const commentsQuery = (id: string, itemId: string) =>
  queryOptions({
    queryKey: [...channelKeys.item(id, itemId), 'comments'] as const,
    retry: false,
    queryFn: ({ signal }): Promise<ItemComment[]> =>
      unwrap(api.GET('/api/v1/channels/{id}/items/{itemId}/comments', { params: { path: { id, itemId }, query: { limit: 100 } }, signal })).then(
        (r) => r.items as ItemComment[],
      ),
  });

export type ReviewKind = 'day_start' | 'day_end' | 'weekly';

export const reviewQuery = (id: string, kind: ReviewKind) =>
  queryOptions({
    queryKey: [...channelKeys.reviews(id), kind] as const,
    retry: false,
    staleTime: 0,
    queryFn: ({ signal }) => unwrap(api.GET('/api/v1/channels/{id}/reviews/current', { params: { path: { id }, query: { kind } }, signal })),
  });

export function useCompleteReview(channelId: string) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (body: { kind: ReviewKind; periodKey: string; summary: string | null; focusItemIds?: string[]; version?: number }) =>
      unwrap(api.POST('/api/v1/channels/{id}/reviews', { params: { path: { id: channelId } }, body })),
    onSuccess: () =>
      Promise.all([client.invalidateQueries({ queryKey: channelKeys.reviews(channelId) }), client.invalidateQueries({ queryKey: channelKeys.items(channelId) })]),
  });
}

export const candidatesQuery = (meId: string) =>
  queryOptions({
    queryKey: channelKeys.candidates(),
    retry: false,
    queryFn: async ({ signal }) => {
      const users = await unwrap(api.GET('/api/v1/admin/users', { signal }));
      return users.filter((u) => u.kind === 'human' && u.status === 'active' && u.id !== meId);
    },
  });

/** Older messages joined in front of the cached page, with the new answer's `hasMoreBefore`. */
export async function loadOlder(client: QueryClient, id: string, beforeSeq: number): Promise<void> {
  const older = await fetchMessages(id, { before: beforeSeq });
  client.setQueryData<MessagePage>(channelKeys.messages(id), (page) =>
    page ? { ...mergeMessages(page, older.items, true), hasMoreBefore: older.hasMoreBefore, channelSeq: Math.max(page.channelSeq, older.channelSeq) } : older,
  );
}

/** A page around one message replaces the cached page. */
export async function loadAround(client: QueryClient, id: string, seq: number): Promise<void> {
  const page = await fetchMessages(id, { around: seq });
  // A read of the latest page still on its way would land after this one and replace it.
  await client.cancelQueries({ queryKey: channelKeys.messages(id), exact: true });
  client.setQueryData(channelKeys.messages(id), page);
}

// --- the stream and the message sends ------------------------------------------------------------

/** Through the app's client, so the desktop sends its bearer token and a browser its cookie. */
export async function openChannelStream(cursor: string, signal: AbortSignal): Promise<Response> {
  const { response } = await api.GET('/api/v1/channels/stream', {
    params: { query: cursor ? { cursor } : {} },
    parseAs: 'stream',
    signal,
  });
  return response;
}

export function mergeSentMessage(client: QueryClient, channelId: string, message: Message): void {
  client.setQueryData<MessagePage>(channelKeys.messages(channelId), (page) =>
    page ? { ...mergeMessages(page, [message], true), channelSeq: Math.max(page.channelSeq, message.seq) } : page,
  );
}

export function messageSender(client: QueryClient): (entry: OutboxEntry) => Promise<SendResult> {
  return async (entry) => {
    const result = await classifySend(() =>
      api.POST('/api/v1/channels/{id}/messages', {
        params: { path: { id: entry.channelId } },
        body: {
          clientMessageId: entry.clientMessageId,
          body: entry.body,
          companyId: entry.companyId,
          mentions: entry.mentions,
          replyToMessageId: entry.replyToMessageId,
          ...(entry.documentIds?.length ? { documentIds: entry.documentIds } : {}),
        },
      }),
    );
    if (result.ok) {
      mergeSentMessage(client, entry.channelId, result.data as Message);
      // The query's observers hear of the merge on a later turn, and the outbox drops the row the moment
      // this returns: wait for them, so the sent message is drawn before its pending row goes.
      await new Promise<void>((resolve) => notifyManager.schedule(resolve));
    }
    return result;
  };
}

/** The outbox entry's key is the request id: a resend after a lost answer finds the same item. */
export function sendNewItem({ channelId, ...body }: ItemCreatePayload, ctx: SendContext): Promise<ItemDetail> {
  return unwrap(
    api.POST('/api/v1/channels/{id}/items', {
      params: { path: { id: channelId }, header: { 'Idempotency-Key': ctx.idempotencyKey, ...companyHeader(ctx.companyId) } } as never,
      body: { ...body, clientRequestId: ctx.idempotencyKey },
      signal: ctx.signal,
    }),
  ) as Promise<ItemDetail>;
}

export function invalidateItems(client: QueryClient, channelId: string) {
  return Promise.all([
    client.invalidateQueries({ queryKey: channelKeys.items(channelId) }),
    client.invalidateQueries({ queryKey: channelKeys.counts(channelId) }),
  ]);
}

/** The seen mark fails silently: the next look says the same. */
export async function markItemSeen(client: QueryClient, channelId: string, item: Pick<ItemDetail, 'id' | 'version'>): Promise<void> {
  try {
    await api.POST('/api/v1/channels/{id}/items/{itemId}/seen', { params: { path: { id: channelId, itemId: item.id } }, body: { version: item.version } });
    await client.invalidateQueries({ queryKey: channelKeys.items(channelId) });
  } catch {
    // Nothing to show.
  }
}

/** An item write: the item and the lists are read again whatever the answer, so a refusal shows what is current. */
function useItemWrite<V, R>(channelId: string, write: (vars: V) => Promise<R>) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: write,
    onSettled: () => Promise.all([invalidateItems(client, channelId), client.invalidateQueries({ queryKey: channelKeys.itemDetails(channelId) })]),
  });
}

export const useTransitionItem = (channelId: string) =>
  useItemWrite(channelId, ({ item, to, reason, waitingOnUserId }: { item: ItemRef; to: ItemStatus; reason?: string; waitingOnUserId?: string }) =>
    unwrap(
      api.POST('/api/v1/channels/{id}/items/{itemId}/transition', {
        params: { path: { id: channelId, itemId: item.id } },
        body: { version: item.version, to, ...(reason !== undefined ? { reason } : {}), ...(waitingOnUserId ? { waitingOnUserId } : {}) },
      }),
    ),
  );

export const useEditItem = (channelId: string) =>
  useItemWrite(channelId, ({ itemId, body }: { itemId: string; body: Record<string, unknown> }) =>
    unwrap(api.PATCH('/api/v1/channels/{id}/items/{itemId}', { params: { path: { id: channelId, itemId } }, body: body as never })) as Promise<ItemDetail>,
  );

export const useTrashItem = (channelId: string) =>
  useItemWrite(channelId, (item: ItemRef) =>
    unwrap(api.DELETE('/api/v1/channels/{id}/items/{itemId}', { params: { path: { id: channelId, itemId: item.id }, query: { version: item.version } } })),
  );

export const useRestoreItem = (channelId: string) =>
  useItemWrite(channelId, (item: ItemRef) =>
    unwrap(api.POST('/api/v1/channels/{id}/items/{itemId}/restore', { params: { path: { id: channelId, itemId: item.id } }, body: { version: item.version } })),
  );

export const useCommentItem = (channelId: string) =>
  useItemWrite(channelId, ({ itemId, body }: { itemId: string; body: { clientRequestId: string; body: string; kind: 'comment' | 'note'; pinned: boolean } }) =>
    unwrap(api.POST('/api/v1/channels/{id}/items/{itemId}/comments', { params: { path: { id: channelId, itemId } }, body })),
  );

export const useAddReminder = (channelId: string) =>
  useItemWrite(channelId, ({ itemId, body }: { itemId: string; body: { remindAt: string; recipientUserId: string; note: string | null } }) =>
    unwrap(api.POST('/api/v1/channels/{id}/items/{itemId}/reminders', { params: { path: { id: channelId, itemId } }, body })) as Promise<ItemDetail>,
  );

/** The task is made in the item's company, so that company goes in the header too. */
export const useItemToTask = (channelId: string) =>
  useItemWrite(channelId, ({ itemId, body }: { itemId: string; body: ItemTaskBody }) =>
    unwrap(
      api.POST('/api/v1/channels/{id}/items/{itemId}/convert-to-task', {
        params: { path: { id: channelId, itemId }, header: companyHeader(body.companyId) } as never,
        body,
      }),
    ) as Promise<ItemDetail>,
  );

export const useCancelReminder = (channelId: string) =>
  useItemWrite(channelId, (reminderId: string) =>
    unwrap(api.DELETE('/api/v1/channels/{id}/reminders/{reminderId}', { params: { path: { id: channelId, reminderId } } })),
  );

/**
 * The cached page takes the new order at once; a refusal puts the old one back and reads the list
 * again. The message says which of the two happened.
 */
export function useMoveItem(channelId: string, query: ItemQuery) {
  const client = useQueryClient();
  const key = itemsQuery(channelId, query).queryKey;
  return useMutation({
    mutationFn: ({ item, placement }: { item: ItemRef; placement: Placement; next: ItemPage['items'] }) =>
      unwrap(
        api.POST('/api/v1/channels/{id}/items/{itemId}/move', {
          params: { path: { id: channelId, itemId: item.id } },
          body: { version: item.version, placement } as never,
        }),
      ),
    onMutate: async ({ next }) => {
      await client.cancelQueries({ queryKey: key, exact: true });
      const before = client.getQueryData<ItemPage>(key);
      client.setQueryData<ItemPage>(key, (page) => (page ? { ...page, items: next } : page));
      return { before };
    },
    onError: (_error, _vars, context) => {
      if (context?.before) client.setQueryData(key, context.before);
    },
    onSettled: () => client.invalidateQueries({ queryKey: channelKeys.items(channelId) }),
  });
}

/** Read mark and typing ping fail silently: the next one says the same. */
export function markRead(id: string, seq: number): void {
  void api.POST('/api/v1/channels/{id}/read', { params: { path: { id } }, body: { seq } }).catch(() => undefined);
}

export function sendTyping(id: string): void {
  void api.POST('/api/v1/channels/{id}/typing', { params: { path: { id } } }).catch(() => undefined);
}

// --- writes that need a connection -----------------------------------------------------------------

function invalidateChannel(client: QueryClient, id: string) {
  return Promise.all([client.invalidateQueries({ queryKey: channelKeys.channel(id) }), client.invalidateQueries({ queryKey: channelKeys.list() })]);
}

export function useEditMessage(channelId: string) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: ({ message, body, version }: { message: Message; body: string; version: number }) =>
      unwrap(
        api.PATCH('/api/v1/channels/{id}/messages/{messageId}', {
          params: { path: { id: channelId, messageId: message.id } },
          body: { version, body, mentions: message.mentions },
        }),
      ),
    onSuccess: (message) => mergeSentMessage(client, channelId, message),
  });
}

export function useDeleteMessage(channelId: string) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (message: Message) =>
      unwrap(
        api.DELETE('/api/v1/channels/{id}/messages/{messageId}', {
          params: { path: { id: channelId, messageId: message.id }, query: { version: message.version } },
        }),
      ),
    onSuccess: () => client.invalidateQueries({ queryKey: channelKeys.messages(channelId) }),
  });
}

export function useConvertToTask(channelId: string) {
  return useMutation({
    mutationFn: (v: { messageId: string; clientRequestId: string; companyId: string; title: string; priority: TaskPriority }) =>
      unwrap(
        api.POST('/api/v1/channels/{id}/messages/{messageId}/convert-to-task', {
          params: { path: { id: channelId, messageId: v.messageId }, header: companyHeader(v.companyId) } as never,
          body: { clientRequestId: v.clientRequestId, companyId: v.companyId, title: v.title, priority: v.priority },
        }),
      ),
  });
}

/** A message made an item; the request id is fixed when the dialog opens, so a retry makes no second item. */
export function useConvertToItem(channelId: string) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: ({ messageId, body }: { messageId: string; body: ItemCreate }) =>
      unwrap(
        api.POST('/api/v1/channels/{id}/messages/{messageId}/convert', {
          params: { path: { id: channelId, messageId }, header: companyHeader(body.companyId) } as never,
          body,
        }),
      ) as Promise<ItemDetail>,
    onSuccess: () =>
      Promise.all([invalidateItems(client, channelId), client.invalidateQueries({ queryKey: channelKeys.messages(channelId) })]),
  });
}

export function useUpdateChannel(channelId: string) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (body: { version: number; title?: string | null; settings?: { noReplyHours: number }; status?: 'active' | 'archived' }) =>
      unwrap(api.PATCH('/api/v1/channels/{id}', { params: { path: { id: channelId } }, body })),
    onSuccess: () => invalidateChannel(client, channelId),
  });
}

export function useUpdatePreferences(channelId: string) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (body: { version: number; notifyLevel: Channel['me']['notifyLevel']; showPreview: boolean; mutedUntil: string | null }) =>
      unwrap(api.PATCH('/api/v1/channels/{id}/members/me', { params: { path: { id: channelId } }, body })),
    onSuccess: () => invalidateChannel(client, channelId),
  });
}

export function useCreateDirect() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (otherUserId: string) => unwrap(api.POST('/api/v1/channels/direct', { body: { otherUserId } })),
    onSuccess: () => client.invalidateQueries({ queryKey: channelKeys.list() }),
  });
}

/** Downloads an export under the name the server gives, else the fixed one. */
export async function exportChannel(id: string, what: 'items' | 'messages', format: 'markdown' | 'csv'): Promise<void> {
  const { data, response, error } = await api.GET('/api/v1/channels/{id}/export', {
    params: { path: { id }, query: { what, format } },
    parseAs: 'blob',
  });
  if (!response.ok) throw toApiError(response.status, error);
  const name = downloadName(response.headers.get('Content-Disposition'), format === 'csv' ? 'canal-directo.csv' : 'canal-directo.md');
  const url = URL.createObjectURL(data instanceof Blob ? data : new Blob([]));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
