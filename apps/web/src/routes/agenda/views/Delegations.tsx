import { useQuery } from '@tanstack/react-query';
import { useState, type FormEvent } from 'react';
import { Dialog } from '../../../components/Dialog.tsx';
import { Alert, EmptyState } from '../../../components/elements.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { formatDateTimeShort } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useStore } from '../../../lib/store.ts';
import { delegationsQuery, peopleQuery, useDelegationAction } from '../api.ts';
import type { CalendarDto, Delegation } from '../model.ts';

const yes = (b: boolean) => (b ? 'Sí' : 'No');

/** Who may see or manage the person's own agenda. */
export function Delegations({ calendar }: { calendar: CalendarDto }) {
  const { key } = useScope();
  const connected = useStore(connectionStore);
  const list = useQuery(delegationsQuery(key, calendar.id));
  const action = useDelegationAction(key, calendar.id);
  const [dialog, setDialog] = useState<Delegation | 'new' | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const revoke = (d: Delegation) => {
    if (!window.confirm(`¿Revocar la delegación de ${d.delegateName}?\nDejará de ver tu agenda personal en su siguiente consulta.`)) return;
    action.mutate(
      { kind: 'revoke', id: d.id, version: d.version },
      { onError: (error) => setMessage(error instanceof ApiError && error.status === 409 ? 'Alguien más modificó esta delegación. Se recargó la lista.' : errorMessage(error)) },
    );
  };
  const items = list.data ?? [];
  return (
    <section className="stack" aria-labelledby="agenda-delegada">
      <div className="actions">
        <h2 id="agenda-delegada">Agenda delegada</h2>
        {calendar.access.canDelegate && (
          <button type="button" className="button button--outline" disabled={!connected} onClick={() => setDialog('new')}>
            Delegar mi agenda
          </button>
        )}
      </div>
      <p className="muted">Quién puede ver o gestionar «{calendar.name}».</p>
      {message && <Alert tone="warning">{message}</Alert>}
      {items.length === 0 && !list.isLoading ? (
        <EmptyState title="No has delegado tu agenda" text="Delega para que la Asistencia registre eventos en tu nombre." />
      ) : (
        <div className="table-wrap">
          <table className="table">
            <thead>
              <tr>
                <th scope="col">Persona</th>
                <th scope="col">Gestionar</th>
                <th scope="col">Ver privados</th>
                <th scope="col">Desde</th>
                <th scope="col">Estado</th>
                <th scope="col">
                  <span className="visually-hidden">Acciones</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {items.map((d) => (
                <tr key={d.id}>
                  <td>{d.delegateName}</td>
                  <td>{yes(d.canManage)}</td>
                  <td>{yes(d.canSeePrivate)}</td>
                  <td>{formatDateTimeShort(d.createdAt)}</td>
                  <td>{d.revokedAt ? 'Revocada' : 'Vigente'}</td>
                  <td>
                    {!d.revokedAt && (
                      <div className="actions">
                        <button type="button" className="button button--ghost button--small" disabled={!connected} onClick={() => setDialog(d)}>
                          Editar
                        </button>
                        <button type="button" className="button button--ghost button--small" disabled={!connected || action.isPending} onClick={() => revoke(d)}>
                          Revocar
                        </button>
                      </div>
                    )}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {dialog && <DelegationDialog calendarId={calendar.id} delegation={dialog === 'new' ? null : dialog} taken={items.filter((d) => !d.revokedAt).map((d) => d.delegateUserId)} onClose={() => setDialog(null)} />}
    </section>
  );
}

function DelegationDialog({ calendarId, delegation, taken, onClose }: { calendarId: string; delegation: Delegation | null; taken: string[]; onClose: () => void }) {
  const { me, key } = useScope();
  const people = useQuery(peopleQuery(key, null));
  const candidates = (people.data ?? []).filter((p) => p.id !== me.user.id && !taken.includes(p.id));
  const [person, setPerson] = useState('');
  const [canManage, setCanManage] = useState(delegation?.canManage ?? true);
  const [canSeePrivate, setCanSeePrivate] = useState(delegation?.canSeePrivate ?? false);
  const [failure, setFailure] = useState<string | null>(null);
  const action = useDelegationAction(key, calendarId);
  const chosen = person || candidates[0]?.id || '';
  const submit = (e: FormEvent) => {
    e.preventDefault();
    setFailure(null);
    const input = delegation
      ? ({ kind: 'update', id: delegation.id, version: delegation.version, canManage, canSeePrivate } as const)
      : ({ kind: 'create', delegateUserId: chosen, canManage, canSeePrivate } as const);
    action.mutate(input, {
      onSuccess: onClose,
      onError: (error) =>
        setFailure(error instanceof ApiError && error.isConflict ? 'Alguien más modificó esta delegación. Cierra y vuelve a abrirla para ver la versión actual.' : errorMessage(error)),
    });
  };
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()} title={delegation ? `Permisos de ${delegation.delegateName}` : 'Delegar mi agenda'} description="La persona verá tu agenda personal desde su siguiente consulta; puedes revocarla cuando quieras." preventClose={action.isPending}>
      <form className="stack" onSubmit={submit}>
        {!delegation && (
          <div className="field">
            <label htmlFor="del-person">Persona</label>
            {candidates.length === 0 && !people.isLoading ? (
              <p className="muted">No hay más personas a quien delegar</p>
            ) : (
              <select id="del-person" value={chosen} onChange={(e) => setPerson(e.target.value)}>
                {candidates.map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.displayName}
                  </option>
                ))}
              </select>
            )}
          </div>
        )}
        <label className="checkbox">
          <input type="checkbox" checked={canManage} onChange={(e) => setCanManage(e.target.checked)} /> Puede gestionar (crear y modificar eventos en tu agenda)
        </label>
        <label className="checkbox">
          <input type="checkbox" checked={canSeePrivate} onChange={(e) => setCanSeePrivate(e.target.checked)} /> Puede ver eventos privados
        </label>
        {canSeePrivate && <p className="small muted">Verá título, lugar y notas de tus eventos privados. Sin este permiso solo ve «Ocupado».</p>}
        {failure && <Alert tone="danger">{failure}</Alert>}
        <div className="actions">
          <button type="button" className="button button--ghost" onClick={onClose}>
            Cancelar
          </button>
          <SaveButton pending={action.isPending} disabled={!delegation && !chosen}>
            {delegation ? 'Guardar permisos' : 'Delegar'}
          </SaveButton>
        </div>
      </form>
    </Dialog>
  );
}
