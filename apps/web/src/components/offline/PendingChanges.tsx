import { AlertTriangle, CloudOff, CloudUpload, LoaderCircle } from 'lucide-react';
import { useState } from 'react';
import { connectionStore } from '../../lib/api.ts';
import { formatDateTimeShort } from '../../lib/format.ts';
import {
  getOutbox,
  offlineIdentityStore,
  outboxEntriesStore,
  restoredPendingStore,
} from '../../lib/offline/controller.ts';
import { offlineOperations } from '../../lib/offline/operations.ts';
import type { OutboxEntry } from '../../lib/offline/outbox.ts';
import { useScope } from '../../lib/scope.tsx';
import { useStore } from '../../lib/store.ts';
import { Dialog } from '../Dialog.tsx';
import { Alert, Badge } from '../elements.tsx';

export const needsAttention = (e: OutboxEntry) => e.status === 'conflict' || e.status === 'rejected';

export function pendingLabel(connected: boolean, entries: readonly OutboxEntry[]): string {
  const attention = entries.filter(needsAttention).length;
  let text: string;
  if (attention > 0) text = attention === 1 ? '1 cambio requiere atención' : `${attention} cambios requieren atención`;
  else if (entries.length > 0) text = entries.length === 1 ? '1 cambio por enviar' : `${entries.length} cambios por enviar`;
  else text = 'Sin conexión';
  return !connected && entries.length > 0 ? `Sin conexión · ${text}` : text;
}

export function statusBadge(entry: OutboxEntry, connected: boolean): { text: string; tone: 'info' | 'warning' | 'danger' | 'neutral' } {
  switch (entry.status) {
    case 'sending':
      return { text: 'Enviando…', tone: 'info' };
    case 'conflict':
      return { text: 'Conflicto', tone: 'danger' };
    case 'rejected':
      return { text: 'No se pudo guardar', tone: 'danger' };
    default:
      if (!connected) return { text: 'Se enviará al reconectar', tone: 'warning' };
      return entry.attempts > 0 ? { text: `Reintentando (intento ${entry.attempts + 1})`, tone: 'warning' } : { text: 'En espera', tone: 'neutral' };
  }
}

/** One queued change with its state and, when it needs attention, the ways to resolve it. */
export function PendingEntry({ entry, connected }: { entry: OutboxEntry; connected: boolean }) {
  const { me } = useScope();
  const outbox = getOutbox();
  const badge = statusBadge(entry, connected);
  const company = entry.companyId ? (me.companies.find((c) => c.id === entry.companyId)?.name ?? 'Empresa') : 'General';
  const operation = offlineOperations.get(entry.type);
  const current = entry.error?.current as { version?: unknown } | undefined;
  const fields =
    entry.status === 'conflict' && operation?.conflictFields && current !== undefined
      ? operation.conflictFields(entry.payload, current).filter((f) => f.mine !== f.theirs)
      : [];
  return (
    <li className="pending-entry">
      <div className="pending-entry__head">
        <span className="pending-entry__label">{entry.label}</span>
        <Badge tone={badge.tone}>
          {entry.status === 'sending' && <LoaderCircle className="spin" size={12} aria-hidden="true" />}
          {badge.text}
        </Badge>
      </div>
      <p className="muted small">
        {company} · {formatDateTimeShort(entry.createdAt)}
      </p>
      {entry.status === 'conflict' && (
        <Alert tone="warning" title="Alguien más modificó este registro mientras no había conexión.">
          {fields.map((f) => (
            <p key={f.label}>
              <strong>{f.label}</strong> Tuyo: {f.mine} · Vigente: {f.theirs}
            </p>
          ))}
        </Alert>
      )}
      {entry.status === 'rejected' && entry.error && <p className="text-danger small">{entry.error.message}</p>}
      <div className="actions">
        {entry.status === 'conflict' && typeof current?.version === 'number' && (
          <button type="button" className="button button--small button--primary" onClick={() => void outbox.applyOverCurrent(entry.id, current.version as number)}>
            Aplicar mi cambio sobre la versión vigente
          </button>
        )}
        {entry.status === 'rejected' && (
          <button type="button" className="button button--small button--outline" onClick={() => void outbox.retry(entry.id)}>
            Reintentar
          </button>
        )}
        {entry.status !== 'sending' && (
          <button type="button" className="button button--small button--outline" onClick={() => outbox.discard(entry.id)}>
            Descartar mi cambio
          </button>
        )}
      </div>
    </li>
  );
}

export function PendingChangesDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const connected = useStore(connectionStore);
  const entries = useStore(outboxEntriesStore);
  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title="Cambios pendientes"
      description={
        connected
          ? 'Se envían en orden en cuanto el servidor responde.'
          : 'Sin conexión. Estos cambios están guardados en este equipo y se enviarán en orden al reconectar.'
      }
    >
      <div className="stack">
        {entries.length ? (
          <ol className="pending-list" aria-label="Cambios por enviar, en orden">
            {entries.map((e) => (
              <PendingEntry key={e.id} entry={e} connected={connected} />
            ))}
          </ol>
        ) : (
          <p>No hay cambios pendientes.</p>
        )}
        <p className="muted small">
          Sin conexión puedes crear tareas, editarlas, comentar y crear pendientes del canal. Aprobaciones, pagos, descuentos,
          facturación y cambios de permisos siempre requieren conexión.
        </p>
        {connected && entries.some((e) => e.status === 'pending') && (
          <div>
            <button type="button" className="button button--primary" onClick={() => void getOutbox().reconnect()}>
              Enviar ahora
            </button>
          </div>
        )}
      </div>
    </Dialog>
  );
}

/** Header chip: hidden while connected with nothing queued. */
export function PendingChangesIndicator({ compact }: { compact: boolean }) {
  const connected = useStore(connectionStore);
  const entries = useStore(outboxEntriesStore);
  const [open, setOpen] = useState(false);
  // The dialog outlives the chip, so sending the last change does not close it under the person.
  const hidden = connected && entries.length === 0;
  const attention = entries.some(needsAttention);
  const label = pendingLabel(connected, entries);
  const Icon = attention ? AlertTriangle : connected ? CloudUpload : CloudOff;
  return (
    <>
      {!hidden && (
        <button
          type="button"
          className={`pending-chip pending-chip--${!connected || attention ? 'danger' : 'warning'}`}
          aria-label={`${connected ? 'Conectado' : 'Sin conexión'}. ${label}. Ver cambios pendientes`}
          onClick={() => setOpen(true)}
        >
          <Icon size={16} aria-hidden="true" />
          <span>{compact ? (entries.length > 0 ? entries.length : '!') : label}</span>
        </button>
      )}
      <PendingChangesDialog open={open} onOpenChange={setOpen} />
    </>
  );
}

export function OfflineNotices() {
  const identity = useStore(offlineIdentityStore);
  const restored = useStore(restoredPendingStore);
  return (
    <>
      {identity && (
        <div className="notice">
          <div className="alert alert--warning" role="status">
            <div className="alert__body">
              <p className="alert__title">{`Sin conexión: datos guardados en este equipo de ${identity.displayName}.`}</p>
              <p className="alert__text">
                La sesión se verificará con el servidor al reconectar; los cambios que guardes se enviarán solo después de
                verificarla.
              </p>
            </div>
          </div>
        </div>
      )}
      {restored > 0 && (
        <div className="notice">
          <Alert
            tone="info"
            title={
              restored === 1
                ? 'Tienes 1 cambio guardado en este equipo de tu sesión anterior.'
                : `Tienes ${restored} cambios guardados en este equipo de tu sesión anterior.`
            }
          >
            <p>Se enviarán en orden en cuanto haya conexión. Puedes revisarlos en «Cambios pendientes».</p>
            <button type="button" className="button button--small button--outline" onClick={() => restoredPendingStore.set(0)}>
              Entendido
            </button>
          </Alert>
        </div>
      )}
    </>
  );
}
