import { useQuery } from '@tanstack/react-query';
import { CalendarClock, Lock, Plane, Users, X } from 'lucide-react';
import { Dialog as Primitive } from 'radix-ui';
import { useState } from 'react';
import { Alert, Badge } from '../../../components/elements.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { ApiError, errorMessage, showsError } from '../../../lib/errors.ts';
import { formatDateTimeShort, formatLongDay, formatTime, localDateOf } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useStore } from '../../../lib/store.ts';
import { eventQuery, remindersQuery, useEventAction, type EventAction } from '../api.ts';
import {
  displayTitle,
  KIND_LABEL,
  offsetLabel,
  REMINDER_STATUS_LABEL,
  RESPONSE_LABEL,
  STATUS_LABEL,
  STATUS_TONE,
  TRAVEL_MODE_LABEL,
  type CalendarDto,
  type CalendarEvent,
} from '../model.ts';

const CONFLICT_TEXT = 'Alguien más modificó este evento. Se recargó la versión actual; revisa y vuelve a intentar.';

export function scheduleText(e: CalendarEvent): string {
  if (e.allDay && e.startDate && e.endDate)
    return e.startDate === e.endDate ? `${formatLongDay(e.startDate)}, todo el día` : `Del ${formatLongDay(e.startDate)} al ${formatLongDay(e.endDate)}`;
  const start = localDateOf(e.startsAt);
  const end = localDateOf(new Date(Date.parse(e.endsAt) - 1));
  if (start === end) return `${formatLongDay(start)}, ${formatTime(e.startsAt)} a ${formatTime(e.endsAt)}`;
  return `${formatDateTimeShort(e.startsAt)} a ${formatDateTimeShort(e.endsAt)}`;
}

/** The side sheet of one event: its details as the server lets the person see them, and what they may do. */
export function EventPanel({
  id,
  calendars,
  duplicable,
  onClose,
  onEdit,
  onDuplicate,
  onTrashed,
}: {
  id: string;
  calendars: readonly CalendarDto[];
  duplicable: boolean;
  onClose: () => void;
  onEdit: (e: CalendarEvent) => void;
  onDuplicate: (e: CalendarEvent) => void;
  onTrashed: (e: CalendarEvent) => void;
}) {
  const { me, scope, key } = useScope();
  const connected = useStore(connectionStore);
  const query = useQuery(eventQuery(key, id));
  const e = query.data;
  const reminders = useQuery(remindersQuery(key, id, !!e && !e.detailsHidden));
  const action = useEventAction();
  const [message, setMessage] = useState<{ tone: 'success' | 'danger' | 'warning'; text: string } | null>(null);
  const [asking, setAsking] = useState<'cancel' | 'delete' | null>(null);
  const [reason, setReason] = useState('');
  const company = e ? me.companies.find((c) => c.id === e.companyId) : undefined;
  const calendar = e ? calendars.find((c) => c.id === e.calendarId) : undefined;

  const run = (a: EventAction, done: string | null, after?: () => void) => {
    if (!e) return;
    setMessage(null);
    action.mutate(
      { event: e, action: a },
      {
        onSuccess: () => {
          setAsking(null);
          if (done) setMessage({ tone: 'success', text: done });
          after?.();
        },
        onError: (error) => {
          setMessage({ tone: error instanceof ApiError && error.status === 409 ? 'warning' : 'danger', text: error instanceof ApiError && error.status === 409 ? CONFLICT_TEXT : errorMessage(error, company?.name) });
        },
        onSettled: () => void query.refetch(),
      },
    );
  };

  const mine = e?.attendees.find((a) => a.userId === me.user.id);
  const busy = action.isPending || !connected;
  return (
    <Primitive.Root open onOpenChange={(open) => !open && onClose()}>
      <Primitive.Portal>
        <Primitive.Overlay className="dialog-overlay" />
        <Primitive.Content className="agenda-panel" aria-describedby={undefined}>
          <div className="dialog__head">
            <Primitive.Title className={`dialog__title${e?.status === 'cancelled' ? ' agenda-struck' : ''}`}>
              {e?.detailsHidden ? <Lock size={16} aria-hidden="true" /> : e?.kind === 'travel' ? <Plane size={16} aria-hidden="true" /> : e?.kind === 'meeting' ? <Users size={16} aria-hidden="true" /> : <CalendarClock size={16} aria-hidden="true" />}{' '}
              {e ? displayTitle(e) : 'Evento'}
            </Primitive.Title>
            <Primitive.Close asChild>
              <button type="button" className="button button--ghost button--icon" aria-label="Cerrar">
                <X size={18} aria-hidden="true" />
              </button>
            </Primitive.Close>
          </div>
          {showsError(query) ? (
            <QueryError error={query.error} onRetry={() => void query.refetch()} />
          ) : !e ? (
            <p className="muted">Cargando…</p>
          ) : (
            <div className="stack">
              <div className="agenda-badges">
                {!e.detailsHidden && <Badge>{KIND_LABEL[e.kind]}</Badge>}
                <Badge tone={STATUS_TONE[e.status]}>{STATUS_LABEL[e.status]}</Badge>
                {e.privacy === 'private' && <Badge>Privado</Badge>}
              </div>
              {e.detailsHidden && <p className="muted">Evento privado. Solo ves el horario.</p>}
              {message && <Alert tone={message.tone}>{message.text}</Alert>}
              <dl className="agenda-rows">
                <dt>Horario</dt>
                <dd>
                  {scheduleText(e)} (hora de la Ciudad de México)
                  {e.timezone !== 'America/Mexico_City' && <div className="small muted">Zona del evento: {e.timezone}</div>}
                </dd>
                {(scope.kind === 'corporate' || e.detailsHidden) && (
                  <>
                    <dt>Empresa</dt>
                    <dd>{company?.name ?? 'Empresa sin acceso'}</dd>
                  </>
                )}
                <dt>Calendario</dt>
                <dd>{calendar?.name ?? '—'}</dd>
                <dt>Responsable</dt>
                <dd>{e.responsibleName ?? '—'}</dd>
                {!e.detailsHidden && (
                  <>
                    <dt>Registró</dt>
                    <dd>{e.onBehalfOfName ? `${e.organizerName} en nombre de ${e.onBehalfOfName}` : (e.organizerName ?? '—')}</dd>
                    {e.location && (
                      <>
                        <dt>Lugar</dt>
                        <dd>{e.location}</dd>
                      </>
                    )}
                    {e.meetingUrl && (
                      <>
                        <dt>Enlace</dt>
                        <dd>
                          <a href={e.meetingUrl} target="_blank" rel="noreferrer noopener">
                            {e.meetingUrl}
                          </a>
                        </dd>
                      </>
                    )}
                    {e.kind === 'travel' && (
                      <>
                        <dt>Traslado</dt>
                        <dd>
                          {e.travelOrigin || e.travelDestination ? `${e.travelOrigin ?? '—'} → ${e.travelDestination ?? '—'}` : '—'}
                          {e.travelMode && ` · ${TRAVEL_MODE_LABEL[e.travelMode]}`}
                        </dd>
                      </>
                    )}
                    {e.description && (
                      <>
                        <dt>Notas</dt>
                        <dd className="pre-wrap">{e.description}</dd>
                      </>
                    )}
                    {e.cancelReason && (
                      <>
                        <dt>Motivo</dt>
                        <dd>{e.cancelReason}</dd>
                      </>
                    )}
                    <dt>Asistentes</dt>
                    <dd>
                      {e.attendees.length === 0 ? (
                        'Sin asistentes'
                      ) : (
                        <ul className="plain-list">
                          {e.attendees.map((a) => (
                            <li key={a.id}>
                              {a.displayName}
                              {a.externalEmail && ` (${a.externalEmail})`}
                              {a.userId ? ` · ${RESPONSE_LABEL[a.response]}` : a.companyContactId ? ' · cliente (CRM)' : ' · externo'}
                            </li>
                          ))}
                        </ul>
                      )}
                    </dd>
                    <dt>Recordatorios</dt>
                    <dd>
                      {(reminders.data ?? []).length === 0 ? (
                        'Sin recordatorios programados'
                      ) : (
                        <ul className="plain-list">
                          {reminders.data!.map((r) => (
                            <li key={r.id}>{`${r.recipientName}: ${offsetLabel(r.offsetMinutes)} · ${formatDateTimeShort(r.fireAt)} · ${REMINDER_STATUS_LABEL[r.status]}`}</li>
                          ))}
                        </ul>
                      )}
                    </dd>
                  </>
                )}
              </dl>
              {mine && e.status !== 'cancelled' && !e.deletedAt && (
                <div role="group" aria-label="Tu asistencia" className="actions">
                  <span>Tu asistencia</span>
                  {(['accepted', 'tentative', 'declined'] as const).map((r) => (
                    <button key={r} type="button" className="button button--outline button--small" aria-pressed={mine.response === r} disabled={busy} onClick={() => run({ kind: 'attend', response: r }, null)}>
                      {RESPONSE_LABEL[r]}
                    </button>
                  ))}
                </div>
              )}
              {asking === 'cancel' && (
                <div className="stack agenda-ask">
                  <label htmlFor="agenda-reason">Motivo de la cancelación (opcional)</label>
                  <textarea id="agenda-reason" maxLength={500} rows={2} value={reason} onChange={(ev) => setReason(ev.target.value)} />
                  <div className="actions">
                    <button type="button" className="button button--ghost" onClick={() => setAsking(null)}>
                      Volver
                    </button>
                    <button type="button" className="button button--danger" disabled={busy} onClick={() => run({ kind: 'cancel', reason: reason.trim() || null }, 'Evento cancelado. Sus recordatorios se cancelaron.')}>
                      Cancelar evento
                    </button>
                  </div>
                </div>
              )}
              {asking === 'delete' && (
                <div className="stack agenda-ask" role="alertdialog" aria-label="¿Enviar a la papelera?">
                  <strong>¿Enviar a la papelera?</strong>
                  <p>Se puede restaurar durante 30 días. Sus recordatorios se cancelan.</p>
                  <div className="actions">
                    <button type="button" className="button button--ghost" onClick={() => setAsking(null)}>
                      Volver
                    </button>
                    <button type="button" className="button button--danger" disabled={busy} onClick={() => run({ kind: 'delete' }, null, () => onTrashed(e))}>
                      Enviar a la papelera
                    </button>
                  </div>
                </div>
              )}
              {!asking && !e.deletedAt && (
                <div className="actions agenda-actions">
                  {e.permissions.canEdit && (
                    <button type="button" className="button button--primary" disabled={busy} onClick={() => onEdit(e)}>
                      Editar
                    </button>
                  )}
                  {duplicable && !e.detailsHidden && (
                    <button type="button" className="button button--outline" disabled={busy} onClick={() => onDuplicate(e)}>
                      Duplicar en otra empresa
                    </button>
                  )}
                  {e.permissions.canCancel && (
                    <button type="button" className="button button--outline" disabled={busy} onClick={() => setAsking('cancel')}>
                      Cancelar evento
                    </button>
                  )}
                  {e.status === 'cancelled' && e.permissions.canDelete && (
                    <button type="button" className="button button--outline" disabled={busy} onClick={() => run({ kind: 'reactivate' }, 'Evento reactivado.')}>
                      Reactivar
                    </button>
                  )}
                  {e.permissions.canDelete && (
                    <button type="button" className="button button--danger" disabled={busy} onClick={() => setAsking('delete')}>
                      Enviar a la papelera
                    </button>
                  )}
                </div>
              )}
            </div>
          )}
        </Primitive.Content>
      </Primitive.Portal>
    </Primitive.Root>
  );
}
