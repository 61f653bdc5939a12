import type { ReactNode } from 'react';

/** One labelled field with its hint and the server's message for it. */
export function Field({ label, hint, error, children, id }: { label: string; hint?: string; error?: string; children: ReactNode; id: string }) {
  return (
    <div className="field">
      <label className="field__label" htmlFor={id}>
        {label}
      </label>
      {children}
      {hint && (
        <p className="field__hint" id={`${id}-hint`}>
          {hint}
        </p>
      )}
      {error && (
        <p className="text-danger small" id={`${id}-error`}>
          {error}
        </p>
      )}
    </div>
  );
}
