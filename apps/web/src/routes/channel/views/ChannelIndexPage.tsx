import { useQuery } from '@tanstack/react-query';
import { Link, Navigate, useNavigate } from '@tanstack/react-router';
import { useState } from 'react';
import { EmptyState, PageHeader, Skeleton } from '../../../components/elements.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { formatDateTimeShort } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { canCorporate } from '../../../lib/session.ts';
import { channelListQuery } from '../api.ts';
import { DIRECT_CHANNEL, TEXTS } from '../model.ts';
import '../channel.css';
import { ChannelAccess } from './access.tsx';
import { CreateChannelDialog } from './dialogs.tsx';

export function ChannelIndexPage() {
  return (
    <ChannelAccess>
      <ChannelIndex />
    </ChannelAccess>
  );
}

function ChannelIndex() {
  const { me, scope } = useScope();
  const navigate = useNavigate();
  const list = useQuery(channelListQuery());
  const [creating, setCreating] = useState(false);
  const isAdmin = canCorporate(me, DIRECT_CHANNEL, 'admin');
  const open = (id: string) => void navigate({ to: `/c/${scope.slug}/canal/${id}` as never });
  const createButton = isAdmin ? (
    <button type="button" className="button button--primary" onClick={() => setCreating(true)}>
      Crear canal con…
    </button>
  ) : null;

  const channels = list.data;
  if (channels?.length === 1) return <Navigate to={`/c/${scope.slug}/canal/${channels[0]!.id}` as never} replace />;

  return (
    <section className="page">
      <PageHeader title={TEXTS.title} description={TEXTS.description} actions={channels && channels.length > 0 ? createButton : undefined} />
      {list.isError && !channels ? (
        <QueryError error={list.error} onRetry={() => void list.refetch()} />
      ) : !channels ? (
        <Skeleton height="3rem" label="Cargando canales" />
      ) : channels.length === 0 ? (
        <EmptyState
          title="Todavía no tienes un canal directo."
          text={isAdmin ? 'Un espacio privado para acordar pendientes con una persona.' : 'La Dirección crea el canal; aparecerá aquí en cuanto exista.'}
          action={createButton}
        />
      ) : (
        <ul className="channel-list">
          {channels.map((c) => (
            <li key={c.id}>
              <Link to={`/c/${scope.slug}/canal/${c.id}` as never} className="channel-list__row">
                <span className="channel-list__title">{c.displayTitle}</span>
                <span className="channel-list__excerpt">{c.lastMessage?.excerpt ?? 'Sin mensajes todavía'}</span>
                {c.lastMessage && <span className="channel-list__time">{formatDateTimeShort(c.lastMessage.createdAt)}</span>}
                {c.unreadCount > 0 && <span className="channel-list__unread">{c.unreadCount} sin leer</span>}
              </Link>
            </li>
          ))}
        </ul>
      )}
      {creating && <CreateChannelDialog onClose={() => setCreating(false)} onCreated={open} />}
    </section>
  );
}
