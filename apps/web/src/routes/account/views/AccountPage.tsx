import { useQuery } from '@tanstack/react-query';
import { errorMessage } from '../../../lib/errors.ts';
import { initials } from '../../../lib/session.ts';
import { useScope } from '../../../lib/scope.tsx';
import { Alert, Badge, PageHeader } from '../../../components/elements.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { ScopeSwatch } from '../../../components/frame/ScopeSwatch.tsx';
import { sessionsQuery, useRevokeSession } from '../api.ts';
import { SessionsTable } from './SessionsTable.tsx';
import { PasskeysSection } from './passkeys.tsx';
import { PasswordChangeForm } from './security.tsx';
import { TwoStepSection } from './two-step.tsx';

function Profile() {
  const { me } = useScope();
  const { user } = me;
  return (
    <section className="card" aria-labelledby="perfil">
      <div className="profile">
        <span className="avatar avatar--large" aria-hidden="true">
          {initials(user.displayName)}
        </span>
        <div>
          <h2 id="perfil" className="profile__name">
            {user.displayName}
          </h2>
          <p className="muted">{user.email}</p>
        </div>
      </div>
      <dl className="facts">
        <dt>Zona horaria</dt>
        <dd>Ciudad de México ({user.timezone})</dd>
        <dt>Verificación en dos pasos</dt>
        <dd>
          {user.mfaEnrolled ? (
            <Badge tone="success">Activa</Badge>
          ) : user.mfaRequired ? (
            <Badge tone="warning">Requerida y aún no configurada</Badge>
          ) : (
            'No configurada'
          )}
        </dd>
        <dt>Empresas</dt>
        <dd>
          <ul className="company-list">
            {me.companies.map((c) => (
              <li key={c.id}>
                <ScopeSwatch colors={c.uiColor ? [c.uiColor] : []} />
                {c.name}
              </li>
            ))}
          </ul>
        </dd>
      </dl>
    </section>
  );
}

function Sessions() {
  const { scope } = useScope();
  const sessions = useQuery(sessionsQuery(scope.slug));
  const revoke = useRevokeSession();
  const closingId = revoke.isPending ? (revoke.variables ?? null) : null;
  return (
    <section className="card" aria-labelledby="sesiones">
      <h2 id="sesiones">Sesiones activas</h2>
      <p className="muted">Si no reconoces un dispositivo, cierra su sesión: pierde el acceso de inmediato.</p>
      {revoke.isError && <Alert tone="danger">{errorMessage(revoke.error)}</Alert>}
      {sessions.isError ? (
        <QueryError error={sessions.error} onRetry={() => void sessions.refetch()} />
      ) : sessions.data ? (
        <SessionsTable
          sessions={sessions.data.items}
          caption="Mis sesiones activas"
          closingId={closingId}
          onClose={(id) => revoke.mutate(id)}
        />
      ) : (
        <p className="muted">Cargando…</p>
      )}
    </section>
  );
}

export function AccountPage() {
  return (
    <>
      <PageHeader title="Mi cuenta" description="Tus datos de acceso, tus llaves de acceso y los dispositivos con sesión abierta." />
      <div className="stack">
        <Profile />
        <TwoStepSection />
        <section className="card stack" aria-labelledby="contrasena">
          <h2 id="contrasena">Cambiar mi contraseña</h2>
          <p className="muted">
            Al cambiarla se cierran tus sesiones en otros equipos; esta sigue abierta. Tus llaves de acceso se conservan.
          </p>
          <PasswordChangeForm />
        </section>
        <PasskeysSection />
        <Sessions />
      </div>
    </>
  );
}
