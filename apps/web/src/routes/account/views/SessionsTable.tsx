import type { Session } from '@tsl/contracts';
import { formatDateTime } from '../../../lib/format.ts';
import { Badge } from '../../../components/elements.tsx';

export function sessionDevice(session: Pick<Session, 'deviceLabel' | 'userAgent'>): string {
  if (session.deviceLabel) return session.deviceLabel;
  const agent = session.userAgent ?? '';
  if (agent.includes('Edg/')) return 'Microsoft Edge';
  if (agent.includes('Chrome/')) return 'Chrome';
  if (agent.includes('Firefox/')) return 'Firefox';
  if (agent.includes('Safari/')) return 'Safari';
  if (agent) return agent.slice(0, 40);
  return 'Dispositivo sin identificar';
}

/** Open sessions of a person; used by the account page and by the administration. */
export function SessionsTable({
  sessions,
  caption,
  onClose,
  closingId,
  canClose = true,
}: {
  sessions: readonly Session[];
  caption: string;
  onClose: (id: string) => void;
  closingId: string | null;
  canClose?: boolean;
}) {
  const open = sessions.filter((s) => !s.revokedAt);
  if (!open.length) return <p className="muted">Sin sesiones activas</p>;
  return (
    <div className="table-wrap">
      <table className="table">
        <caption className="visually-hidden">{caption}</caption>
        <thead>
          <tr>
            <th scope="col">Dispositivo</th>
            <th scope="col">Tipo</th>
            <th scope="col">Inicio</th>
            <th scope="col">Última actividad</th>
            <th scope="col">Expira</th>
            <th scope="col">IP</th>
            {canClose && (
              <th scope="col">
                <span className="visually-hidden">Acciones</span>
              </th>
            )}
          </tr>
        </thead>
        <tbody>
          {open.map((s) => (
            <tr key={s.id} aria-busy={closingId === s.id || undefined}>
              <td>
                {sessionDevice(s)} {s.current && <Badge tone="info">Esta sesión</Badge>}
              </td>
              <td>{s.clientType === 'desktop' ? 'Windows' : 'Web'}</td>
              <td>{formatDateTime(s.createdAt)}</td>
              <td>{formatDateTime(s.lastSeenAt)}</td>
              <td>{formatDateTime(s.expiresAt)}</td>
              <td>{s.ip ?? '—'}</td>
              {canClose && (
                <td>
                  {!s.current && (
                    <button
                      type="button"
                      className="button button--small button--outline"
                      disabled={closingId === s.id}
                      onClick={() => onClose(s.id)}
                    >
                      Cerrar sesión
                    </button>
                  )}
                </td>
              )}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
