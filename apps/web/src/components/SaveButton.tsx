import { LoaderCircle } from 'lucide-react';
import type { ReactNode } from 'react';
import { connectionStore } from '../lib/api.ts';
import { useStore } from '../lib/store.ts';

/** Submit button of a form: never twice while pending, and honest about saving without a connection. */
export function SaveButton({
  pending,
  disabled = false,
  offlineCapable = false,
  children,
}: {
  pending: boolean;
  disabled?: boolean;
  offlineCapable?: boolean;
  children: ReactNode;
}) {
  const connected = useStore(connectionStore);
  const blocked = disabled || pending || (!connected && !offlineCapable);
  return (
    <div className="save-button">
      <button type="submit" className="button button--primary" disabled={blocked} aria-busy={pending || undefined}>
        {pending && <LoaderCircle className="spin" size={16} aria-hidden="true" />}
        {children}
      </button>
      {!connected && (
        <p className={`save-button__note ${offlineCapable ? 'text-warning' : 'text-danger'}`}>
          {offlineCapable
            ? 'Sin conexión: se guardará en este equipo y se enviará al reconectar.'
            : 'Sin conexión: no se puede guardar.'}
        </p>
      )}
    </div>
  );
}
