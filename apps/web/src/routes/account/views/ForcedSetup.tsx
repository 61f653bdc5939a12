import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useNavigate } from '@tanstack/react-router';
import { useState, type ReactNode } from 'react';
import { Alert } from '../../../components/elements.tsx';
import { toast } from '../../../components/toast.ts';
import { meQuery } from '../../../lib/client.ts';
import { signOut } from '../../../lib/sign-out.ts';
import { PasskeyOffer } from './passkeys.tsx';
import { PasswordChangeForm, usePasskeysAvailable } from './security.tsx';
import { TotpSetupForm } from './two-step.tsx';

function FullScreen({ title, children }: { title: string; children: ReactNode }) {
  const queryClient = useQueryClient();
  const navigate = useNavigate();
  return (
    <div className="auth-page">
      <main className="auth-card auth-card--wide">
        <img className="auth-card__icon" src="/icons/icon.svg" alt="" width={48} height={48} />
        <h1 className="auth-card__title">{title}</h1>
        {children}
      </main>
      <footer className="auth-page__foot">
        {/* Nothing of the person stays on the device: the same clean-up as the frame's sign-out. */}
        <button
          type="button"
          className="link-button"
          onClick={() => void signOut(queryClient, () => navigate({ to: '/login', search: { reason: 'logout' }, replace: true }))}
        >
          Cerrar sesión
        </button>
      </footer>
    </div>
  );
}

export function EnrolmentPage() {
  const me = useQuery(meQuery).data;
  const navigate = useNavigate();
  const passkeys = usePasskeysAvailable();
  const [offer, setOffer] = useState(false);
  const home = () => void navigate({ to: '/', replace: true });
  let body: ReactNode;
  if (offer) body = <PasskeyOffer onDone={home} />;
  else if (me?.user.mfaEnrolled)
    body = (
      <>
        <Alert tone="success">Ya está activa en tu cuenta</Alert>
        <button type="button" className="button button--primary" onClick={home}>
          Ir al inicio
        </button>
      </>
    );
  else
    body = (
      <TotpSetupForm
        onDone={() => {
          // A person who must also replace a temporary password is offered the passkey only after that.
          if (passkeys && !me?.session.passwordChangeRequired) setOffer(true);
          else home();
        }}
      />
    );
  return (
    <FullScreen title="Verificación en dos pasos">
      <p className="auth-card__subtitle">
        Tu cuenta tiene acceso a administración o autorizaciones: además de tu contraseña, pediremos un código de tu
        teléfono.
      </p>
      {body}
    </FullScreen>
  );
}

export function PasswordChangePage() {
  const navigate = useNavigate();
  const passkeys = usePasskeysAvailable();
  const [offer, setOffer] = useState(false);
  const home = () => void navigate({ to: '/', replace: true });
  return (
    <FullScreen title="Crea tu contraseña">
      {offer ? (
        <PasskeyOffer title="Contraseña actualizada" onDone={home} />
      ) : (
        <>
          <Alert tone="info">
            Entraste con una contraseña temporal que te entregó la Dirección. Cámbiala por una que solo tú conozcas para
            continuar.
          </Alert>
          <PasswordChangeForm
            temporary
            onDone={() => {
              if (passkeys) return setOffer(true);
              toast({ title: 'Contraseña actualizada', tone: 'success' });
              home();
            }}
          />
        </>
      )}
    </FullScreen>
  );
}
