import { useEffect, useRef, type ReactNode } from 'react';

/**
 * A question asked in place of the row of buttons that led to it: while it is open its two answers
 * are the only buttons of that row (the caller hides the row) and the safe answer has the focus.
 */
export function InlineConfirm({
  question,
  confirmLabel,
  cancelLabel = 'No eliminar',
  onConfirm,
  onCancel,
  disabled,
}: {
  question: ReactNode;
  confirmLabel: string;
  cancelLabel?: string;
  onConfirm: () => void;
  onCancel: () => void;
  /** The confirming answer only: backing out is always possible. */
  disabled?: boolean;
}) {
  const cancel = useRef<HTMLButtonElement>(null);
  useEffect(() => cancel.current?.focus(), []);
  return (
    <div className="confirm-inline" role="group" aria-label={typeof question === 'string' ? question : confirmLabel}>
      <p>{question}</p>
      <div className="actions">
        <button type="button" className="button button--small button--danger" disabled={disabled} onClick={onConfirm}>
          {confirmLabel}
        </button>
        <button ref={cancel} type="button" className="button button--small button--outline" onClick={onCancel}>
          {cancelLabel}
        </button>
      </div>
    </div>
  );
}
