import { useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { createContext, useContext, useEffect, useMemo, type ReactNode } from 'react';
import { createStore, type Store } from '../../lib/store.ts';
import { channelKeys, channelListQuery, messageSender, openChannelStream } from './api.ts';
import { applyEvent, STREAM_CONTROL_EVENTS } from './events.ts';
import { badgeCounts, badgeText, buildImmediateNotice, type ChannelSummary, type ImmediateNotice, type NoticeEvent } from './model.ts';
import { MessageOutbox } from './outbox.ts';
import { ChannelStream, type StreamState } from './stream.ts';

export const TYPING_MS = 5000;

export interface TypingEntry {
  userId: string;
  until: number;
}

export interface ChannelRealtime {
  enabled: boolean;
  state: Store<StreamState>;
  typing: Store<ReadonlyMap<string, TypingEntry>>;
  online: Store<ReadonlyMap<string, boolean>>;
  outbox: MessageOutbox;
}

const RealtimeContext = createContext<ChannelRealtime | null>(null);

export function useChannelRealtime(): ChannelRealtime {
  const value = useContext(RealtimeContext);
  if (!value) throw new Error('useChannelRealtime fuera del marco');
  return value;
}

/** A notice from the page's notification facility, only while the window is not in front. */
function deliver(notice: ImmediateNotice): void {
  try {
    if (document.visibilityState === 'visible' && document.hasFocus()) return;
    if (typeof Notification === 'undefined' || Notification.permission !== 'granted') return;
    const shown = new Notification(notice.title, notice.body ? { body: notice.body } : undefined);
    shown.onclick = () => {
      window.focus();
      shown.close();
    };
  } catch {
    // A notice that cannot be shown changes nothing else.
  }
}

function noticeFor(client: QueryClient, userId: string, type: string, data: Record<string, unknown>): ImmediateNotice | null {
  const channel = client.getQueryData<ChannelSummary[]>(channelKeys.list())?.find((c) => c.id === data.channelId);
  if (!channel) return null;
  return buildImmediateNotice({ type, ...(data as Omit<NoticeEvent, 'type'>) }, channel.me, userId);
}

/** Keeps the window's one event stream open while the person may read the channel. */
export function ChannelStreamProvider({ enabled, userId, children }: { enabled: boolean; userId: string; children: ReactNode }) {
  const client = useQueryClient();
  const value = useMemo<ChannelRealtime>(
    () => ({
      enabled,
      state: createStore<StreamState>('stopped'),
      typing: createStore<ReadonlyMap<string, TypingEntry>>(new Map()),
      online: createStore<ReadonlyMap<string, boolean>>(new Map()),
      outbox: new MessageOutbox(messageSender(client)),
    }),
    [enabled, client],
  );

  useEffect(() => {
    if (!enabled) return;
    const { typing, online, outbox } = value;
    const setTyping = (channelId: string, entry: TypingEntry | null) => {
      const next = new Map(typing.get());
      if (entry) next.set(channelId, entry);
      else next.delete(channelId);
      typing.set(next);
    };
    const stream = new ChannelStream({
      open: openChannelStream,
      onState: (state) => {
        value.state.set(state);
        if (state === 'open') void outbox.retryAll();
      },
      onEvent: (type, data) => {
        const channelId = typeof data.channelId === 'string' ? data.channelId : '';
        switch (type) {
          case 'ready':
          case 'channels.changed':
            void client.invalidateQueries({ queryKey: channelKeys.list() });
            return;
          case 'resync':
            if (channelId) void client.invalidateQueries({ queryKey: channelKeys.channel(channelId) });
            void client.invalidateQueries({ queryKey: channelKeys.list() });
            return;
          case 'typing':
            if (channelId && typeof data.userId === 'string') setTyping(channelId, { userId: data.userId, until: Date.now() + TYPING_MS });
            return;
          case 'presence':
            if (typeof data.userId === 'string') online.set(new Map(online.get()).set(data.userId, data.online === true));
            return;
        }
        if (STREAM_CONTROL_EVENTS.has(type)) return;
        if (type === 'message.created') {
          const author = (data.message as { authorId?: unknown } | undefined)?.authorId;
          if (channelId && typing.get().get(channelId)?.userId === author) setTyping(channelId, null);
        }
        applyEvent(client, type, data);
        const notice = noticeFor(client, userId, type, data);
        if (notice) deliver(notice);
      },
    });
    stream.start();
    const nudge = () => stream.nudge();
    const drop = () => stream.drop();
    const onVisible = () => document.visibilityState === 'visible' && stream.nudge();
    // The outbox lives in memory only: leaving with messages in it asks first.
    const onLeave = (e: BeforeUnloadEvent) => {
      if (outbox.pendingCount === 0) return;
      e.preventDefault();
      e.returnValue = '';
    };
    window.addEventListener('online', nudge);
    window.addEventListener('offline', drop);
    document.addEventListener('visibilitychange', onVisible);
    window.addEventListener('beforeunload', onLeave);
    return () => {
      window.removeEventListener('online', nudge);
      window.removeEventListener('offline', drop);
      document.removeEventListener('visibilitychange', onVisible);
      window.removeEventListener('beforeunload', onLeave);
      stream.stop('stopped');
    };
  }, [enabled, value, client, userId]);

  return <RealtimeContext.Provider value={value}>{children}</RealtimeContext.Provider>;
}

/** The sidebar badge of the channel: unread messages plus items waiting on the person. */
export function useChannelBadge(enabled: boolean): { text: string; label: string } | null {
  const { data } = useQuery({ ...channelListQuery(), enabled });
  if (!enabled) return null;
  const { unread, waiting } = badgeCounts(data);
  const text = badgeText(unread + waiting);
  if (!text) return null;
  return { text, label: `${unread} mensajes sin leer, ${waiting} pendientes esperan tu respuesta` };
}
