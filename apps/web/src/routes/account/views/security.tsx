import { zodResolver } from '@hookform/resolvers/zod';
import { useQuery } from '@tanstack/react-query';
import { useId, useState, type ReactNode } from 'react';
import { useForm } from 'react-hook-form';
import { z } from '../../../lib/zod.ts';
import { Alert } from '../../../components/elements.tsx';
import { passkeyError, retryMinutes, usePasskeysAvailable as usePasskeysAvailableOn } from '../../../lib/auth.ts';
import { meQuery, platform } from '../../../lib/client.ts';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { passkeysQuery, twoStepError, useChangePassword, useConfirmWithPasskey, useVerifyCode } from '../api.ts';
import { appCodeField, codeSchema } from '../forms.ts';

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
  const form = useForm<z.infer<typeof codeSchema>>({ resolver: zodResolver(codeSchema), mode: 'onChange', defaultValues: { code: '' } });
  const [done, setDone] = useState(false);
  const verify = useVerifyCode({
    onSuccess: () => {
      form.reset();
      setDone(true);
      onVerified?.();
    },
  });
  return (
    <form className="form form--inline" noValidate onSubmit={form.handleSubmit((v) => verify.mutate(v.code))}>
      <div className="field">
        <label htmlFor={`${ids}-code`}>Código de verificación</label>
        <input id={`${ids}-code`} inputMode="numeric" autoComplete="one-time-code" aria-describedby={`${ids}-hint`} {...appCodeField(form, 'code')} />
        <p className="field__hint" id={`${ids}-hint`}>
          Necesario para cambiar roles, membresías, contraseñas o cuentas.
        </p>
      </div>
      <button type="submit" className="button button--outline" disabled={!form.formState.isValid || verify.isPending}>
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
export function ConfirmFirst({ reason, onConfirmed }: { reason: string; onConfirmed: () => void }) {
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

export const needsRecentConfirmation = (error: unknown) => error instanceof ApiError && error.code === 'MFA_RECENT_REQUIRED';

export function passwordChangeError(error: unknown): string {
  if (error instanceof ApiError) {
    if (error.code === 'CURRENT_PASSWORD_INVALID') return 'La contraseña actual no es correcta.';
    if (error.code === 'VALIDATION_ERROR') return error.body.issues?.[0]?.message || 'Revisa la contraseña nueva.';
    if (error.status === 429) return `Demasiados intentos. Espera ${retryMinutes(error)} min e inténtalo de nuevo.`;
    if (error.status === 400) return (typeof error.body.message === 'string' && error.body.message) || 'Revisa la contraseña nueva.';
  }
  return errorMessage(error);
}

const passwordSchema = z
  .object({ current: z.string().min(1), next: z.string().min(MIN_PASSWORD_LENGTH), repeat: z.string() })
  .refine((v) => v.repeat === v.next, { path: ['repeat'], message: 'No coincide con la contraseña nueva.' });
type PasswordForm = z.infer<typeof passwordSchema>;

export function PasswordChangeForm({ temporary = false, onDone }: { temporary?: boolean; onDone?: () => void }) {
  const ids = useId();
  const { register, handleSubmit, reset, watch, formState } = useForm<PasswordForm>({
    resolver: zodResolver(passwordSchema),
    mode: 'onChange',
    defaultValues: { current: '', next: '', repeat: '' },
  });
  const [confirmFirst, setConfirmFirst] = useState(false);
  const [done, setDone] = useState(false);
  const change = useChangePassword({
    onSuccess: () => {
      reset();
      onDone?.();
      if (!temporary) setDone(true);
    },
    onError: (error) => setConfirmFirst(needsRecentConfirmation(error)),
  });
  const { next, repeat } = watch();
  const mismatch = repeat !== '' && repeat !== next;
  const ready = formState.isValid && !change.isPending;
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
      noValidate
      onSubmit={(e) => {
        setDone(false);
        void handleSubmit((v) => change.mutate({ currentPassword: v.current, newPassword: v.next }))(e);
      }}
    >
      <div className="field">
        <label htmlFor={`${ids}-current`}>{temporary ? 'Contraseña temporal' : 'Contraseña actual'}</label>
        <input id={`${ids}-current`} type="password" autoComplete="current-password" {...register('current')} />
      </div>
      <div className="field">
        <label htmlFor={`${ids}-new`}>Contraseña nueva</label>
        <input id={`${ids}-new`} type="password" autoComplete="new-password" aria-describedby={`${ids}-hint`} {...register('next', { deps: ['repeat'] })} />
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
          aria-invalid={mismatch || undefined}
          aria-describedby={mismatch ? `${ids}-mismatch` : undefined}
          {...register('repeat')}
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
