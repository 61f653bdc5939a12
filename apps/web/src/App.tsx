import { useEffect, useState } from 'react';
import { createApiClient, type HealthResponse } from '@tsl/contracts';

const api = createApiClient();

type Probe = { state: 'checking' } | { state: 'ok' | 'degraded'; body: HealthResponse } | { state: 'down' };

// Start screen until sign-in and the frame arrive: it shows that the server answers.
export function App() {
  const [probe, setProbe] = useState<Probe>({ state: 'checking' });

  useEffect(() => {
    let cancelled = false;
    api.GET('/health').then(
      ({ data, error }) => {
        if (cancelled) return;
        const body = (data ?? error) as HealthResponse | undefined;
        if (!body) setProbe({ state: 'down' });
        else setProbe({ state: body.status === 'ok' ? 'ok' : 'degraded', body });
      },
      () => !cancelled && setProbe({ state: 'down' }),
    );
    return () => {
      cancelled = true;
    };
  }, []);

  const status = {
    checking: 'Comprobando conexión…',
    ok: 'Conectado',
    degraded: 'Servidor con problemas',
    down: 'No pudimos conectar con el servidor',
  }[probe.state];

  return (
    <main className="start">
      <img className="start__logo" src="/icons/icon.svg" alt="" width={72} height={72} />
      <h1>Tesela</h1>
      <p className="start__lead">Centro de operaciones del grupo</p>
      <p className={`status status--${probe.state}`} role="status">
        <span className="status__dot" aria-hidden="true" />
        {status}
      </p>
    </main>
  );
}
