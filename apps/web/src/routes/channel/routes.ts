import { createRoute, lazyRouteComponent, redirect } from '@tanstack/react-router';
import { searchValidator, type SearchOf } from '../../lib/search.ts';
import type { AppModule } from '../base.tsx';
import { SEARCH } from '../search-shapes.ts';
import { CHANNEL_OPERATIONS } from './offline.ts';
import { CHANNEL, DIRECT_CHANNEL } from '../module-names.ts';
import { newestMessages } from './device.ts';
import type { MessagePage } from './model.ts';

export const channelSearch = SEARCH.channel;
export type ChannelSearch = SearchOf<typeof channelSearch>;

export const channel: AppModule = {
  name: CHANNEL,
  nav: [
    {
      id: 'canal',
      label: 'Canal directo',
      module: DIRECT_CHANNEL,
      summary: 'Conversación privada Dirección ↔ Asistencia con pendientes compartidos por empresa.',
      delivery: null,
    },
  ],
  cache: {
    module: 'canal-directo',
    roots: [CHANNEL],
    // Saving twenty thousand messages every few seconds would block the window.
    select: (key, data) => (key[2] === 'messages' && data ? newestMessages(data as MessagePage) : data),
  },
  operations: CHANNEL_OPERATIONS,
  scopeRoutes: (scope) => [
    createRoute({
      getParentRoute: () => scope,
      path: 'canal',
      component: lazyRouteComponent(() => import('./views/ChannelIndexPage.tsx'), 'ChannelIndexPage'),
    }),
    createRoute({
      getParentRoute: () => scope,
      path: 'canal/$channelId',
      validateSearch: searchValidator(channelSearch),
      component: lazyRouteComponent(() => import('./views/ChannelPage.tsx'), 'ChannelPage'),
    }),
    // Links from notices and search carry no query string: they land on the channel, replacing the entry.
    createRoute({
      getParentRoute: () => scope,
      path: 'canal/$channelId/pendiente/$itemId',
      beforeLoad: ({ params }) => {
        throw redirect({
          to: '/c/$scope/canal/$channelId',
          params: { scope: params.scope, channelId: params.channelId },
          search: { pendiente: params.itemId },
          replace: true,
        } as never);
      },
    }),
    createRoute({
      getParentRoute: () => scope,
      path: 'canal/$channelId/mensaje/$seq',
      beforeLoad: ({ params }) => {
        const seq = /^\d+$/.test(params.seq) && Number(params.seq) > 0 ? Number(params.seq) : undefined;
        throw redirect({
          to: '/c/$scope/canal/$channelId',
          params: { scope: params.scope, channelId: params.channelId },
          search: seq ? { mensaje: seq } : {},
          replace: true,
        } as never);
      },
    }),
  ],
};
