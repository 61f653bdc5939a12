import { useQuery, useQueryClient } from '@tanstack/react-query';
import { KeyRound, LoaderCircle } from 'lucide-react';
import { useEffect, useId, useRef, useState } from 'react';
import { appCodeInput, passkeyError, usePasskeysAvailable } from '../lib/auth.ts';
import { meQuery, platform } from '../lib/client.ts';
import { ApiError, errorMessage } from '../lib/errors.ts';
import { registerStepUpHost, stepUpStore } from '../lib/step-up.ts';
import { useStore } from '../lib/store.ts';
import { confirmWithPasskey, passkeysQuery, refreshMe, verifyCode } from '../routes/account/api.ts';
import { Dialog } from './Dialog.tsx';
import { Alert } from './elements.tsx';

function StepUpDialog({ complete }: { complete: (confirmed: boolean) => void }) {
  const queryClient = useQueryClient();
  const ids = useId();
  const me = useQuery(meQuery).data;
  const available = usePasskeysAvailable(platform) === true;
  const passkeys = useQuery({ ...passkeysQuery, enabled: available });
  const [code, setCode] = useState('');
  const [sending, setSending] = useState(false);
  const [codeError, setCodeError] = useState<string | null>(null);
  const [keyError, setKeyError] = useState<string | null>(null);
  const codeRef = useRef<HTMLInputElement>(null);
  const sendingRef = useRef(false);

  const withPasskey = available && (passkeys.data?.items.length ?? 0) > 0;
  const withCode = !!me?.user.mfaEnrolled;

  useEffect(() => {
    if (withCode && !withPasskey) codeRef.current?.focus();
  }, [withCode, withPasskey]);

  async function finish(action: () => Promise<unknown>, onError: (e: unknown) => void) {
    if (sendingRef.current) return;
    sendingRef.current = true;
    setSending(true);
    try {
      await action();
      await refreshMe(queryClient);
      complete(true);
    } catch (error) {
      onError(error);
    } finally {
      sendingRef.current = false;
      setSending(false);
    }
  }

  function sendCode(value: string) {
    setCodeError(null);
    void finish(
      () => verifyCode(value),
      (error) => {
        setCode('');
        setCodeError(
          error instanceof ApiError && (error.code === 'MFA_INVALID' || error.status === 400)
            ? 'El código no es válido. Revisa la hora de tu teléfono y escribe el código nuevo.'
            : errorMessage(error),
        );
        codeRef.current?.focus();
      },
    );
  }

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && complete(false)}
      preventClose={sending}
      title="Confirma que eres tú"
      description="Este cambio es sensible. Tu confirmación vale 15 minutos; después, el cambio se completa solo."
    >
      <div className="stack">
        {withPasskey && (
          <div className="stack">
            {keyError && <Alert tone="danger">{keyError}</Alert>}
            <button
              type="button"
              className="button button--primary button--block"
              disabled={sending}
              onClick={() => {
                setKeyError(null);
                void finish(confirmWithPasskey, (e) => setKeyError(passkeyError(e)));
              }}
            >
              <KeyRound size={18} aria-hidden="true" />
              Confirmar con mi llave de acceso
            </button>
          </div>
        )}
        {withPasskey && withCode && (
          <div className="divider" role="separator">
            <span>o</span>
          </div>
        )}
        {withCode && (
          <form
            className="form"
            onSubmit={(e) => {
              e.preventDefault();
              if (code.length === 6) sendCode(code);
            }}
          >
            <div className="field">
              <label htmlFor={`${ids}-code`}>Código de tu app de autenticación</label>
              <input
                id={`${ids}-code`}
                ref={codeRef}
                inputMode="numeric"
                autoComplete="one-time-code"
                value={code}
                disabled={sending}
                aria-describedby={`${ids}-hint`}
                onChange={(e) => {
                  const next = appCodeInput(e.target.value);
                  setCode(next);
                  if (next.length === 6 && !sendingRef.current) sendCode(next);
                }}
              />
              <p className="field__hint" id={`${ids}-hint`}>
                Los 6 dígitos que muestra ahora mismo.
              </p>
            </div>
            {codeError && <Alert tone="danger">{codeError}</Alert>}
            <button
              type="submit"
              className={`button ${withPasskey ? 'button--outline' : 'button--primary'}`}
              disabled={sending || code.length !== 6}
            >
              {sending && <LoaderCircle className="spin" size={16} aria-hidden="true" />}
              Confirmar código
            </button>
          </form>
        )}
        {!withCode && !withPasskey && (
          <Alert tone="warning" title="Necesitas la verificación en dos pasos">
            Para hacer cambios sensibles primero actívala en Mi cuenta.
          </Alert>
        )}
        <div className="dialog__actions">
          <button type="button" className="button button--outline" disabled={sending} onClick={() => complete(false)}>
            Cancelar
          </button>
        </div>
      </div>
    </Dialog>
  );
}

/** Shows the identity confirmation wherever a sensitive request was refused; the frame mounts one. */
export function StepUpHost() {
  const request = useStore(stepUpStore);
  useEffect(() => registerStepUpHost(), []);
  if (!request) return null;
  return <StepUpDialog complete={(confirmed) => request.complete(confirmed)} />;
}
