import { X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useStore } from '../lib/store.ts';
import { dismissToast, toastStore, type Toast } from './toast.ts';

function ToastItem({ toast }: { toast: Toast }) {
  const [paused, setPaused] = useState({ hover: false, focus: false });
  const remaining = useRef(toast.duration);

  // Counts down only while neither hovered nor focused; the remaining time is kept across pauses.
  useEffect(() => {
    if (toast.duration === 0 || paused.hover || paused.focus) return;
    const started = Date.now();
    const timer = setTimeout(() => dismissToast(toast.id), remaining.current);
    return () => {
      clearTimeout(timer);
      remaining.current = Math.max(0, remaining.current - (Date.now() - started));
    };
  }, [toast.id, toast.duration, paused.hover, paused.focus]);

  return (
    <li
      className={`toast toast--${toast.tone}`}
      role={toast.tone === 'danger' ? 'alert' : 'status'}
      aria-live={toast.tone === 'danger' ? 'assertive' : 'polite'}
      onMouseEnter={() => setPaused((p) => ({ ...p, hover: true }))}
      onMouseLeave={() => setPaused((p) => ({ ...p, hover: false }))}
      onFocus={() => setPaused((p) => ({ ...p, focus: true }))}
      onBlur={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setPaused((p) => ({ ...p, focus: false }));
      }}
    >
      <div className="toast__body">
        <p className="toast__title">{toast.title}</p>
        {toast.description && <p className="toast__text">{toast.description}</p>}
      </div>
      {toast.action && (
        <button
          type="button"
          className="button button--small button--outline"
          onClick={() => {
            toast.action!.run();
            dismissToast(toast.id);
          }}
        >
          {toast.action.label}
        </button>
      )}
      <button type="button" className="button button--ghost button--icon" aria-label="Cerrar aviso" onClick={() => dismissToast(toast.id)}>
        <X size={16} aria-hidden="true" />
      </button>
    </li>
  );
}

export function ToastStack() {
  const toasts = useStore(toastStore);
  return (
    <section className="toast-stack" aria-label="Avisos">
      <ol>
        {toasts.map((t) => (
          <ToastItem key={t.id} toast={t} />
        ))}
      </ol>
    </section>
  );
}
