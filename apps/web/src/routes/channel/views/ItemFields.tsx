import type { ReactNode } from 'react';
import type { UseFormRegisterReturn } from 'react-hook-form';
import { useScope } from '../../../lib/scope.tsx';
import { PRIORITIES, PRIORITY_LABEL } from '../../work/model.ts';
import { LEVEL_LABEL, LEVELS, type MemberName } from '../items.ts';

// The pickers the channel's forms share; each takes its field's registration.

export function MemberOptions({ members, meId, meLabel }: { members: readonly MemberName[]; meId?: string; meLabel?: string }) {
  return (
    <>
      {members.map((m) => (
        <option key={m.userId} value={m.userId}>
          {meLabel && m.userId === meId ? meLabel : m.displayName}
        </option>
      ))}
    </>
  );
}

export function CompanyField({ id, field, hint }: { id: string; field: UseFormRegisterReturn; hint?: ReactNode }) {
  const { me } = useScope();
  return (
    <div className="field">
      <label className="field__label" htmlFor={id}>
        Empresa
      </label>
      <select id={id} {...field}>
        <option value="">General (Corporativo)</option>
        {me.companies.map((c) => (
          <option key={c.id} value={c.id}>
            {c.name}
          </option>
        ))}
      </select>
      {hint}
    </div>
  );
}

export function LevelField({ id, field }: { id: string; field: UseFormRegisterReturn }) {
  return (
    <div className="field">
      <label className="field__label" htmlFor={id}>
        Nivel
      </label>
      <select id={id} {...field}>
        {LEVELS.map((l) => (
          <option key={l} value={l}>
            {LEVEL_LABEL[l]}
          </option>
        ))}
      </select>
    </div>
  );
}

export function AssigneesField({ members, field }: { members: readonly MemberName[]; field: UseFormRegisterReturn }) {
  return (
    <fieldset className="field">
      <legend className="field__label">Responsables</legend>
      {members.map((m) => (
        <label key={m.userId} className="checkbox">
          <input type="checkbox" value={m.userId} {...field} />
          {m.displayName}
        </label>
      ))}
    </fieldset>
  );
}

/** The priority of a task made from a message or an item. */
export function PriorityField({ id, field }: { id: string; field: UseFormRegisterReturn }) {
  return (
    <div className="field">
      <label className="field__label" htmlFor={id}>
        Prioridad
      </label>
      <select id={id} {...field}>
        {PRIORITIES.map((p) => (
          <option key={p} value={p}>
            {PRIORITY_LABEL[p]}
          </option>
        ))}
      </select>
    </div>
  );
}
