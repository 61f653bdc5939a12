import { offlineQueryClient } from '../../lib/offline/controller.ts';
import type { OfflineOperation } from '../../lib/offline/operations.ts';
import type { ItemCreatePayload, ItemDetail } from './items.ts';

// The module's queries load with its pages; the start only registers this operation.
const channelApi = () => import('./api.ts');

/** A new pending item of a channel; the only item write that waits for a connection. */
export const createItem: OfflineOperation<ItemCreatePayload, ItemDetail> = {
  type: 'channel.item-create',
  module: 'canal-directo',
  describe: (p) => `Nuevo pendiente del canal «${p.title}»`,
  send: (p, ctx) => channelApi().then((m) => m.sendNewItem(p, ctx)),
  onSent: (_, p) => channelApi().then((m) => m.invalidateItems(offlineQueryClient(), p.channelId)).then(() => undefined),
};

export const CHANNEL_OPERATIONS = [createItem] as const;
