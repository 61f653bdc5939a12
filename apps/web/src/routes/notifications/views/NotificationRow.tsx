import { useNavigate } from '@tanstack/react-router';
import { MoreHorizontal } from 'lucide-react';
import { useState } from 'react';
import { Menu, MenuItem } from '../../../components/Menu.tsx';
import { toast } from '../../../components/toast.ts';
import { errorMessage } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useBulkAction, useDeleteNotification } from '../api.ts';
import { notificationHref, relativeTime, type Notification } from '../model.ts';

/** One notice: pressing it marks it read and opens its record in its own company. */
export function NotificationRow({
  item,
  online,
  compact,
  onOpened,
  selection,
}: {
  item: Notification;
  online: boolean;
  compact?: boolean;
  onOpened?: () => void;
  selection?: { checked: boolean; onChange: (checked: boolean) => void };
}) {
  const { me, scope } = useScope();
  const navigate = useNavigate();
  const bulk = useBulkAction();
  const remove = useDeleteNotification();
  const [menu, setMenu] = useState(false);
  const unread = item.readAt === null;
  const company = item.companyId ? me.companies.find((c) => c.id === item.companyId) : undefined;
  const href = notificationHref(me, scope.slug, item.companyId, item.linkPath);
  const fail = (error: unknown) => toast({ title: 'No se pudo completar', description: errorMessage(error), tone: 'danger' });
  const act = (action: 'read' | 'unread' | 'archive' | 'unarchive') => bulk.mutate({ action, ids: [item.id] }, { onError: fail });

  function open() {
    if (unread && online) act('read');
    if (!href) return;
    onOpened?.();
    void navigate({ href });
  }

  return (
    <li className={`notice${unread ? ' notice--unread' : ''}${compact ? ' notice--compact' : ''}`}>
      {selection && (
        <input
          type="checkbox"
          className="notice__select"
          aria-label={`Seleccionar «${item.title}»`}
          checked={selection.checked}
          onChange={(e) => selection.onChange(e.target.checked)}
        />
      )}
      <button type="button" className="notice__main" onClick={open}>
        {unread && <span className="notice__dot" aria-hidden="true" />}
        <span className="notice__title">
          {unread && <span className="visually-hidden">Sin leer: </span>}
          {item.title}
        </span>
        {item.body && <span className="notice__body">{item.body}</span>}
        <span className="notice__meta">
          {item.companyId && <span className="notice__chip">{company ? company.name : 'Empresa sin acceso'}</span>}
          <span>{relativeTime(item.createdAt)}</span>
        </span>
      </button>
      <Menu
        open={menu}
        onOpenChange={setMenu}
        align="end"
        label={`Acciones del aviso «${item.title}»`}
        trigger={(props) => (
          <button
            type="button"
            {...props}
            className="button button--ghost button--icon"
            aria-label={`Acciones del aviso «${item.title}»`}
            disabled={!online}
          >
            <MoreHorizontal size={16} aria-hidden="true" />
          </button>
        )}
      >
        {unread && <MenuItem onSelect={() => act('read')}>Marcar como leída</MenuItem>}
        {!unread && item.archivedAt === null && <MenuItem onSelect={() => act('unread')}>Marcar como no leída</MenuItem>}
        {item.archivedAt === null ? (
          <MenuItem onSelect={() => act('archive')}>Archivar</MenuItem>
        ) : (
          <MenuItem onSelect={() => act('unarchive')}>Sacar del archivo</MenuItem>
        )}
        <MenuItem onSelect={() => remove.mutate(item.id, { onError: fail })}>Eliminar</MenuItem>
      </Menu>
    </li>
  );
}
