import { useState, type FormEvent, type ReactNode } from 'react';
import { SaveButton } from '../../../../components/SaveButton.tsx';
import type { ScopeKey } from '../../../../lib/scope.tsx';
import { usePricingList, type InputOf, type PricingConfig, type PricingList } from '../../pricing-api.ts';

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
function RowActions({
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

export const blankToNull = (text: string) => (text.trim() === '' ? null : text.trim());
export const blankTo = (text: string, fallback: string) => (text.trim() === '' ? fallback : text.trim());

interface Row {
  id: string;
  version: number;
  isActive: boolean;
}

/**
 * The form and row commands of one list: a row loaded with "Editar" is saved over its version, a
 * successful save clears the form, and toggling a row sends every field of it with the new state.
 */
export function useListEditor<L extends PricingList, F, R extends Row>(
  { scopeKey, report }: Pick<TabProps, 'scopeKey' | 'report'>,
  list: L,
  empty: F,
  convert: { toInput: (form: F) => InputOf<L>; fromRow: (row: R) => InputOf<L>; formOf: (row: R) => F },
) {
  const write = usePricingList(scopeKey, list);
  const [form, setForm] = useState<F>(empty);
  const [editing, setEditing] = useState<R | null>(null);
  const done = { onSuccess: () => report(null), onError: report };
  const reset = () => {
    setForm(empty);
    setEditing(null);
  };
  return {
    form,
    editing,
    write,
    set: (patch: Partial<F>) => setForm((f) => ({ ...f, ...patch })),
    reset,
    edit: (row: R) => {
      setEditing(row);
      setForm(convert.formOf(row));
    },
    submit: () =>
      write.mutate(
        editing
          ? { op: 'update', id: editing.id, body: { ...convert.toInput(form), version: editing.version, isActive: editing.isActive } }
          : { op: 'create', body: convert.toInput(form) },
        {
          onSuccess: () => {
            reset();
            report(null);
          },
          onError: report,
        },
      ),
    toggle: (row: R) => write.mutate({ op: 'update', id: row.id, body: { ...convert.fromRow(row), version: row.version, isActive: !row.isActive } }, done),
    remove: (row: R) => {
      if (editing?.id === row.id) reset();
      write.mutate({ op: 'delete', id: row.id, version: row.version }, done);
    },
  };
}

/** The row commands of a list item, wired to its editor. */
export function ListRowActions<R extends Row & { name: string }>({
  row,
  editor,
  online,
}: {
  row: R;
  editor: { write: { isPending: boolean }; edit: (row: R) => void; toggle: (row: R) => void; remove: (row: R) => void };
  online: boolean;
}) {
  return (
    <RowActions
      name={row.name}
      active={row.isActive}
      disabled={!online || editor.write.isPending}
      onEdit={() => editor.edit(row)}
      onToggle={() => editor.toggle(row)}
      onRemove={() => editor.remove(row)}
    />
  );
}

/** A list's table: its caption, column heads, and a hidden "Acciones" head for admins' row commands. */
export function ListTable({ caption, columns, admin, children }: { caption: string; columns: readonly string[]; admin: boolean; children: ReactNode }) {
  return (
    <div className="table-wrap">
      <table className="table">
        <caption>{caption}</caption>
        <thead>
          <tr>
            {columns.map((c) => (
              <th key={c} scope="col">
                {c}
              </th>
            ))}
            {admin && (
              <th scope="col">
                <span className="visually-hidden">Acciones</span>
              </th>
            )}
          </tr>
        </thead>
        <tbody>{children}</tbody>
      </table>
    </div>
  );
}
