import { useQuery } from '@tanstack/react-query';
import { connectionStore } from '../lib/api.ts';
import { healthQuery } from '../lib/client.ts';
import { useStore } from '../lib/store.ts';

type Tone = 'checking' | 'down' | 'ok';

export function connectionState(connected: boolean, health: { status?: string } | undefined): [string, Tone] {
  if (!health && connected) return ['Comprobando conexión…', 'checking'];
  if (!connected) return ['Sin conexión con el servidor', 'down'];
  if (health?.status === 'error') return ['Servidor con problemas', 'down'];
  return ['Conectado', 'ok'];
}

/** Connection state in words beside its dot, from the connection flag and the health probe. */
export function ConnectionStatus({ compact = false }: { compact?: boolean }) {
  const connected = useStore(connectionStore);
  const { data } = useQuery(healthQuery);
  const [text, tone] = connectionState(connected, data);
  return (
    <p className={`connection connection--${tone}`} role="status" title={compact ? text : undefined}>
      <span className="connection__dot" aria-hidden="true" />
      <span className={compact ? 'visually-hidden' : undefined}>{text}</span>
    </p>
  );
}
