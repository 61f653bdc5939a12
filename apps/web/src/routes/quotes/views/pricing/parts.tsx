import type { FormEvent, ReactNode } from 'react';
import { SaveButton } from '../../../../components/SaveButton.tsx';
import type { ScopeKey } from '../../../../lib/scope.tsx';
import type { PricingConfig } from '../../pricing-api.ts';

/** What every tab gets from the page: the lists, who may change them, and where failures go. */
export interface TabProps {
  scopeKey: ScopeKey;
  config: PricingConfig;
  admin: boolean;
  online: boolean;
  /** Shows a failed write above the tabs; `null` clears it after a success. */
  report: (error: unknown | null) => void;
}

/** "Agregar {thing}" turning into "Editar {thing}" with "Cancelar" and "Guardar cambios" while a row is loaded. */
export function ListForm({
  thing,
  editing,
  pending,
  disabled,
  onSubmit,
  onCancel,
  children,
}: {
  thing: string;
  editing: boolean;
  pending: boolean;
  disabled: boolean;
  onSubmit: () => void;
  onCancel: () => void;
  children: ReactNode;
}) {
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!disabled) onSubmit();
  };
  return (
    <form className="card stack pricing-form" onSubmit={submit} noValidate aria-label={`${editing ? 'Editar' : 'Agregar'} ${thing}`}>
      <h3>{`${editing ? 'Editar' : 'Agregar'} ${thing}`}</h3>
      <fieldset className="quote-add-line" disabled={disabled}>
        {children}
      </fieldset>
      <div className="actions">
        {editing && (
          <button type="button" className="button button--outline" onClick={onCancel}>
            Cancelar
          </button>
        )}
        <SaveButton pending={pending} disabled={disabled}>
          {editing ? 'Guardar cambios' : 'Agregar'}
        </SaveButton>
      </div>
    </form>
  );
}

/** A row's "Editar", "Desactivar"/"Activar" and "Quitar", each naming the row for screen readers. */
export function RowActions({
  name,
  active,
  disabled,
  onEdit,
  onToggle,
  onRemove,
}: {
  name: string;
  active: boolean;
  disabled: boolean;
  onEdit: () => void;
  onToggle: () => void;
  onRemove: () => void;
}) {
  return (
    <div className="actions quote-lines__actions">
      <button type="button" className="button button--small button--outline" aria-label={`Editar ${name}`} disabled={disabled} onClick={onEdit}>
        Editar
      </button>
      <button type="button" className="button button--small button--outline" aria-label={`${active ? 'Desactivar' : 'Activar'} ${name}`} disabled={disabled} onClick={onToggle}>
        {active ? 'Desactivar' : 'Activar'}
      </button>
      <button type="button" className="button button--small button--outline" aria-label={`Quitar ${name}`} disabled={disabled} onClick={onRemove}>
        Quitar
      </button>
    </div>
  );
}

export function Field({ id, label, hint, children }: { id: string; label: string; hint?: string; children: ReactNode }) {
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
    </div>
  );
}

export const blankToNull = (text: string) => (text.trim() === '' ? null : text.trim());
export const blankTo = (text: string, fallback: string) => (text.trim() === '' ? fallback : text.trim());
