import { zodResolver } from '@hookform/resolvers/zod';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useId, useState } from 'react';
import { useForm } from 'react-hook-form';
import { z } from '../../../lib/zod.ts';
import { Alert } from '../../../components/elements.tsx';
import { meQuery } from '../../../lib/client.ts';
import { errorMessage } from '../../../lib/errors.ts';
import { passkeysQuery, recoveryStatusQuery, refreshMe, twoStepError, useConfirmTotp, useEnrollTotp, useRegenerateRecoveryCodes } from '../api.ts';
import { appCodeField, codeSchema, passwordSchema } from '../forms.ts';
import { IdentityConfirmForm, PasskeyConfirmButton } from './security.tsx';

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
  const passwordForm = useForm<z.infer<typeof passwordSchema>>({ resolver: zodResolver(passwordSchema), mode: 'onChange', defaultValues: { password: '' } });
  const codeForm = useForm<z.infer<typeof codeSchema>>({ resolver: zodResolver(codeSchema), mode: 'onChange', defaultValues: { code: '' } });
  const [codes, setCodes] = useState<string[] | null>(null);
  const enroll = useEnrollTotp({ onSuccess: () => passwordForm.reset() });
  const confirm = useConfirmTotp({ onSuccess: (answer) => setCodes(answer.recoveryCodes), onError: () => codeForm.reset() });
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
      <form className="form" noValidate onSubmit={passwordForm.handleSubmit((v) => enroll.mutate(v.password))}>
        <p>
          Paso 1 de 2. Confirma tu contraseña para generar la clave de tu aplicación de autenticación (Google
          Authenticator, Microsoft Authenticator u otra compatible).
        </p>
        <div className="field">
          <label htmlFor={`${ids}-password`}>Contraseña actual</label>
          <input id={`${ids}-password`} type="password" autoComplete="current-password" {...passwordForm.register('password')} />
        </div>
        {enroll.isError && <Alert tone="danger">{twoStepError(enroll.error)}</Alert>}
        <button type="submit" className="button button--primary" disabled={!passwordForm.formState.isValid || enroll.isPending}>
          Continuar
        </button>
      </form>
    );
  }

  return (
    <form className="form" noValidate onSubmit={codeForm.handleSubmit((v) => confirm.mutate(v.code))}>
      <p>
        Paso 2 de 2. Escanea el código con tu aplicación o escribe la clave manualmente. Después escribe el código de 6
        dígitos que muestre.
      </p>
      <div className="totp-setup">
        <QrCode value={enroll.data.otpauthUrl} />
        <div className="stack">
          <p className="field__label">Clave para escribir a mano</p>
          {/* In groups of four, as it is read aloud and typed; authenticator apps ignore the spaces. */}
          <code className="secret" data-testid="totp-secret">
            {enroll.data.secret.match(/.{1,4}/g)?.join(' ')}
          </code>
          <p className="text-warning">No la compartas: quien la tenga puede generar tus códigos.</p>
          {touch && <a href={enroll.data.otpauthUrl}>Agregar a mi app de autenticación en este teléfono</a>}
        </div>
      </div>
      <div className="field">
        <label htmlFor={`${ids}-code`}>Código de verificación</label>
        <input id={`${ids}-code`} inputMode="numeric" autoComplete="one-time-code" {...appCodeField(codeForm, 'code')} />
      </div>
      {confirm.isError && <Alert tone="danger">{twoStepError(confirm.error)}</Alert>}
      <button type="submit" className="button button--primary" disabled={!codeForm.formState.isValid || confirm.isPending}>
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

