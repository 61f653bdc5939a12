import { useInfiniteQuery } from '@tanstack/react-query';
import { Link } from '@tanstack/react-router';
import { useState } from 'react';
import { SegmentedControl } from '../../../components/SegmentedControl.tsx';
import { errorMessage } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { listQuery, useMarkAllRead } from '../api.ts';
import { EMPTY_HINT, EMPTY_TEXT } from '../model.ts';
import { NotificationRow } from './NotificationRow.tsx';
import '../notifications.css';

/** The bell's popover: the newest eight of a tab, read only while it is open. */
export function BellPanel({ openedAt, online, unreadCount, onClose }: { openedAt: string; online: boolean; unreadCount: number; onClose: () => void }) {
  const { scope } = useScope();
  const [tab, setTab] = useState<'unread' | 'all'>('unread');
  const list = useInfiniteQuery(listQuery(tab, null, 8));
  const markAll = useMarkAllRead();
  const items = list.data?.pages[0]?.items ?? [];
  return (
    <div className="bell-panel">
      <h2 className="bell-panel__title">Notificaciones</h2>
      <SegmentedControl
        label="Mostrar"
        value={tab}
        onChange={setTab}
        options={[
          { value: 'unread', label: 'Sin leer' },
          { value: 'all', label: 'Todas' },
        ]}
      />
      {list.isError && !list.data ? (
        <div role="alert" className="bell-panel__error">
          <p>{errorMessage(list.error)}</p>
          <button type="button" className="button button--small button--outline" onClick={() => void list.refetch()}>
            Reintentar
          </button>
        </div>
      ) : list.isPending ? (
        <p className="muted">Cargando…</p>
      ) : items.length === 0 ? (
        <div className="bell-panel__empty">
          <p>{EMPTY_TEXT[tab]}</p>
          <p className="muted">{EMPTY_HINT}</p>
        </div>
      ) : (
        <ul className="notice-list">
          {items.map((n) => (
            <NotificationRow key={n.id} item={n} online={online} compact onOpened={onClose} />
          ))}
        </ul>
      )}
      {!online && <p className="muted small">Sin conexión: las acciones se habilitan al reconectar.</p>}
      <div className="bell-panel__foot">
        <button
          type="button"
          className="button button--small button--ghost"
          disabled={!online || unreadCount === 0 || markAll.isPending}
          onClick={() => markAll.mutate(openedAt)}
        >
          Marcar todas como leídas
        </button>
        <Link to="/c/$scope/notificaciones" params={{ scope: scope.slug }} search={{ vista: 'todas' } as never} className="button button--small button--ghost" onClick={onClose}>
          Ver todas
        </Link>
        <Link to="/c/$scope/notificaciones/preferencias" params={{ scope: scope.slug }} className="button button--small button--ghost" onClick={onClose}>
          Preferencias
        </Link>
      </div>
    </div>
  );
}
