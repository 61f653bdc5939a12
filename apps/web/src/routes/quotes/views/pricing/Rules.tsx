import { useId } from 'react';
import { Badge, EmptyState } from '../../../../components/elements.tsx';
import { trimZeros } from '../../../../lib/decimal-text.ts';
import type { PriceRule, PriceRuleInput } from '../../pricing-api.ts';
import { APPLIES_TO_LABEL, RULE_KIND_LABEL, WEEKDAY_LABELS, lowersPrice, optionalInt, ruleWhen } from '../../pricing-model.ts';
import { Field } from '../../../../components/Field.tsx';
import { ListForm, ListRowActions, ListTable, type TabProps, useListEditor } from './parts.tsx';

const EMPTY = {
  name: '',
  kind: 'season' as PriceRule['kind'],
  appliesTo: 'all' as PriceRule['appliesTo'],
  factor: '1.1',
  startMd: '',
  endMd: '',
  weekdays: [] as number[],
  minAttendees: '',
  maxAttendees: '',
};
type Form = typeof EMPTY;

// Only the fields of the chosen kind travel; the others go as null.
const toInput = (f: Form): PriceRuleInput => ({
  name: f.name.trim(),
  kind: f.kind,
  appliesTo: f.appliesTo,
  factor: f.factor.trim(),
  startMd: f.kind === 'season' ? f.startMd.trim() || null : null,
  endMd: f.kind === 'season' ? f.endMd.trim() || null : null,
  weekdays: f.kind === 'weekday' ? [...f.weekdays].sort((a, b) => a - b) : null,
  minAttendees: f.kind === 'attendance' ? optionalInt(f.minAttendees) : null,
  maxAttendees: f.kind === 'attendance' ? optionalInt(f.maxAttendees) : null,
});
const fromRule = (r: PriceRule): PriceRuleInput => ({
  name: r.name,
  kind: r.kind,
  appliesTo: r.appliesTo,
  factor: r.factor,
  startMd: r.startMd,
  endMd: r.endMd,
  weekdays: r.weekdays,
  minAttendees: r.minAttendees,
  maxAttendees: r.maxAttendees,
});
const formOf = (r: PriceRule): Form => ({
  name: r.name,
  kind: r.kind,
  appliesTo: r.appliesTo,
  factor: trimZeros(r.factor),
  startMd: r.startMd ?? '',
  endMd: r.endMd ?? '',
  weekdays: r.weekdays ?? [],
  minAttendees: r.minAttendees?.toString() ?? '',
  maxAttendees: r.maxAttendees?.toString() ?? '',
});

export function Rules({ scopeKey, config, admin, online, report }: TabProps) {
  const ids = useId();
  const editor = useListEditor({ scopeKey, report }, 'rules', EMPTY, { toInput, fromRow: fromRule, formOf });
  const { form, set, editing } = editor;
  const toggleDay = (day: number) => set({ weekdays: form.weekdays.includes(day) ? form.weekdays.filter((d) => d !== day) : [...form.weekdays, day] });

  return (
    <>
      {admin && (
        <ListForm thing="regla" editing={editing !== null} pending={editor.write.isPending} disabled={!online} onSubmit={editor.submit} onCancel={editor.reset}>
          <Field id={`${ids}-name`} label="Nombre">
            <input id={`${ids}-name`} className="input" maxLength={120} placeholder="Temporada alta de diciembre" value={form.name} onChange={(e) => set({ name: e.target.value })} />
          </Field>
          <Field id={`${ids}-kind`} label="Tipo">
            <select id={`${ids}-kind`} className="select" value={form.kind} onChange={(e) => set({ kind: e.target.value as PriceRule['kind'] })}>
              {Object.entries(RULE_KIND_LABEL).map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </Field>
          <Field id={`${ids}-applies`} label="Aplica a">
            <select id={`${ids}-applies`} className="select" value={form.appliesTo} onChange={(e) => set({ appliesTo: e.target.value as PriceRule['appliesTo'] })}>
              {Object.entries(APPLIES_TO_LABEL).map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </Field>
          <Field id={`${ids}-factor`} label="Factor" hint="1.2 = +20 %. Menor a 1 baja el precio y requiere autorización de Dirección.">
            <input id={`${ids}-factor`} className="input" inputMode="decimal" aria-describedby={`${ids}-factor-hint`} value={form.factor} onChange={(e) => set({ factor: e.target.value })} />
          </Field>
          {form.kind === 'season' && (
            <>
              <Field id={`${ids}-start`} label="Desde (MM-DD)">
                <input id={`${ids}-start`} className="input" placeholder="12-01" maxLength={5} value={form.startMd} onChange={(e) => set({ startMd: e.target.value })} />
              </Field>
              <Field id={`${ids}-end`} label="Hasta (MM-DD)">
                <input id={`${ids}-end`} className="input" placeholder="01-06" maxLength={5} value={form.endMd} onChange={(e) => set({ endMd: e.target.value })} />
              </Field>
            </>
          )}
          {form.kind === 'weekday' && (
            <fieldset className="actions">
              <legend className="field__label">Días</legend>
              {WEEKDAY_LABELS.map((label, i) => (
                <label key={label} className="check">
                  <input type="checkbox" checked={form.weekdays.includes(i + 1)} onChange={() => toggleDay(i + 1)} /> {label}
                </label>
              ))}
            </fieldset>
          )}
          {form.kind === 'attendance' && (
            <>
              <Field id={`${ids}-min`} label="Desde (asistentes)">
                <input id={`${ids}-min`} className="input" type="number" min={0} value={form.minAttendees} onChange={(e) => set({ minAttendees: e.target.value })} />
              </Field>
              <Field id={`${ids}-max`} label="Hasta (asistentes)">
                <input id={`${ids}-max`} className="input" type="number" min={0} value={form.maxAttendees} onChange={(e) => set({ maxAttendees: e.target.value })} />
              </Field>
            </>
          )}
        </ListForm>
      )}
      {config.rules.length === 0 ? (
        <EmptyState title="Sin reglas" text="Sin reglas, el cotizador usa el precio de lista." />
      ) : (
        <ListTable caption="Reglas de precio" columns={['Regla', 'Cuándo', 'Aplica a', 'Factor', 'Estado']} admin={admin}>
          {config.rules.map((r) => (
            <tr key={r.id}>
              <td>
                {r.name}
                <div className="muted small">{RULE_KIND_LABEL[r.kind]}</div>
              </td>
              <td>{ruleWhen(r)}</td>
              <td>{APPLIES_TO_LABEL[r.appliesTo]}</td>
              <td>
                {`×${trimZeros(r.factor)}`} {lowersPrice(r.factor) && <Badge tone="warning">Dirección</Badge>}
              </td>
              <td>{r.isActive ? 'Activa' : 'Inactiva'}</td>
              {admin && (
                <td>
                  <ListRowActions row={r} editor={editor} online={online} />
                </td>
              )}
            </tr>
          ))}
        </ListTable>
      )}
    </>
  );
}
