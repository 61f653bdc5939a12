import { useQuery } from '@tanstack/react-query';
import { useId, useState, type FormEvent } from 'react';
import { DateField, TimeField } from '../../../components/DateTimeFields.tsx';
import { Dialog } from '../../../components/Dialog.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { errorMessage } from '../../../lib/errors.ts';
import { formatDateTime, localInputToIso } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { candidatesQuery, sharesQuery, useShare } from '../api.ts';
import type { DocumentDetail } from '../model.ts';

const LOCAL = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}$/;

/** "Compartir documento". The expiry is read as Mexico City time, whatever the device's zone. */
export function ShareDialog({ doc, onClose }: { doc: DocumentDetail; onClose: () => void }) {
  const ids = useId();
  const { key, me } = useScope();
  const companyName = me.companies.find((c) => c.id === doc.companyId)?.name;
  const shares = useQuery(sharesQuery(key, doc.id, doc.companyId));
  const trash = !!doc.deletedAt;
  const candidates = useQuery({ ...candidatesQuery(key, doc.id, doc.companyId), enabled: !trash });
  const share = useShare(key, doc.id, doc.companyId);
  const [userId, setUserId] = useState('');
  const [access, setAccess] = useState<'read' | 'update'>('read');
  const [day, setDay] = useState('');
  const [time, setTime] = useState('');
  // A day alone lasts until the end of that day.
  const expires = day ? `${day}T${time || '23:59'}` : '';
  const expiryValid = !expires || LOCAL.test(expires);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!userId || !expiryValid) return;
    share.mutate({ userId, access, expiresAt: expires ? localInputToIso(expires) : null }, { onSuccess: () => setUserId('') });
  };
  const active = (shares.data?.items ?? []).filter((s) => s.active);
  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title="Compartir documento"
      description={
        doc.confidentiality === 'director_private'
          ? 'Es privado de Dirección: solo lo verán las personas que agregues aquí.'
          : 'Las personas que agregues lo verán aunque su rol no alcance esta confidencialidad.'
      }
    >
      <div className="stack">
        {trash ? (
          <p className="muted">El documento está en la papelera: puedes revocar accesos, pero no conceder nuevos.</p>
        ) : (
          <form className="stack" onSubmit={submit} noValidate>
            <div className="field">
              <label className="field__label" htmlFor={`${ids}-p`}>
                Persona
              </label>
              <select id={`${ids}-p`} value={userId} onChange={(e) => setUserId(e.target.value)}>
                <option value="">Elige a una persona</option>
                {(candidates.data?.items ?? []).map((c) => (
                  <option key={c.id} value={c.id}>
                    {c.displayName}
                  </option>
                ))}
              </select>
            </div>
            <div className="field">
              <label className="field__label" htmlFor={`${ids}-a`}>
                Acceso
              </label>
              <select id={`${ids}-a`} value={access} onChange={(e) => setAccess(e.target.value as 'read' | 'update')}>
                <option value="read">Leer</option>
                <option value="update">Editar</option>
              </select>
            </div>
            <div className="field">
              <label className="field__label" htmlFor={`${ids}-e`}>
                Caduca (opcional)
              </label>
              <div className="docs-expiry">
                <DateField id={`${ids}-e`} value={day} onChange={setDay} describedBy={`${ids}-e-hint`} />
                <TimeField value={time} onChange={setTime} label="Hora" describedBy={`${ids}-e-hint`} />
              </div>
              <p id={`${ids}-e-hint`} className="field__hint">
                Hora de la Ciudad de México.
              </p>
            </div>
            {share.isError && (
              <p className="text-danger" role="alert">
                {errorMessage(share.error, companyName)}
              </p>
            )}
            <div className="actions">
              <SaveButton pending={share.isPending} disabled={!userId || !expiryValid}>
                Compartir
              </SaveButton>
            </div>
          </form>
        )}
        <h3 className="card__title">Compartido con</h3>
        {active.length === 0 ? (
          <p className="muted">Nadie todavía.</p>
        ) : (
          <ul className="docs-shares">
            {active.map((s) => (
              <li key={s.id}>
                <span>
                  {s.userName} · {s.access === 'update' ? 'Editar' : 'Leer'}
                  {s.expiresAt && ` · hasta ${formatDateTime(s.expiresAt)}`}
                </span>
                <button type="button" className="button button--ghost button--small" disabled={share.isPending} onClick={() => share.mutate({ userId: s.userId, revoke: true })}>
                  Revocar
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </Dialog>
  );
}
