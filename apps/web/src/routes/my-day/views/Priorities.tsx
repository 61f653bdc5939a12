import { ChevronDown, ChevronUp } from 'lucide-react';
import { useState, type KeyboardEvent } from 'react';
import { Badge } from '../../../components/elements.tsx';
import { reorderControl, reorderRow, useReorderFocus } from '../../../components/reorderFocus.ts';
import { toast } from '../../../components/toast.ts';
import { connectionStore } from '../../../lib/api.ts';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { addDays } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useStore } from '../../../lib/store.ts';
import { useCarryOver, useOrderPriorities, usePriorityCommand, type PriorityCommand } from '../api.ts';
import type { MyDay, Priority, Section } from '../model.ts';
import { PriorityDialog } from './PriorityDialog.tsx';
import { Chip, SectionCard } from './SectionCard.tsx';

type PrioritySection = Section & { canManage?: boolean };
type Notice = { tone: 'warning' | 'danger' | 'success'; text: string; stale?: boolean } | null;

const STATE_CHANGED = 'Esta prioridad ya cambió de estado. Se actualizó la lista.';
const ORDER_CHANGED = 'La lista cambió mientras la ordenabas.';

export function failureNotice(error: unknown): NonNullable<Notice> {
  if (error instanceof ApiError && error.code === 'INVALID_TRANSITION') return { tone: 'warning', text: STATE_CHANGED };
  if (error instanceof ApiError && (error.code === 'ORDER_STALE' || error.code === 'VERSION_CONFLICT')) return { tone: 'warning', text: ORDER_CHANGED, stale: true };
  return { tone: 'danger', text: errorMessage(error) };
}

export function carryOverNotice(created: number, limitReached: boolean): NonNullable<Notice> {
  if (limitReached) {
    const first = created > 0 ? `Se trajeron ${created} pendientes de ayer.` : 'No se trajo ningún pendiente de ayer.';
    return { tone: 'warning', text: `${first} El resto no cupo: máximo 20 prioridades abiertas por día.` };
  }
  return { tone: 'success', text: created > 0 ? `Se trajeron ${created} pendientes de ayer.` : 'No había pendientes de ayer por traer.' };
}

/** The owner's complete list after swapping one entry with its neighbour, proposals for the owner last. */
export function reorderedList(list: readonly Priority[], proposals: readonly Priority[], index: number, direction: -1 | 1): { id: string; version: number }[] | null {
  const moved = list[index];
  const other = list[index + direction];
  if (!moved || !other || other.companyId !== moved.companyId) return null;
  const own = list.filter((p) => p.companyId === moved.companyId);
  const i = own.indexOf(moved);
  const next = [...own];
  next[i] = other;
  next[i + direction] = moved;
  return [...next, ...proposals.filter((p) => p.companyId === moved.companyId)].map((p) => ({ id: p.id, version: p.version }));
}

export function PrioritiesCard({
  section,
  day,
  isToday,
  loading,
  onRetry,
  companies,
}: {
  section: PrioritySection | undefined;
  day: string;
  isToday: boolean;
  loading: boolean;
  onRetry: () => void;
  companies: MyDay['companies'];
}) {
  const { me } = useScope();
  const connected = useStore(connectionStore);
  const runCommand = usePriorityCommand();
  const order = useOrderPriorities();
  const carryOverMutation = useCarryOver();
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState<Notice>(null);
  const [dialog, setDialog] = useState<{ edit?: Priority } | null>(null);
  const [declining, setDeclining] = useState<string | null>(null);
  const [reason, setReason] = useState('');
  const keepFocus = useReorderFocus();
  const myId = me.user.id;
  const items = (section?.items ?? []) as Priority[];
  const list = items.filter((p) => p.ownerUserId === myId && p.status !== 'proposed');
  const forMe = items.filter((p) => p.ownerUserId === myId && p.status === 'proposed');
  const mineToOthers = items.filter((p) => p.ownerUserId !== myId && p.proposedBy === myId);
  const canManage = !!section?.canManage;
  const isAdmin = me.companies.some((c) => c.permissions.includes('my_day:admin'));
  const disabled = busy || !connected;

  async function act(fn: () => Promise<unknown>, success?: (r: unknown) => Notice) {
    setBusy(true);
    setNotice(null);
    try {
      const result = await fn();
      if (success) setNotice(success(result));
    } catch (error) {
      setNotice(failureNotice(error));
    } finally {
      setBusy(false);
    }
  }
  const command = (p: Priority, name: PriorityCommand, extra: { reason?: string } = {}) =>
    act(() => runCommand.mutateAsync({ priority: p, command: name, reason: extra.reason }));
  function move(index: number, direction: -1 | 1) {
    const moved = list[index];
    const items = reorderedList(list, forMe, index, direction);
    if (!moved || !items) return;
    // The same move button of the moved entry, or the other one when it reached an end.
    keepFocus(moved.id, direction === -1 ? ['up', 'down'] : ['down', 'up']);
    void act(() => order.mutateAsync({ companyId: moved.companyId, date: day, items }));
  }
  const carryOver = () =>
    act(
      () => carryOverMutation.mutateAsync({ fromDate: addDays(day, -1), toDate: day }),
      (r) => {
        const { created, limitReached } = r as { created: number; limitReached: boolean };
        return carryOverNotice(created, limitReached);
      },
    );

  const carry = canManage && isToday && connected && (
    <button type="button" className="button button--outline button--small" disabled={disabled} onClick={() => void carryOver()}>
      Traer pendientes de ayer
    </button>
  );
  const empty = list.length === 0 && forMe.length === 0 && mineToOthers.length === 0;

  return (
    <SectionCard
      id="prioridades"
      title={isAdmin ? 'Prioridades del día' : 'Pendientes de preparar'}
      section={section}
      loading={loading}
      onRetry={onRetry}
      shown={items.length}
      empty="Aún no fijas prioridades para este día."
      actions={
        canManage &&
        connected && (
          <button type="button" className="button button--primary button--small" disabled={busy} onClick={() => setDialog({})}>
            {isAdmin ? 'Agregar' : 'Agregar o proponer'}
          </button>
        )
      }
      footer={
        <>
          {empty && carry}
          {notice && (
            <div className={`alert alert--${notice.tone}`} role={notice.tone === 'success' ? 'status' : 'alert'}>
              <p className="alert__text">{notice.text}</p>
              {notice.stale && (
                <button type="button" className="button button--small button--outline" onClick={() => setNotice(null)}>
                  Ver lista actual
                </button>
              )}
            </div>
          )}
          {canManage && !connected && <p className="small text-warning">Sin conexión — no se puede guardar.</p>}
          <PriorityDialog open={!!dialog} edit={dialog?.edit} day={day} onClose={() => setDialog(null)} />
        </>
      }
    >
      {list.length > 0 && (
        <ol className="priority-list">
          {list.map((p, i) => {
            const n = i + 1;
            const onKey = (e: KeyboardEvent) => {
              if (!e.altKey || !canManage || disabled) return;
              if (e.key === 'ArrowUp' && list[i - 1]?.companyId === p.companyId) {
                e.preventDefault();
                move(i, -1);
              } else if (e.key === 'ArrowDown' && list[i + 1]?.companyId === p.companyId) {
                e.preventDefault();
                move(i, 1);
              }
            };
            return (
              <li key={p.id} className="priority-row" onKeyDown={onKey} {...reorderRow(p.id)}>
                <span className="priority-row__n">{n}</span>
                <div className="priority-row__text">
                  <span className={p.status === 'done' ? 'is-done' : undefined}>{p.title}</span> {p.status === 'done' && <Badge tone="success">Cumplida</Badge>}{' '}
                  {p.carriedFromId && <Badge>Traída de ayer</Badge>}
                  {p.note && <p className="small muted">{p.note}</p>}
                  <Chip companies={companies} companyId={p.companyId} />
                </div>
                {canManage && (
                  <div className="actions priority-row__actions">
                    {p.status === 'done' ? (
                      <button type="button" className="button button--small button--outline" disabled={disabled} aria-label={`Reabrir prioridad ${n}`} {...reorderControl('reopen')} onClick={() => void command(p, 'reopen')}>
                        Reabrir
                      </button>
                    ) : (
                      <button type="button" className="button button--small button--outline" disabled={disabled} aria-label={`Terminar prioridad ${n}`} {...reorderControl('complete')} onClick={() => void command(p, 'complete')}>
                        Terminar
                      </button>
                    )}
                    <button type="button" className="button button--small button--ghost button--icon" aria-label={`Subir prioridad ${n}`} {...reorderControl('up')} disabled={disabled || list[i - 1]?.companyId !== p.companyId} onClick={() => move(i, -1)}>
                      <ChevronUp size={16} aria-hidden="true" />
                    </button>
                    <button type="button" className="button button--small button--ghost button--icon" aria-label={`Bajar prioridad ${n}`} {...reorderControl('down')} disabled={disabled || list[i + 1]?.companyId !== p.companyId} onClick={() => move(i, 1)}>
                      <ChevronDown size={16} aria-hidden="true" />
                    </button>
                    {p.status === 'active' && (
                      <>
                        <button type="button" className="button button--small button--ghost" disabled={disabled} aria-label={`Editar prioridad ${n}`} {...reorderControl('edit')} onClick={() => setDialog({ edit: p })}>
                          Editar
                        </button>
                        <button type="button" className="button button--small button--ghost" disabled={disabled} aria-label={`Descartar prioridad ${n}`} {...reorderControl('drop')} onClick={() => void command(p, 'drop')}>
                          Descartar
                        </button>
                      </>
                    )}
                  </div>
                )}
              </li>
            );
          })}
        </ol>
      )}
      {list.length > 0 && carry}
      {forMe.length > 0 && (
        <div className="stack">
          <h3 className="my-day__subhead">Propuestas para ti</h3>
          <ul className="entries">
            {forMe.map((p) => (
              <li key={p.id}>
                <strong>{p.title}</strong> <span className="small">Propuesta por {p.proposedByName}</span> <Chip companies={companies} companyId={p.companyId} />
                <div className="actions">
                  <button type="button" className="button button--small button--primary" aria-label={`Aceptar propuesta: ${p.title}`} disabled={disabled} onClick={() => void command(p, 'accept')}>
                    Aceptar
                  </button>
                  <button
                    type="button"
                    className="button button--small button--outline"
                    aria-label={`Declinar propuesta: ${p.title}`}
                    disabled={disabled}
                    onClick={() => {
                      setDeclining(p.id);
                      setReason('');
                    }}
                  >
                    Declinar
                  </button>
                </div>
                {declining === p.id && (
                  <form
                    className="field__with-action"
                    onSubmit={(e) => {
                      e.preventDefault();
                      if (!reason.trim()) return;
                      void act(
                        () => runCommand.mutateAsync({ priority: p, command: 'decline', reason: reason.trim() }),
                        () => {
                          toast({ title: 'Propuesta declinada', description: `«${p.title}»: quien la propuso verá tu motivo.`, tone: 'success' });
                          return null;
                        },
                      ).then(() => setDeclining(null));
                    }}
                  >
                    <input aria-label={`Motivo para declinar ${p.title}`} placeholder="Motivo (obligatorio)" maxLength={500} value={reason} onChange={(e) => setReason(e.target.value)} autoFocus />
                    <button type="submit" className="button button--small button--danger" disabled={disabled || !reason.trim()}>
                      Declinar
                    </button>
                    <button type="button" className="button button--small button--outline" onClick={() => setDeclining(null)}>
                      Cancelar
                    </button>
                  </form>
                )}
              </li>
            ))}
          </ul>
        </div>
      )}
      {mineToOthers.length > 0 && (
        <div className="stack">
          <h3 className="my-day__subhead">Propuse a otras personas</h3>
          <ul className="entries">
            {mineToOthers.map((p) => (
              <li key={p.id}>
                <strong>{p.title}</strong> <Chip companies={companies} companyId={p.companyId} /> <span className="small">{proposalOutcome(p)}</span>
                {p.status === 'declined' && p.decisionReason && <p className="small">Motivo: {p.decisionReason}</p>}
                {p.status === 'proposed' && (
                  <button type="button" className="button button--small button--ghost" aria-label={`Retirar propuesta: ${p.title}`} disabled={disabled} onClick={() => void command(p, 'drop')}>
                    Retirar
                  </button>
                )}
              </li>
            ))}
          </ul>
        </div>
      )}
    </SectionCard>
  );
}

export function proposalOutcome(p: Pick<Priority, 'status' | 'ownerName'>): string {
  if (p.status === 'proposed') return `Pendiente de ${p.ownerName ?? 'respuesta'}`;
  if (p.status === 'declined') return `Declinada por ${p.ownerName ?? 'la persona'}`;
  if (p.status === 'done') return 'Aceptada y cumplida';
  return `Aceptada por ${p.ownerName ?? 'la persona'}`;
}
