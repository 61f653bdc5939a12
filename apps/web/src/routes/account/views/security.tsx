import type { Passkey } from '@tsl/contracts';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useId, useState, type FormEvent, type ReactNode } from 'react';
import { Alert, Skeleton } from '../../../components/elements.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import {
  appCodeInput,
  passkeyError,
  retryMinutes,
  usePasskeysAvailable as usePasskeysAvailableOn,
} from '../../../lib/auth.ts';
import { meQuery, platform } from '../../../lib/client.ts';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { formatDateTime } from '../../../lib/format.ts';
import {
  passkeysQuery,
  recoveryStatusQuery,
  refreshMe,
  twoStepError,
  useAddPasskey,
  useChangePassword,
  useConfirmTotp,
  useConfirmWithPasskey,
  useEnrollTotp,
  useRegenerateRecoveryCodes,
  useRenamePasskey,
  useRevokePasskey,
  useVerifyCode,
} from '../api.ts';

export const MIN_PASSWORD_LENGTH = 6;
const CONFIRMED = 'Identidad confirmada por 15 minutos para cambios sensibles.';

export function usePasskeysAvailable(): boolean | null {
  return usePasskeysAvailableOn(platform);
}

export function suggestedDeviceName(label: string): string {
  return !label || label === 'Navegador' ? 'Este equipo' : label.slice(0, 80);
}

export function IdentityConfirmForm({ onVerified }: { onVerified?: () => void }) {
  const ids = useId();
  const [code, setCode] = useState('');
  const [done, setDone] = useState(false);
  const verify = useVerifyCode({
    onSuccess: () => {
      setCode('');
      setDone(true);
      onVerified?.();
    },
  });
  return (
    <form
      className="form form--inline"
      onSubmit={(e) => {
        e.preventDefault();
        if (code.length === 6) verify.mutate(code);
      }}
    >
      <div className="field">
        <label htmlFor={`${ids}-code`}>Código de verificación</label>
        <input
          id={`${ids}-code`}
          inputMode="numeric"
          autoComplete="one-time-code"
          value={code}
          onChange={(e) => setCode(appCodeInput(e.target.value))}
          aria-describedby={`${ids}-hint`}
        />
        <p className="field__hint" id={`${ids}-hint`}>
          Necesario para cambiar roles, membresías, contraseñas o cuentas.
        </p>
      </div>
      <button type="submit" className="button button--outline" disabled={code.length !== 6 || verify.isPending}>
        Confirmar identidad
      </button>
      {verify.isError && <Alert tone="danger">{twoStepError(verify.error)}</Alert>}
      {done && <Alert tone="success">{CONFIRMED}</Alert>}
    </form>
  );
}

export function PasskeyConfirmButton({ onVerified }: { onVerified?: () => void }) {
  const available = usePasskeysAvailable();
  const [message, setMessage] = useState<{ tone: 'success' | 'danger'; text: string } | null>(null);
  const confirm = useConfirmWithPasskey({
    onSuccess: () => {
      setMessage({ tone: 'success', text: CONFIRMED });
      onVerified?.();
    },
    onError: (error) => setMessage({ tone: 'danger', text: passkeyError(error) }),
  });
  if (!available) return null;
  return (
    <div className="stack">
      <button type="button" className="button button--outline" disabled={confirm.isPending} onClick={() => confirm.mutate()}>
        Confirmar con mi llave de acceso
      </button>
      {message && <Alert tone={message.tone}>{message.text}</Alert>}
    </div>
  );
}

/** Shown when a sensitive change was refused and no dialog confirmed it. */
function ConfirmFirst({ reason, onConfirmed }: { reason: string; onConfirmed: () => void }) {
  const me = useQuery(meQuery).data;
  const passkeys = useQuery(passkeysQuery);
  return (
    <div className="confirm-first">
      <Alert tone="warning" title="Primero confirma que eres tú">
        {reason}
      </Alert>
      {(passkeys.data?.items.length ?? 0) > 0 && <PasskeyConfirmButton onVerified={onConfirmed} />}
      {me?.user.mfaEnrolled && <IdentityConfirmForm onVerified={onConfirmed} />}
    </div>
  );
}

const needsRecentConfirmation = (error: unknown) => error instanceof ApiError && error.code === 'MFA_RECENT_REQUIRED';

export const RECOVERY_FILE_NAME = 'tesela-codigos-de-recuperacion.txt';

export function recoveryFileText(codes: readonly string[]): string {
  return `Tesela — códigos de recuperación\nCada código sirve una sola vez para entrar si no tienes tu teléfono.\n\n${codes.join('\n')}\n`;
}

export function RecoveryCodesList({
  codes,
  doneLabel = 'Ya los guardé',
  onDone,
}: {
  codes: readonly string[];
  doneLabel?: string;
  onDone?: () => void;
}) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(timer);
  }, [copied]);

  async function copy() {
    try {
      await navigator.clipboard.writeText(codes.join('\n'));
      setCopied(true);
    } catch {
      // Nothing changes when the clipboard refuses.
    }
  }

  function download() {
    const url = URL.createObjectURL(new Blob([recoveryFileText(codes)], { type: 'text/plain;charset=utf-8' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = RECOVERY_FILE_NAME;
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  return (
    <div className="stack">
      <Alert tone="warning" title="Guárdalos ahora: no se vuelven a mostrar">
        Si pierdes tu teléfono, cada código te deja entrar una vez en lugar del código de tu app. Guárdalos en un lugar
        seguro (tu gestor de contraseñas o impresos), nunca en un chat.
      </Alert>
      <ul className="recovery-codes" aria-label="Códigos de recuperación">
        {codes.map((c) => (
          <li key={c}>{c}</li>
        ))}
      </ul>
      <div className="actions">
        <button type="button" className="button button--outline" onClick={() => void copy()}>
          {copied ? 'Copiados' : 'Copiar'}
        </button>
        <button type="button" className="button button--outline" onClick={download}>
          Descargar
        </button>
        {onDone && (
          <button type="button" className="button button--primary" onClick={onDone}>
            {doneLabel}
          </button>
        )}
      </div>
    </div>
  );
}

function QrCode({ value }: { value: string }) {
  const [src, setSrc] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    import('qrcode')
      .then((qr) => qr.toDataURL(value, { margin: 1, width: 192 }))
      .then((url) => alive && setSrc(url))
      .catch(() => undefined);
    return () => {
      alive = false;
    };
  }, [value]);
  return (
    <div className="qr">
      {src ? (
        <img src={src} width={192} height={192} alt="Código QR para tu aplicación de autenticación" />
      ) : (
        <p>Generando código QR…</p>
      )}
    </div>
  );
}

/** Two-step set-up: password, then the app's code, then the recovery codes. */
export function TotpSetupForm({ onDone }: { onDone: () => void }) {
  const queryClient = useQueryClient();
  const ids = useId();
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [codes, setCodes] = useState<string[] | null>(null);
  const enroll = useEnrollTotp({ onSuccess: () => setPassword('') });
  const confirm = useConfirmTotp({ onSuccess: (answer) => setCodes(answer.recoveryCodes), onError: () => setCode('') });
  const touch = typeof navigator !== 'undefined' && navigator.maxTouchPoints > 0;

  if (codes) {
    return (
      <div className="stack">
        <Alert tone="success">Verificación activada. Último paso: guarda tus códigos de recuperación.</Alert>
        <RecoveryCodesList
          codes={codes}
          onDone={async () => {
            // Only now: Me would switch the view to its active state and these codes are never shown again.
            await refreshMe(queryClient);
            onDone();
          }}
        />
      </div>
    );
  }

  if (!enroll.data) {
    return (
      <form
        className="form"
        onSubmit={(e) => {
          e.preventDefault();
          if (password) enroll.mutate(password);
        }}
      >
        <p>
          Paso 1 de 2. Confirma tu contraseña para generar la clave de tu aplicación de autenticación (Google
          Authenticator, Microsoft Authenticator u otra compatible).
        </p>
        <div className="field">
          <label htmlFor={`${ids}-password`}>Contraseña actual</label>
          <input
            id={`${ids}-password`}
            type="password"
            autoComplete="current-password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
        </div>
        {enroll.isError && <Alert tone="danger">{twoStepError(enroll.error)}</Alert>}
        <button type="submit" className="button button--primary" disabled={!password || enroll.isPending}>
          Continuar
        </button>
      </form>
    );
  }

  return (
    <form
      className="form"
      onSubmit={(e) => {
        e.preventDefault();
        if (code.length === 6) confirm.mutate(code);
      }}
    >
      <p>
        Paso 2 de 2. Escanea el código con tu aplicación o escribe la clave manualmente. Después escribe el código de 6
        dígitos que muestre.
      </p>
      <div className="totp-setup">
        <QrCode value={enroll.data.otpauthUrl} />
        <div className="stack">
          <p className="field__label">Clave para escribir a mano</p>
          <code className="secret" data-testid="totp-secret">
            {enroll.data.secret}
          </code>
          <p className="text-warning">No la compartas: quien la tenga puede generar tus códigos.</p>
          {touch && <a href={enroll.data.otpauthUrl}>Agregar a mi app de autenticación en este teléfono</a>}
        </div>
      </div>
      <div className="field">
        <label htmlFor={`${ids}-code`}>Código de verificación</label>
        <input
          id={`${ids}-code`}
          inputMode="numeric"
          autoComplete="one-time-code"
          value={code}
          onChange={(e) => setCode(appCodeInput(e.target.value))}
        />
      </div>
      {confirm.isError && <Alert tone="danger">{twoStepError(confirm.error)}</Alert>}
      <button type="submit" className="button button--primary" disabled={code.length !== 6 || confirm.isPending}>
        Activar verificación en dos pasos
      </button>
    </form>
  );
}

export function recoveryStatusText(remaining: number): string {
  if (remaining === 0) return 'No te queda ninguno. Genera códigos nuevos.';
  if (remaining === 1) return 'Te queda 1 código sin usar.';
  return `Te quedan ${remaining} códigos sin usar.`;
}

export function RecoverySection() {
  const status = useQuery(recoveryStatusQuery);
  const [asking, setAsking] = useState(false);
  const regenerate = useRegenerateRecoveryCodes();
  const remaining = status.data?.remaining;
  return (
    <section className="stack" aria-labelledby="recuperacion">
      <h3 id="recuperacion">Códigos de recuperación</h3>
      {status.isError ? (
        <p className="text-danger">{errorMessage(status.error)}</p>
      ) : remaining !== undefined ? (
        <p className={remaining <= 2 ? 'text-warning' : undefined}>{recoveryStatusText(remaining)}</p>
      ) : null}
      {regenerate.data ? (
        <RecoveryCodesList codes={regenerate.data.recoveryCodes} onDone={() => regenerate.reset()} />
      ) : asking ? (
        <div className="confirm-inline" role="group" aria-label="¿Generar códigos nuevos?">
          <p>
            <strong>¿Generar códigos nuevos?</strong> Los anteriores dejarán de servir.
          </p>
          <button
            type="button"
            className="button button--danger"
            onClick={() => {
              setAsking(false);
              regenerate.mutate();
            }}
          >
            Sí, generar nuevos
          </button>
          <button type="button" className="button button--outline" onClick={() => setAsking(false)}>
            Cancelar
          </button>
        </div>
      ) : (
        <div>
          <button type="button" className="button button--outline" onClick={() => setAsking(true)} disabled={regenerate.isPending}>
            Generar códigos nuevos
          </button>
        </div>
      )}
      {regenerate.isError && <Alert tone="danger">{errorMessage(regenerate.error)}</Alert>}
    </section>
  );
}

export function PasskeyAddForm({ onAdded }: { onAdded?: () => void }) {
  const ids = useId();
  const [name, setName] = useState(() => suggestedDeviceName(platform.deviceLabel));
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
    <form
      className="form"
      onSubmit={(e: FormEvent) => {
        e.preventDefault();
        if (name.trim()) add.mutate(name.trim());
      }}
    >
      <div className="field">
        <label htmlFor={`${ids}-name`}>Nombre del equipo</label>
        <input id={`${ids}-name`} maxLength={80} value={name} onChange={(e) => setName(e.target.value)} aria-describedby={`${ids}-hint`} />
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
        <button type="submit" className="button button--primary" disabled={!name.trim() || add.isPending}>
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
  const [name, setName] = useState(passkey.deviceName);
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
            <input id={`${ids}-name`} maxLength={80} value={name} onChange={(e) => setName(e.target.value)} />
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
              <button type="button" className="button button--small button--primary" disabled={!name.trim() || rename.isPending} onClick={() => rename.mutate({ id: passkey.id, deviceName: name.trim(), version: passkey.version })}>
                Guardar
              </button>
              <button
                type="button"
                className="button button--small button--outline"
                onClick={() => {
                  setName(passkey.deviceName);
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

export function passwordChangeError(error: unknown): string {
  if (error instanceof ApiError) {
    if (error.code === 'CURRENT_PASSWORD_INVALID') return 'La contraseña actual no es correcta.';
    if (error.code === 'VALIDATION_ERROR') return error.body.issues?.[0]?.message || 'Revisa la contraseña nueva.';
    if (error.status === 429) return `Demasiados intentos. Espera ${retryMinutes(error)} min e inténtalo de nuevo.`;
    if (error.status === 400) return (typeof error.body.message === 'string' && error.body.message) || 'Revisa la contraseña nueva.';
  }
  return errorMessage(error);
}

export function PasswordChangeForm({ temporary = false, onDone }: { temporary?: boolean; onDone?: () => void }) {
  const ids = useId();
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [repeat, setRepeat] = useState('');
  const [confirmFirst, setConfirmFirst] = useState(false);
  const [done, setDone] = useState(false);
  const change = useChangePassword({
    onSuccess: () => {
      setCurrent('');
      setNext('');
      setRepeat('');
      onDone?.();
      if (!temporary) setDone(true);
    },
    onError: (error) => setConfirmFirst(needsRecentConfirmation(error)),
  });
  const mismatch = repeat !== '' && repeat !== next;
  const ready = current !== '' && next.length >= MIN_PASSWORD_LENGTH && next === repeat && !change.isPending;
  let feedback: ReactNode = null;
  if (confirmFirst)
    feedback = (
      <ConfirmFirst
        reason="Por seguridad, cambiar la contraseña exige haber confirmado tu identidad hace poco."
        onConfirmed={() => {
          setConfirmFirst(false);
          change.reset();
        }}
      />
    );
  else if (change.isError) feedback = <Alert tone="danger">{passwordChangeError(change.error)}</Alert>;
  return (
    <form
      className="form"
      onSubmit={(e) => {
        e.preventDefault();
        setDone(false);
        if (ready) change.mutate({ currentPassword: current, newPassword: next });
      }}
    >
      <div className="field">
        <label htmlFor={`${ids}-current`}>{temporary ? 'Contraseña temporal' : 'Contraseña actual'}</label>
        <input id={`${ids}-current`} type="password" autoComplete="current-password" value={current} onChange={(e) => setCurrent(e.target.value)} />
      </div>
      <div className="field">
        <label htmlFor={`${ids}-new`}>Contraseña nueva</label>
        <input
          id={`${ids}-new`}
          type="password"
          autoComplete="new-password"
          value={next}
          onChange={(e) => setNext(e.target.value)}
          aria-describedby={`${ids}-hint`}
        />
        <p className="field__hint" id={`${ids}-hint`}>
          {`Mínimo ${MIN_PASSWORD_LENGTH} caracteres, de cualquier tipo. Para entrar rápido, registra después tu llave de acceso (PIN o huella de tu equipo).`}
        </p>
      </div>
      <div className="field">
        <label htmlFor={`${ids}-repeat`}>Repite la contraseña nueva</label>
        <input
          id={`${ids}-repeat`}
          type="password"
          autoComplete="new-password"
          value={repeat}
          onChange={(e) => setRepeat(e.target.value)}
          aria-invalid={mismatch || undefined}
          aria-describedby={mismatch ? `${ids}-mismatch` : undefined}
        />
        {mismatch && (
          <p className="field__hint text-danger" id={`${ids}-mismatch`}>
            No coincide con la contraseña nueva.
          </p>
        )}
      </div>
      {feedback}
      <div>
        <button type="submit" className="button button--primary" disabled={!ready}>
          Cambiar contraseña
        </button>
      </div>
      {done && <Alert tone="success">Contraseña actualizada. Cerramos tus sesiones en otros equipos; esta sigue abierta.</Alert>}
    </form>
  );
}

/** The two-step section of the account page. */
export function TwoStepSection() {
  const me = useQuery(meQuery).data;
  const passkeys = useQuery(passkeysQuery);
  const [justEnrolled, setJustEnrolled] = useState(false);
  if (!me) return null;
  const hasPasskeys = (passkeys.data?.items.length ?? 0) > 0;
  return (
    <section className="card stack" aria-labelledby="dos-pasos">
      <h2 id="dos-pasos">Verificación en dos pasos</h2>
      {me.user.mfaEnrolled ? (
        <>
          {justEnrolled && (
            <Alert tone="success" title="Verificación en dos pasos activada">
              Si quieres, agrega abajo una llave de acceso para entrar con tu rostro o tu huella.
            </Alert>
          )}
          <p className="muted">
            {`Para cambios sensibles (roles, membresías, contraseñas o cuentas) se pide confirmar tu código${hasPasskeys ? ' o tu llave de acceso' : ''}; vale 15 minutos.`}
          </p>
          <IdentityConfirmForm />
          {hasPasskeys && <PasskeyConfirmButton />}
          <RecoverySection />
        </>
      ) : (
        <>
          <p className="muted">Además de tu contraseña, un código de tu teléfono.</p>
          {me.user.mfaRequired && <Alert tone="warning">Tu cuenta debe usar verificación en dos pasos.</Alert>}
          <TotpSetupForm onDone={() => setJustEnrolled(true)} />
        </>
      )}
    </section>
  );
}
