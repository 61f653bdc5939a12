import { useQuery } from '@tanstack/react-query';
import { useNavigate, useParams, useSearch } from '@tanstack/react-router';
import { useEffect, useState } from 'react';
import { Alert, PageHeader, Skeleton } from '../../../components/elements.tsx';
import { useWidth } from '../../../components/frame/AppFrame.tsx';
import { Menu, MenuItem } from '../../../components/Menu.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { toast } from '../../../components/toast.ts';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { nextSearch } from '../../../lib/search.ts';
import { useScope } from '../../../lib/scope.tsx';
import { canCorporate } from '../../../lib/session.ts';
import { useStore } from '../../../lib/store.ts';
import { channelQuery, exportChannel } from '../api.ts';
import { DIRECT_CHANNEL, firstNameOf, TEXTS, type Channel } from '../model.ts';
import { useChannelRealtime } from '../realtime.tsx';
import type { ChannelSearch } from '../routes.ts';
import '../channel.css';
import { ChannelAccess } from './access.tsx';
import { Conversation } from './Conversation.tsx';
import { ItemsPane } from './ItemsPane.tsx';
import { ReviewDialog } from './ReviewDialog.tsx';
import { SettingsDialog } from './dialogs.tsx';

const REVIEWS = [
  { kind: 'day_start', label: 'Revisión de inicio del día' },
  { kind: 'day_end', label: 'Cierre del día' },
  { kind: 'weekly', label: 'Revisión semanal' },
] as const;

const EXPORTS = [
  { what: 'items', format: 'markdown', label: 'Pendientes (Markdown)' },
  { what: 'items', format: 'csv', label: 'Pendientes (CSV)' },
  { what: 'messages', format: 'markdown', label: 'Conversación (Markdown)' },
] as const;

/** Five seconds of connecting or reconnecting before the banner shows, so a quick resume goes unseen. */
function useReconnectingBanner(): boolean {
  const { state } = useChannelRealtime();
  const current = useStore(state);
  const waiting = current === 'connecting' || current === 'reconnecting';
  const [shown, setShown] = useState(false);
  useEffect(() => {
    if (!waiting) {
      setShown(false);
      return;
    }
    const timer = setTimeout(() => setShown(true), 5000);
    return () => clearTimeout(timer);
  }, [waiting]);
  return waiting && shown;
}

export function ChannelPage() {
  return (
    <ChannelAccess>
      <ChannelView />
    </ChannelAccess>
  );
}

function ChannelView() {
  const { channelId } = useParams({ strict: false }) as { channelId: string };
  const detail = useQuery(channelQuery(channelId));
  const channel = detail.data;

  // The window's title carries the unread count while the channel is open.
  const unread = channel?.unreadCount ?? 0;
  useEffect(() => {
    const before = document.title;
    return () => {
      document.title = before;
    };
  }, []);
  useEffect(() => {
    document.title = unread > 0 ? `(${unread}) Canal directo · Tesela` : 'Canal directo · Tesela';
  }, [unread]);

  if (!channel) {
    if (detail.isError) {
      const status = detail.error instanceof ApiError ? detail.error.status : 0;
      return (
        <section className="page">
          <PageHeader title={TEXTS.title} />
          {status === 404 ? (
            <Alert tone="warning">{TEXTS.notFound}</Alert>
          ) : status === 403 ? (
            <Alert tone="warning">{TEXTS.noPermission}</Alert>
          ) : (
            <QueryError error={detail.error} onRetry={() => void detail.refetch()} />
          )}
        </section>
      );
    }
    return (
      <section className="page">
        <Skeleton height="2rem" label="Cargando el canal" />
      </section>
    );
  }
  return <ChannelLoaded key={channel.id} channel={channel} />;
}

function ChannelLoaded({ channel }: { channel: Channel }) {
  const { me } = useScope();
  const search = useSearch({ strict: false }) as ChannelSearch;
  const navigate = useNavigate();
  const width = useWidth();
  const { state, online } = useChannelRealtime();
  const streamState = useStore(state);
  const onlineMap = useStore(online);
  const reconnecting = useReconnectingBanner();
  const [reviewOpen, setReviewOpen] = useState(false);
  const [exportOpen, setExportOpen] = useState(false);
  const [settings, setSettings] = useState(false);
  const other = channel.members.find((m) => m.userId !== me.user.id);
  const otherOnline = other ? (onlineMap.get(other.userId) ?? other.online) : false;
  const canExport = canCorporate(me, DIRECT_CHANNEL, 'export');

  const write = (patch: Partial<Record<keyof ChannelSearch, unknown>>) => {
    const next = nextSearch('merge-replace', search as Record<string, unknown>, patch);
    void navigate({ to: '.', search: next.search as never, replace: true });
  };

  const runExport = async (what: 'items' | 'messages', format: 'markdown' | 'csv') => {
    try {
      await exportChannel(channel.id, what, format);
    } catch (error) {
      toast({ title: errorMessage(error), tone: 'danger' });
    }
  };

  const wide = width === 'wide';
  const panel = search.panel ?? 'conversacion';
  const openItem = (itemId: string) => write({ pendiente: itemId, panel: 'pendientes' });
  const conversation = <Conversation channel={channel} search={search} onOpenItem={openItem} />;
  const items = <ItemsPane channel={channel} search={search} write={write} onOpenItem={openItem} />;

  return (
    <section className="page channel-page">
      <PageHeader
        title={channel.displayTitle}
        description={
          other ? (
            <span className="channel-presence">
              <span className={`channel-presence__dot${otherOnline ? ' channel-presence__dot--on' : ''}`} aria-hidden="true" />
              {`${firstNameOf(other.displayName)} ${otherOnline ? 'en línea' : 'sin conexión'}`}
            </span>
          ) : undefined
        }
        actions={
          <>
            <Menu
              open={reviewOpen}
              onOpenChange={setReviewOpen}
              label="Revisión"
              trigger={(props) => (
                <button type="button" className="button button--outline" {...props}>
                  Revisión
                </button>
              )}
            >
              {REVIEWS.map((r) => (
                <MenuItem key={r.kind} onSelect={() => write({ revision: r.kind })}>
                  {r.label}
                </MenuItem>
              ))}
            </Menu>
            {canExport && (
              <Menu
                open={exportOpen}
                onOpenChange={setExportOpen}
                label="Exportar"
                align="end"
                trigger={(props) => (
                  <button type="button" className="button button--outline" {...props}>
                    Exportar
                  </button>
                )}
              >
                {EXPORTS.map((x) => (
                  <MenuItem key={x.label} onSelect={() => void runExport(x.what, x.format)}>
                    {x.label}
                  </MenuItem>
                ))}
              </Menu>
            )}
            <button type="button" className="button button--outline" onClick={() => setSettings(true)}>
              Ajustes
            </button>
          </>
        }
      />
      {streamState === 'forbidden' ? (
        <Alert tone="danger">{TEXTS.forbidden}</Alert>
      ) : streamState === 'ended' ? (
        <Alert tone="warning">{TEXTS.ended}</Alert>
      ) : reconnecting ? (
        <Alert tone="warning">{TEXTS.reconnecting}</Alert>
      ) : null}
      {wide ? (
        <div className="channel-columns">
          {conversation}
          {items}
        </div>
      ) : (
        <>
          <div role="tablist" aria-label="Secciones del canal" className="channel-tabs">
            <button
              type="button"
              role="tab"
              aria-selected={panel === 'conversacion'}
              className="channel-tabs__tab"
              onClick={() => write({ panel: 'conversacion' })}
            >
              {channel.unreadCount > 0 ? `Conversación (${channel.unreadCount})` : 'Conversación'}
            </button>
            <button
              type="button"
              role="tab"
              aria-selected={panel === 'pendientes'}
              className="channel-tabs__tab"
              onClick={() => write({ panel: 'pendientes' })}
            >
              {`Pendientes ${channel.itemCounts.open}`}
            </button>
          </div>
          {panel === 'pendientes' ? items : conversation}
        </>
      )}
      {settings && <SettingsDialog channel={channel} onClose={() => setSettings(false)} />}
      {search.revision && <ReviewDialog key={search.revision} channel={channel} kind={search.revision} onClose={() => write({ revision: undefined })} />}
    </section>
  );
}
