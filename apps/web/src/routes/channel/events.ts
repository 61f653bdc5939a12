import type { QueryClient } from '@tanstack/react-query';
import { channelKeys } from './api.ts';
import { bySeq, mergeById, removeById, type MessagePage } from './model.ts';

type Data = Record<string, unknown>;

const MESSAGE_EVENTS = new Set(['message.created', 'message.updated', 'message.deleted']);
const ITEM_EVENTS = new Set(['item.created', 'item.updated', 'item.moved', 'item.restored']);
const DETAIL_EVENTS = new Set(['comment.created', 'comment.updated', 'comment.deleted', 'attachment.added', 'attachment.removed', 'reminder.changed']);

/** Events the realtime holder handles itself; every other one is merged by `applyEvent`. */
export const STREAM_CONTROL_EVENTS = new Set(['ready', 'channels.changed', 'resync', 'typing', 'presence', 'session_ended', 'server_restart']);

const obj = (v: unknown): Data | undefined => (v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Data) : undefined);
const str = (v: unknown): string | undefined => (typeof v === 'string' && v ? v : undefined);

interface Row {
  id: string;
  version?: number;
}

/** Item pages keep their rows in `items`; anything else is left alone. */
function mapItemPages(client: QueryClient, ch: string, change: (items: Row[]) => Row[]): void {
  client.setQueriesData<{ items?: Row[] }>({ queryKey: channelKeys.items(ch) }, (page) => {
    if (!page || !Array.isArray(page.items)) return page;
    const items = change(page.items);
    return items === page.items ? page : { ...page, items };
  });
}

/** Merges one stream event into the query cache. */
export function applyEvent(client: QueryClient, type: string, data: Data): void {
  const ch = str(data.channelId);
  if (!ch) return;
  const invalidate = (queryKey: readonly unknown[]) => void client.invalidateQueries({ queryKey });
  const list = () => invalidate(channelKeys.list());

  if (MESSAGE_EVENTS.has(type)) {
    const message = obj(data.message) as (Row & { seq: number; kind?: string }) | undefined;
    if (!message || typeof message.id !== 'string') return;
    const seq = typeof data.seq === 'number' ? data.seq : message.seq;
    client.setQueryData<MessagePage>(channelKeys.messages(ch), (page) => {
      if (!page) return page;
      const items = mergeById(page.items, message as unknown as MessagePage['items'][number], type === 'message.created', bySeq);
      const channelSeq = Math.max(page.channelSeq, typeof seq === 'number' ? seq : 0);
      return items === page.items && channelSeq === page.channelSeq ? page : { ...page, items, channelSeq };
    });
    list();
    invalidate(channelKeys.detail(ch));
    // A conversion or a system notice may have changed items.
    if (message.kind === 'system') invalidate(channelKeys.items(ch));
    return;
  }

  if (ITEM_EVENTS.has(type)) {
    const item = obj(data.item) as Row | undefined;
    if (!item || typeof item.id !== 'string') return;
    mapItemPages(client, ch, (items) => mergeById(items, item));
    invalidate(channelKeys.items(ch));
    invalidate(channelKeys.counts(ch));
    invalidate(channelKeys.item(ch, item.id));
    list();
    invalidate(channelKeys.detail(ch));
    return;
  }

  if (type === 'item.deleted' || type === 'entity.unavailable') {
    const id = str(type === 'item.deleted' ? data.itemId : data.id);
    if (!id) return;
    const entityType = type === 'item.deleted' ? 'item' : data.entityType;
    if (entityType === 'item') {
      mapItemPages(client, ch, (items) => removeById(items, id));
      client.removeQueries({ queryKey: channelKeys.item(ch, id) });
      invalidate(channelKeys.items(ch));
      invalidate(channelKeys.counts(ch));
    } else if (entityType === 'message') {
      client.setQueryData<MessagePage>(channelKeys.messages(ch), (page) => {
        if (!page) return page;
        const items = removeById(page.items, id);
        return items === page.items ? page : { ...page, items };
      });
    } else {
      invalidate(channelKeys.itemDetails(ch));
    }
    list();
    return;
  }

  if (DETAIL_EVENTS.has(type)) {
    const parent = obj(data.parent);
    const itemId = str(obj(data.comment)?.itemId) ?? (parent?.type === 'item' ? str(parent.id) : undefined) ?? str(obj(data.reminder)?.itemId);
    if (itemId) invalidate(channelKeys.item(ch, itemId));
    if (parent?.type === 'message') invalidate(channelKeys.messages(ch));
    return;
  }

  switch (type) {
    case 'read.updated':
      invalidate(channelKeys.messages(ch));
      list();
      invalidate(channelKeys.detail(ch));
      return;
    case 'review.completed':
      invalidate(channelKeys.reviews(ch));
      return;
    case 'channel.updated':
      invalidate(channelKeys.channel(ch));
      list();
      return;
  }
}
