import { useQuery } from '@tanstack/react-query';
import { Bell } from 'lucide-react';
import { Popover } from 'radix-ui';
import { lazy, Suspense, useState, useSyncExternalStore } from 'react';
import { connectionStore } from '../../lib/api.ts';
import { errorMessage } from '../../lib/errors.ts';
import { useStore } from '../../lib/store.ts';
import { summaryQuery } from '../../routes/notifications/api.ts';
import { badgeText } from '../../routes/notifications/model.ts';
import '../../routes/notifications/notifications.css';

const BellPanel = lazy(() => import('../../routes/notifications/views/BellPanel.tsx').then((m) => ({ default: m.BellPanel })));

function subscribeVisibility(listener: () => void) {
  document.addEventListener('visibilitychange', listener);
  return () => document.removeEventListener('visibilitychange', listener);
}
const isVisible = () => document.visibilityState === 'visible';

/** The header's bell: the unread count, and the newest notices in a popover. */
export function NotificationBell() {
  const online = useStore(connectionStore);
  const visible = useSyncExternalStore(subscribeVisibility, isVisible, () => true);
  const summary = useQuery(summaryQuery(online && visible));
  const [openedAt, setOpenedAt] = useState<string | null>(null);
  const count = summary.data?.unreadCount ?? 0;
  const failed = summary.isError;
  const badge = failed ? '!' : badgeText(count);
  const name = failed ? 'Notificaciones (no se pudo actualizar el conteo)' : `Notificaciones, ${count} sin leer`;
  const muted = failed || !online;

  return (
    <Popover.Root open={openedAt !== null} onOpenChange={(open) => setOpenedAt(open ? new Date().toISOString() : null)}>
      <Popover.Trigger asChild>
        <button type="button" className="button button--ghost button--icon bell" aria-label={name} title={failed ? errorMessage(summary.error) : undefined}>
          <Bell size={18} aria-hidden="true" />
          {badge && (
            <span className={`bell__badge${muted ? ' bell__badge--muted' : ''}`} aria-hidden="true">
              {badge}
            </span>
          )}
        </button>
      </Popover.Trigger>
      <span className="visually-hidden" aria-live="polite">
        {summary.data ? `${count} notificaciones sin leer` : ''}
      </span>
      <Popover.Portal>
        <Popover.Content className="bell-popover" align="end" sideOffset={6} collisionPadding={8} aria-label="Notificaciones">
          {openedAt && (
            <Suspense fallback={<p className="muted">Cargando…</p>}>
              <BellPanel openedAt={openedAt} online={online} unreadCount={count} onClose={() => setOpenedAt(null)} />
            </Suspense>
          )}
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
