import { useQueryClient } from '@tanstack/react-query';
import { useNavigate } from '@tanstack/react-router';
import { signOut } from '../../lib/sign-out.ts';

function ForcedStep({ title, text }: { title: string; text: string }) {
  const queryClient = useQueryClient();
  const navigate = useNavigate();
  return (
    <div className="auth-page">
      <main className="auth-card">
        <img className="auth-card__icon" src="/icons/icon.svg" alt="" width={48} height={48} />
        <h1 className="auth-card__title">{title}</h1>
        <p className="auth-card__subtitle">{text}</p>
        <button
          type="button"
          className="button button--outline"
          onClick={() => void signOut(queryClient, () => navigate({ to: '/login', search: { reason: 'logout' }, replace: true }))}
        >
          Cerrar sesión
        </button>
      </main>
    </div>
  );
}

export function EnrolmentPage() {
  return <ForcedStep title="Configura la verificación en dos pasos" text="Configura la verificación en dos pasos para continuar." />;
}

export function PasswordChangePage() {
  return <ForcedStep title="Cambia tu contraseña" text="Tu contraseña es temporal. Cámbiala para continuar." />;
}
