import { useId } from 'react';
import { Badge, EmptyState } from '../../../../components/elements.tsx';
import { formatAmount, trimZeros } from '../../../../lib/decimal-text.ts';
import type { QuoteCity, QuoteCityInput } from '../../pricing-api.ts';
import { Field } from '../../../../components/Field.tsx';
import { ListForm, ListRowActions, ListTable, blankTo, blankToNull, useListEditor, type TabProps } from './parts.tsx';

const EMPTY = { name: '', state: '', travelCost: '', perDiem: '', defaultDays: '1' };
type Form = typeof EMPTY;

const toInput = (f: Form): QuoteCityInput => ({
  name: f.name.trim(),
  state: blankToNull(f.state),
  travelCost: blankTo(f.travelCost, '0'),
  perDiem: blankTo(f.perDiem, '0'),
  defaultDays: Number(f.defaultDays.trim() || '1'),
});
const formOf = (c: QuoteCity): Form => ({ name: c.name, state: c.state ?? '', travelCost: trimZeros(c.travelCost), perDiem: trimZeros(c.perDiem), defaultDays: String(c.defaultDays) });
const fromCity = (c: QuoteCity): QuoteCityInput => ({ name: c.name, state: c.state, travelCost: c.travelCost, perDiem: c.perDiem, defaultDays: c.defaultDays });

export function Cities({ scopeKey, config, admin, online, report }: TabProps) {
  const ids = useId();
  const editor = useListEditor({ scopeKey, report }, 'cities', EMPTY, { toInput, fromRow: fromCity, formOf });
  const { form, set, editing } = editor;
  return (
    <>
      {admin && (
        <ListForm thing="ciudad" editing={editing !== null} pending={editor.write.isPending} disabled={!online} onSubmit={editor.submit} onCancel={editor.reset}>
          <Field id={`${ids}-name`} label="Ciudad">
            <input id={`${ids}-name`} className="input" required maxLength={120} value={form.name} onChange={(e) => set({ name: e.target.value })} />
          </Field>
          <Field id={`${ids}-state`} label="Estado">
            <input id={`${ids}-state`} className="input" maxLength={120} value={form.state} onChange={(e) => set({ state: e.target.value })} />
          </Field>
          <Field id={`${ids}-travel`} label="Traslado redondo por persona">
            <input id={`${ids}-travel`} className="input" inputMode="decimal" value={form.travelCost} onChange={(e) => set({ travelCost: e.target.value })} />
          </Field>
          <Field id={`${ids}-diem`} label="Viáticos por persona por día">
            <input id={`${ids}-diem`} className="input" inputMode="decimal" value={form.perDiem} onChange={(e) => set({ perDiem: e.target.value })} />
          </Field>
          <Field id={`${ids}-days`} label="Días por omisión">
            <input id={`${ids}-days`} className="input" type="number" min={1} max={60} value={form.defaultDays} onChange={(e) => set({ defaultDays: e.target.value })} />
          </Field>
        </ListForm>
      )}
      {config.cities.length === 0 ? (
        <EmptyState title="Sin ciudades" text="Agrega las ciudades a las que viajan los eventos." />
      ) : (
        <ListTable caption="Ciudades" columns={['Ciudad', 'Traslado / persona', 'Viáticos / persona-día', 'Días', 'Estado']} admin={admin}>
          {config.cities.map((c) => (
            <tr key={c.id}>
              <td>
                {c.state ? `${c.name}, ${c.state}` : c.name} {config.settings.baseCityId === c.id && <Badge tone="info">Base</Badge>}
              </td>
              <td>{formatAmount(c.travelCost, c.currency)}</td>
              <td>{formatAmount(c.perDiem, c.currency)}</td>
              <td>{c.defaultDays}</td>
              <td>{c.isActive ? 'Activa' : 'Inactiva'}</td>
              {admin && (
                <td>
                  <ListRowActions row={c} editor={editor} online={online} />
                </td>
              )}
            </tr>
          ))}
        </ListTable>
      )}
    </>
  );
}
