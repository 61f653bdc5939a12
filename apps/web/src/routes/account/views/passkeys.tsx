import { zodResolver } from '@hookform/resolvers/zod';
import type { Passkey } from '@tsl/contracts';
import { useQuery } from '@tanstack/react-query';
import { useId, useState } from 'react';
import { useForm } from 'react-hook-form';
import { z } from '../../../lib/zod.ts';
import { Alert, Skeleton } from '../../../components/elements.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { passkeyError } from '../../../lib/auth.ts';
import { platform } from '../../../lib/client.ts';
import { errorMessage } from '../../../lib/errors.ts';
import { formatDateTime } from '../../../lib/format.ts';
import { passkeysQuery, useAddPasskey, useRenamePasskey, useRevokePasskey } from '../api.ts';
import { deviceNameSchema } from '../forms.ts';
import { ConfirmFirst, needsRecentConfirmation, suggestedDeviceName, usePasskeysAvailable } from './security.tsx';

export function PasskeyAddForm({ onAdded }: { onAdded?: () => void }) {
  const ids = useId();
  const form = useForm<z.infer<typeof deviceNameSchema>>({
    resolver: zodResolver(deviceNameSchema),
    mode: 'onChange',
    defaultValues: { name: suggestedDeviceName(platform.deviceLabel) },
  });
  const [confirmFirst, setConfirmFirst] = useState(false);
  const [done, setDone] = useState(false);
  const add = useAddPasskey({
    onSuccess: () => {
      setDone(true);
      onAdded?.();
    },
    onError: (error) => setConfirmFirst(needsRecentConfirmation(error)),
  });
  return (
    <form className="form" noValidate onSubmit={form.handleSubmit((v) => add.mutate(v.name))}>
      <div className="field">
        <label htmlFor={`${ids}-name`}>Nombre del equipo</label>
        <input id={`${ids}-name`} maxLength={80} aria-describedby={`${ids}-hint`} {...form.register('name')} />
        <p className="field__hint" id={`${ids}-hint`}>
          Para reconocerla después en la lista.
        </p>
      </div>
      {confirmFirst ? (
        <ConfirmFirst
          reason="Por seguridad, agregar una llave exige haber confirmado tu identidad hace poco."
          onConfirmed={() => {
            setConfirmFirst(false);
            add.reset();
          }}
        />
      ) : (
        add.isError && <Alert tone="danger">{passkeyError(add.error)}</Alert>
      )}
      <div>
        <button type="submit" className="button button--primary" disabled={!form.formState.isValid || add.isPending}>
          Agregar llave de acceso en este equipo
        </button>
      </div>
      {done && <Alert tone="success">Listo. La próxima vez toca «Entrar con rostro o huella» en la pantalla de inicio.</Alert>}
    </form>
  );
}

function PasskeyRow({ passkey }: { passkey: Passkey }) {
  const ids = useId();
  const [editing, setEditing] = useState(false);
  const form = useForm<z.infer<typeof deviceNameSchema>>({
    resolver: zodResolver(deviceNameSchema),
    mode: 'onChange',
    defaultValues: { name: passkey.deviceName },
  });
  const [removing, setRemoving] = useState(false);
  const rename = useRenamePasskey({ onSuccess: () => setEditing(false) });
  const revoke = useRevokePasskey();
  const failure = rename.error ?? revoke.error;
  return (
    <tr>
      <td>
        {editing ? (
          <div className="field">
            <label htmlFor={`${ids}-name`}>Nombre del equipo</label>
            <input id={`${ids}-name`} maxLength={80} {...form.register('name')} />
          </div>
        ) : (
          <strong>{passkey.deviceName}</strong>
        )}
        {passkey.backedUp && <p className="muted small">Sincronizada entre tus equipos</p>}
        {failure && <p className="text-danger small">{errorMessage(failure)}</p>}
      </td>
      <td>{formatDateTime(passkey.createdAt)}</td>
      <td>{passkey.lastUsedAt ? formatDateTime(passkey.lastUsedAt) : 'Aún no se usa'}</td>
      <td>
        <div className="actions">
          {editing ? (
            <>
              <button type="button" className="button button--small button--primary" disabled={!form.formState.isValid || rename.isPending} onClick={form.handleSubmit((v) => rename.mutate({ id: passkey.id, deviceName: v.name, version: passkey.version }))}>
                Guardar
              </button>
              <button
                type="button"
                className="button button--small button--outline"
                onClick={() => {
                  form.reset({ name: passkey.deviceName });
                  setEditing(false);
                  rename.reset();
                }}
              >
                Cancelar
              </button>
            </>
          ) : removing ? (
            <>
              <button
                type="button"
                className="button button--small button--danger"
                disabled={revoke.isPending}
                onClick={() => revoke.mutate(passkey.id)}
              >
                Sí, quitar
              </button>
              <button type="button" className="button button--small button--outline" onClick={() => setRemoving(false)}>
                No
              </button>
            </>
          ) : (
            <>
              <button type="button" className="button button--small button--outline" onClick={() => setEditing(true)}>
                Cambiar nombre
              </button>
              <button
                type="button"
                className="button button--small button--outline"
                aria-label={`Quitar la llave ${passkey.deviceName}`}
                onClick={() => setRemoving(true)}
              >
                Quitar
              </button>
            </>
          )}
        </div>
      </td>
    </tr>
  );
}

export function PasskeysTable() {
  const passkeys = useQuery(passkeysQuery);
  if (passkeys.isError) return <QueryError error={passkeys.error} onRetry={() => void passkeys.refetch()} />;
  if (!passkeys.data) return <Skeleton height="3rem" label="Cargando llaves de acceso" />;
  if (!passkeys.data.items.length)
    return (
      <div className="empty-state">
        <p className="empty-state__title">Sin llaves de acceso</p>
        <p className="empty-state__text">Agrega una para entrar con tu rostro, tu huella o el PIN de tu equipo.</p>
      </div>
    );
  return (
    <div className="table-wrap">
      <table className="table">
        <caption className="visually-hidden">Mis llaves de acceso</caption>
        <thead>
          <tr>
            <th scope="col">Equipo</th>
            <th scope="col">Registrada</th>
            <th scope="col">Última vez usada</th>
            <th scope="col">
              <span className="visually-hidden">Acciones</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {passkeys.data.items.map((p) => (
            <PasskeyRow key={p.id} passkey={p} />
          ))}
        </tbody>
      </table>
    </div>
  );
}

export function PasskeysSection() {
  const available = usePasskeysAvailable();
  return (
    <section className="card stack" aria-labelledby="llaves">
      <h2 id="llaves">Llaves de acceso</h2>
      <p className="muted">
        Entra sin contraseña con tu rostro, tu huella o el PIN de tu equipo (Face ID en iPhone, Windows Hello en Windows o el
        desbloqueo de Android). Tu rostro, tu huella o el PIN de tu equipo nunca salen de tu equipo: el sistema solo confirma
        que eres tú.
      </p>
      {available === true && <PasskeyAddForm />}
      {available === false &&
        (platform.kind === 'desktop' ? (
          <Alert tone="info">
            En la app de Windows se entra con contraseña. Para usar Windows Hello, agrega la llave desde Edge o Chrome en este
            equipo.
          </Alert>
        ) : (
          <Alert tone="info">
            Este navegador o equipo no permite llaves de acceso. Activa Face ID, Windows Hello o el bloqueo de pantalla del
            equipo y vuelve a abrir esta página.
          </Alert>
        ))}
      <PasskeysTable />
    </section>
  );
}

export function PasskeyOffer({ title = 'Verificación en dos pasos activada', onDone }: { title?: string; onDone: () => void }) {
  return (
    <div className="stack">
      <Alert tone="success" title={title}>
        ¿Quieres entrar la próxima vez con tu rostro o tu huella? Tu rostro, tu huella o el PIN de tu equipo nunca salen de
        tu equipo: el sistema solo confirma que eres tú.
      </Alert>
      <PasskeyAddForm onAdded={onDone} />
      <div>
        <button type="button" className="button button--outline" onClick={onDone}>
          Ahora no
        </button>
      </div>
    </div>
  );
}

