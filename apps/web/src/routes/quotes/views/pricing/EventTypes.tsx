import { useQuery } from '@tanstack/react-query';
import { useId } from 'react';
import { Badge, EmptyState } from '../../../../components/elements.tsx';
import { formatQuantity, trimZeros } from '../../../../lib/decimal-text.ts';
import { activeConceptsQuery, type QuotePackage, type QuotePackageInput } from '../../pricing-api.ts';
import { Field } from '../../../../components/Field.tsx';
import { ListForm, ListRowActions, blankTo, blankToNull, type TabProps, useListEditor } from './parts.tsx';

interface Line {
  catalogItemId: string;
  name: string;
  quantity: string;
  perAttendees: string;
}
const EMPTY = { name: '', description: '', lines: [] as Line[] };
type Form = typeof EMPTY;

const toInput = (f: Form): QuotePackageInput => ({
  name: f.name.trim(),
  description: blankToNull(f.description),
  items: f.lines.map((l) => ({ catalogItemId: l.catalogItemId, quantity: blankTo(l.quantity, '1'), perAttendees: l.perAttendees.trim() ? Number(l.perAttendees.trim()) : null })),
});
const fromPackage = (p: QuotePackage): QuotePackageInput => ({
  name: p.name,
  description: p.description,
  items: p.items.map((i) => ({ catalogItemId: i.catalogItemId, quantity: i.quantity, perAttendees: i.perAttendees })),
});
const formOf = (p: QuotePackage): Form => ({
  name: p.name,
  description: p.description ?? '',
  lines: p.items.map((i) => ({ catalogItemId: i.catalogItemId, name: i.catalogItemName, quantity: trimZeros(i.quantity), perAttendees: i.perAttendees?.toString() ?? '' })),
});

export function EventTypes({ scopeKey, config, admin, online, report }: TabProps) {
  const ids = useId();
  const editor = useListEditor({ scopeKey, report }, 'packages', EMPTY, { toInput, fromRow: fromPackage, formOf });
  const { form, set, editing } = editor;
  const setLine = (index: number, patch: Partial<Line>) => set({ lines: form.lines.map((l, i) => (i === index ? { ...l, ...patch } : l)) });

  return (
    <>
      {admin && (
        <ListForm thing="tipo de evento" editing={editing !== null} pending={editor.write.isPending} disabled={!online} onSubmit={editor.submit} onCancel={editor.reset}>
          <Field id={`${ids}-name`} label="Nombre">
            <input id={`${ids}-name`} className="input" maxLength={120} placeholder="Boda" value={form.name} onChange={(e) => set({ name: e.target.value })} />
          </Field>
          <Field id={`${ids}-description`} label="Descripción">
            <input id={`${ids}-description`} className="input" maxLength={2000} value={form.description} onChange={(e) => set({ description: e.target.value })} />
          </Field>
          <ConceptPicker
            scopeKey={scopeKey}
            taken={form.lines.map((l) => l.catalogItemId)}
            onPick={(id, name) => set({ lines: [...form.lines, { catalogItemId: id, name, quantity: '1', perAttendees: '' }] })}
          />
          {form.lines.length > 0 && (
            <ul className="plain-list stack" aria-label="Conceptos del tipo de evento">
              {form.lines.map((l, i) => (
                <li key={l.catalogItemId} className="actions">
                  <span>{l.name}</span>
                  <label className="visually-hidden" htmlFor={`${ids}-q${i}`}>{`Cantidad de ${l.name}`}</label>
                  <input id={`${ids}-q${i}`} className="input input--small" inputMode="decimal" value={l.quantity} onChange={(e) => setLine(i, { quantity: e.target.value })} />
                  <span>por cada</span>
                  <label className="visually-hidden" htmlFor={`${ids}-p${i}`}>{`Asistentes por bloque de ${l.name}`}</label>
                  <input id={`${ids}-p${i}`} className="input input--small" type="number" min={1} value={l.perAttendees} onChange={(e) => setLine(i, { perAttendees: e.target.value })} />
                  <span>asistentes</span>
                  <button type="button" className="button button--small button--outline" aria-label={`Quitar ${l.name}`} onClick={() => set({ lines: form.lines.filter((_, j) => j !== i) })}>
                    Quitar
                  </button>
                </li>
              ))}
            </ul>
          )}
        </ListForm>
      )}
      {config.packages.length === 0 ? (
        <EmptyState title="Sin tipos de evento" text="Un tipo de evento agrupa los conceptos del catálogo que el cotizador incluye solo." />
      ) : (
        <ul className="plain-list pricing-cards" aria-label="Tipos de evento">
          {config.packages.map((p) => (
            <li key={p.id} className="card stack">
              <h3>
                {p.name} {!p.isActive && <Badge>Inactivo</Badge>}
              </h3>
              {p.description && <p className="muted">{p.description}</p>}
              <ul>
                {p.items.map((i) => {
                  const text = `${i.catalogItemName}: ${i.perAttendees ? `${formatQuantity(i.quantity)} por cada ${i.perAttendees} asistentes` : `${formatQuantity(i.quantity)} ${i.unit}`}`;
                  return <li key={i.catalogItemId}>{i.isActive ? text : <s>{text}</s>}</li>;
                })}
              </ul>
              {admin && (
                <ListRowActions row={p} editor={editor} online={online} />
              )}
            </li>
          ))}
        </ul>
      )}
    </>
  );
}

/** "Agregar concepto": the active concepts not yet in the event type, searched on the server. */
function ConceptPicker({ scopeKey, taken, onPick }: { scopeKey: TabProps['scopeKey']; taken: readonly string[]; onPick: (id: string, name: string) => void }) {
  const ids = useId();
  const concepts = useQuery(activeConceptsQuery(scopeKey));
  const options = (concepts.data?.items ?? []).filter((c) => !taken.includes(c.id));
  return (
    <Field id={ids} label="Agregar concepto">
      <select
        id={ids}
        className="select"
        value=""
        onChange={(e) => {
          const chosen = options.find((c) => c.id === e.target.value);
          if (chosen) onPick(chosen.id, chosen.name);
        }}
      >
        <option value="">Elige un concepto…</option>
        {options.map((c) => (
          <option key={c.id} value={c.id}>
            {c.sku ? `${c.sku} · ${c.name}` : c.name}
          </option>
        ))}
      </select>
    </Field>
  );
}
