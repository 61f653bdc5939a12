import { offlineQueryClient } from '../../lib/offline/controller.ts';
import type { OfflineOperation } from '../../lib/offline/operations.ts';
import { invalidateItems, sendNewItem } from './api.ts';
import type { ItemCreatePayload, ItemDetail } from './items.ts';

/** A new pending item of a channel; the only item write that waits for a connection. */
export const createItem: OfflineOperation<ItemCreatePayload, ItemDetail> = {
  type: 'channel.item-create',
  module: 'canal-directo',
  describe: (p) => `Nuevo pendiente del canal «${p.title}»`,
  send: sendNewItem,
  onSent: (_, p) => invalidateItems(offlineQueryClient(), p.channelId).then(() => undefined),
};

export const CHANNEL_OPERATIONS = [createItem] as const;
