import { useQueryClient } from '@tanstack/react-query';
import { Link, useRouter, type ErrorComponentProps } from '@tanstack/react-router';
import { useEffect } from 'react';
import { ApiError, errorMessage, isNetworkError } from '../../lib/errors.ts';
import { useScope } from '../../lib/scope.tsx';
import { Alert } from '../elements.tsx';

export function NotFoundView({ inScope }: { inScope?: string }) {
  return (
    <section className="state-view">
      <h1>No encontramos esta página</h1>
      {inScope ? (
        <p>
          Revisa la dirección o vuelve a <Link to={`/c/${inScope}/mi-dia`}>Mi día</Link>.
        </p>
      ) : (
        <p>
          <Link to="/">Volver al inicio</Link>
        </p>
      )}
    </section>
  );
}

export function ForbiddenView() {
  const { scope, label } = useScope();
  const where = scope.kind === 'company' ? `No tienes permiso para esta sección en ${label}.` : 'No tienes permiso para esta sección.';
  return (
    <section className="state-view">
      <h1>Sin permiso</h1>
      <Alert tone="warning">{`${where} Si lo necesitas, pídelo a la Dirección.`}</Alert>
    </section>
  );
}

/** A guard's own message when the view does not exist in this scope. */
export function UnavailableView({ title, text }: { title: string; text?: string }) {
  return (
    <section className="state-view">
      <Alert tone="info" title={title}>
        {text}
      </Alert>
    </section>
  );
}

export function isServerUnavailable(error: unknown): boolean {
  return isNetworkError(error) || (error instanceof ApiError && error.status >= 500);
}

/** The error view of every path; an unreachable server is retried every 5 s by itself. */
export function RouteErrorView({ error, reset }: ErrorComponentProps) {
  const router = useRouter();
  const queryClient = useQueryClient();
  const unavailable = isServerUnavailable(error);

  async function retry() {
    await queryClient.resetQueries({ predicate: (q) => q.state.status === 'error' });
    reset();
    await router.invalidate();
  }

  useEffect(() => {
    if (!unavailable) return;
    const timer = setInterval(() => void retry(), 5000);
    return () => clearInterval(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [unavailable]);

  return (
    <section className="state-view" role="alert">
      <h1>{unavailable ? 'No pudimos conectar con el servidor' : 'Algo salió mal'}</h1>
      <p>{unavailable ? 'Puede estar iniciando o sin conexión. Lo intentaremos de nuevo automáticamente.' : errorMessage(error)}</p>
      <button type="button" className="button button--outline" onClick={() => void retry()}>
        Reintentar
      </button>
    </section>
  );
}
