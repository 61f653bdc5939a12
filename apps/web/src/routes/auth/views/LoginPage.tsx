import { useQueryClient } from '@tanstack/react-query';
import { useNavigate } from '@tanstack/react-router';
import { Eye, EyeOff, KeyRound, LoaderCircle } from 'lucide-react';
import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { ConnectionStatus } from '../../../components/ConnectionStatus.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { appCodeInput, passkeyError, PASSKEY_PRIVACY_NOTE, signInErrorText } from '../../../lib/auth.ts';
import { ApiError } from '../../../lib/errors.ts';
import { useStore } from '../../../lib/store.ts';
import { endServerSession, hasPendingLogout } from '../../../lib/sign-out.ts';
import { usePasskeysHere, useSignIn, useSignInWithPasskey } from '../api.ts';
import { enterAfterSignIn } from '../enter.ts';

export type LoginReason = 'expired' | 'logout';

export const recoveryCodeInput = (value: string) => value.toUpperCase().slice(0, 16);
export const recoveryCodeComplete = (value: string) => value.replace(/[\s-]/g, '').length === 10;

export function LoginPage({ reason, redirect }: { reason?: LoginReason; redirect?: string }) {
  const queryClient = useQueryClient();
  const navigate = useNavigate();
  const connected = useStore(connectionStore);
  const ids = useId();

  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const [step, setStep] = useState<'credentials' | 'code'>('credentials');
  const [useRecovery, setUseRecovery] = useState(false);
  const [appCode, setAppCode] = useState('');
  const [recoveryCode, setRecoveryCode] = useState('');
  const [pending, setPending] = useState(false);
  const [passkeyPending, setPasskeyPending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const passkeys = usePasskeysHere();
  const signIn = useSignIn();
  const signInWithPasskey = useSignInWithPasskey();
  const codeRef = useRef<HTMLInputElement>(null);
  const [focusCode, setFocusCode] = useState(0);
  const [logoutPending, setLogoutPending] = useState(hasPendingLogout);

  // A browser sign-out that did not reach the server left the session open: end it once it answers.
  useEffect(() => {
    if (!logoutPending || !connected) return;
    let alive = true;
    void endServerSession().then((ended) => alive && ended && setLogoutPending(false));
    return () => {
      alive = false;
    };
  }, [logoutPending, connected]);

  // The window's title says where the person is (the frame sets its own once inside).
  useEffect(() => {
    document.title = 'Iniciar sesión · Tesela';
  }, []);

  // Focus moves only after the view has redrawn with the code field.
  useEffect(() => {
    if (focusCode) codeRef.current?.focus();
  }, [focusCode]);

  async function enter() {
    const path = await enterAfterSignIn(queryClient, redirect);
    await navigate({ href: path, replace: true });
  }

  const codeComplete = useRecovery ? recoveryCodeComplete(recoveryCode) : appCode.length === 6;
  const canSubmit =
    connected && email.trim() !== '' && password !== '' && (step === 'credentials' || codeComplete) && !pending;

  async function onSubmit(event: FormEvent) {
    event.preventDefault();
    if (!canSubmit) return;
    setPending(true);
    setError(null);
    try {
      if (logoutPending && (await endServerSession())) setLogoutPending(false);
      const factor =
        step === 'code' ? (useRecovery ? { recoveryCode: recoveryCode.trim() } : { totpCode: appCode.trim() }) : {};
      await signIn.mutateAsync({ email: email.trim(), password, factor });
      await enter();
    } catch (failure) {
      if (failure instanceof ApiError && failure.code === 'MFA_REQUIRED') {
        setStep('code');
        setError(null);
        setFocusCode((n) => n + 1);
      } else {
        setError(signInErrorText(failure, step === 'code' && useRecovery));
        if (step === 'code') {
          setAppCode('');
          setFocusCode((n) => n + 1);
        }
      }
    } finally {
      setPending(false);
    }
  }

  async function onPasskey() {
    setPasskeyPending(true);
    setError(null);
    try {
      await signInWithPasskey.mutateAsync(email.trim() || undefined);
      await enter();
    } catch (failure) {
      setError(passkeyError(failure));
    } finally {
      setPasskeyPending(false);
    }
  }

  function useAnotherAccount() {
    setStep('credentials');
    setAppCode('');
    setRecoveryCode('');
    setUseRecovery(false);
    setError(null);
  }

  function switchCodeKind() {
    setUseRecovery((v) => !v);
    setError(null);
    setFocusCode((n) => n + 1);
  }

  const notice = error ? (
    <div className="alert alert--danger" role="alert">
      <p className="alert__text">{error}</p>
    </div>
  ) : reason === 'expired' ? (
    <div className="alert alert--warning" role="status">
      <p className="alert__text">Tu sesión terminó. Vuelve a iniciar sesión.</p>
    </div>
  ) : logoutPending ? (
    <div className="alert alert--warning" role="alert">
      <p className="alert__text">
        No pudimos confirmar con el servidor el cierre de tu sesión: podría seguir abierta en este navegador. La
        cerraremos en cuanto vuelva la conexión.
      </p>
    </div>
  ) : reason === 'logout' ? (
    <div className="alert alert--info" role="status">
      <p className="alert__text">Cerraste sesión en este navegador.</p>
    </div>
  ) : null;

  return (
    <div className="auth-page">
      <main className="auth-card">
        <img className="auth-card__icon" src="/icons/icon.svg" alt="" width={48} height={48} />
        {step === 'credentials' ? (
          <>
            <h1 className="auth-card__title">Inicia sesión</h1>
            <p className="auth-card__subtitle">Tesela · usa la cuenta que te asignó la Dirección.</p>
          </>
        ) : (
          <>
            <h1 className="auth-card__title">Verifica que eres tú</h1>
            <p className="auth-card__email">{email.trim()}</p>
            <p className="auth-card__subtitle">
              {useRecovery
                ? 'Escribe uno de tus códigos de recuperación. Cada código sirve una sola vez.'
                : 'Escribe el código de 6 dígitos de tu app de autenticación.'}
            </p>
          </>
        )}
        {notice}
        <form className="form" onSubmit={onSubmit} noValidate>
          {step === 'credentials' ? (
            <>
              <div className="field">
                <label htmlFor={`${ids}-email`}>Correo</label>
                <input
                  id={`${ids}-email`}
                  type="email"
                  inputMode="email"
                  autoComplete="username"
                  autoCapitalize="none"
                  autoCorrect="off"
                  spellCheck={false}
                  value={email}
                  onChange={(e) => setEmail(e.target.value)}
                  required
                />
              </div>
              <div className="field">
                <label htmlFor={`${ids}-password`}>Contraseña</label>
                <div className="field__with-action">
                  <input
                    id={`${ids}-password`}
                    type={showPassword ? 'text' : 'password'}
                    autoComplete="current-password"
                    value={password}
                    onChange={(e) => setPassword(e.target.value)}
                    required
                  />
                  <button
                    type="button"
                    className="button button--ghost button--icon"
                    onClick={() => setShowPassword((v) => !v)}
                    aria-label={showPassword ? 'Ocultar contraseña' : 'Mostrar contraseña'}
                    title={showPassword ? 'Ocultar contraseña' : 'Mostrar contraseña'}
                  >
                    {showPassword ? <EyeOff size={18} aria-hidden="true" /> : <Eye size={18} aria-hidden="true" />}
                  </button>
                </div>
              </div>
            </>
          ) : useRecovery ? (
            <div className="field">
              <label htmlFor={`${ids}-recovery`}>Código de recuperación</label>
              <input
                id={`${ids}-recovery`}
                ref={codeRef}
                autoComplete="off"
                autoCapitalize="characters"
                spellCheck={false}
                value={recoveryCode}
                onChange={(e) => setRecoveryCode(recoveryCodeInput(e.target.value))}
                aria-describedby={`${ids}-recovery-hint`}
              />
              <p className="field__hint" id={`${ids}-recovery-hint`}>
                Por ejemplo: ABCDE-FGHJK. No importan las mayúsculas ni el guion.
              </p>
            </div>
          ) : (
            <div className="field">
              <label htmlFor={`${ids}-code`}>Código de verificación</label>
              <input
                id={`${ids}-code`}
                ref={codeRef}
                inputMode="numeric"
                autoComplete="one-time-code"
                pattern="[0-9]*"
                value={appCode}
                onChange={(e) => setAppCode(appCodeInput(e.target.value))}
              />
            </div>
          )}
          <button type="submit" className="button button--primary button--block" disabled={!canSubmit}>
            {pending && <LoaderCircle className="spin" size={16} aria-hidden="true" />}
            {step === 'credentials' ? 'Iniciar sesión' : 'Verificar e iniciar sesión'}
          </button>
          {!connected && (
            <p className="form__note text-danger">Sin conexión con el servidor: no es posible iniciar sesión por ahora.</p>
          )}
        </form>
        {step === 'code' && (
          <div className="auth-card__links">
            <button type="button" className="link-button" onClick={useAnotherAccount}>
              Usar otra cuenta
            </button>
            <button type="button" className="link-button" onClick={switchCodeKind}>
              {useRecovery ? 'Usar el código de mi app' : '¿Perdiste tu teléfono?'}
            </button>
          </div>
        )}
        {step === 'credentials' && passkeys && (
          <div className="auth-card__passkey">
            <div className="divider" role="separator">
              <span>o</span>
            </div>
            <button
              type="button"
              className="button button--outline button--block"
              onClick={onPasskey}
              disabled={pending || passkeyPending || !connected}
            >
              {passkeyPending ? (
                <LoaderCircle className="spin" size={16} aria-hidden="true" />
              ) : (
                <KeyRound size={16} aria-hidden="true" />
              )}
              Entrar con rostro o huella (llave de acceso)
            </button>
            <p className="auth-card__note">{PASSKEY_PRIVACY_NOTE}</p>
          </div>
        )}
      </main>
      <footer className="auth-page__foot">
        <ConnectionStatus />
      </footer>
    </div>
  );
}
