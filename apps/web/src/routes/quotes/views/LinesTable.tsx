import { ArrowDown, ArrowUp, X } from 'lucide-react';
import { createContext, memo, useContext } from 'react';
import { formatAmount, formatRate, trimZeros } from '../../../lib/decimal-text.ts';
import { CATALOG_UNITS, type CatalogUnit, type ItemRowState, type TaxRate } from '../model.ts';

export type RowPatch = Partial<Omit<ItemRowState, 'key' | 'id'>>;

interface RowProps {
  row: ItemRowState;
  index: number;
  count: number;
  rates: readonly TaxRate[];
  disabled: boolean;
  showCost: boolean;
  editCost: boolean;
  issues: ReadonlyMap<string, string>;
  onChange: (key: string, patch: RowPatch) => void;
  onMove: (index: number, delta: -1 | 1) => void;
  onRemove: (key: string) => void;
}

/** The tax choices of a line: none, its own rate even when inactive, and the active transferred rates. */
function rateOptions(rates: readonly TaxRate[], current: string | null): TaxRate[] {
  return rates.filter((r) => r.id === current || (r.isActive && r.kind === 'transferred'));
}

// Amounts change together on every answer; only their cells read them, so the rows' fields stay put.
const Amounts = createContext<readonly (string | null)[]>([]);

function AmountCell({ index }: { index: number }) {
  const amount = useContext(Amounts)[index] ?? null;
  return (
    <td className="numeric" aria-label={`Importe del concepto ${index + 1}`} data-testid={`importe-${index + 1}`}>
      {formatAmount(amount)}
    </td>
  );
}

const Row = memo(function Row({ row, index, count, rates, disabled, showCost, editCost, issues, onChange, onMove, onRemove }: RowProps) {
  const n = index + 1;
  const issue = (field: string) => issues.get(`items.${index}.${field}`);
  const cell = (field: keyof ItemRowState & string, label: string, extra: { inputMode?: 'decimal' } = {}) => {
    const message = issue(field);
    return (
      <td>
        <input
          className="input input--small"
          aria-label={`${label} del concepto ${n}`}
          aria-invalid={message ? true : undefined}
          value={row[field] as string}
          disabled={disabled}
          onChange={(e) => onChange(row.key, { [field]: e.target.value })}
          {...extra}
        />
        {message && <span className="field-error">{message}</span>}
      </td>
    );
  };
  return (
    <tr data-row={row.key}>
      <td>{n}</td>
      {cell('description', 'Concepto')}
      <td>
        <select
          className="select input--small"
          aria-label={`Unidad del concepto ${n}`}
          value={row.unit}
          disabled={disabled}
          onChange={(e) => onChange(row.key, { unit: e.target.value as CatalogUnit })}
        >
          {CATALOG_UNITS.map((u) => (
            <option key={u} value={u}>
              {u}
            </option>
          ))}
        </select>
      </td>
      {cell('quantity', 'Cant.', { inputMode: 'decimal' })}
      {cell('unitPrice', 'Precio u.', { inputMode: 'decimal' })}
      {cell('discountPct', '% Desc.', { inputMode: 'decimal' })}
      <td>
        <select
          className="select input--small"
          aria-label={`Impuesto del concepto ${n}`}
          value={row.taxRateId ?? ''}
          disabled={disabled}
          onChange={(e) => onChange(row.key, { taxRateId: e.target.value || null })}
        >
          <option value="">Sin impuesto</option>
          {rateOptions(rates, row.taxRateId).map((r) => (
            <option key={r.id} value={r.id}>
              {`${r.name} (${formatRate(r.rate)})`}
            </option>
          ))}
        </select>
        {issue('taxRateId') && <span className="field-error">{issue('taxRateId')}</span>}
      </td>
      <AmountCell index={index} />
      {showCost &&
        (editCost ? (
          <td>
            <input
              className="input input--small"
              aria-label={`Costo u. (privado) del concepto ${n}`}
              inputMode="decimal"
              value={row.unitCost}
              disabled={disabled}
              onChange={(e) => onChange(row.key, { unitCost: e.target.value, costTouched: true })}
            />
          </td>
        ) : (
          <td className="numeric" aria-label={`Costo u. (privado) del concepto ${n}`}>
            {row.unitCost ? trimZeros(row.unitCost) : '—'}
          </td>
        ))}
      <td className="quote-lines__actions">
        <button type="button" className="icon-button" aria-label={`Subir el concepto ${n}`} disabled={disabled || index === 0} onClick={() => onMove(index, -1)}>
          <ArrowUp size={16} aria-hidden="true" />
        </button>
        <button type="button" className="icon-button" aria-label={`Bajar el concepto ${n}`} disabled={disabled || index === count - 1} onClick={() => onMove(index, 1)}>
          <ArrowDown size={16} aria-hidden="true" />
        </button>
        <button type="button" className="icon-button" aria-label={`Quitar el concepto ${n}`} disabled={disabled} onClick={() => onRemove(row.key)}>
          <X size={16} aria-hidden="true" />
        </button>
      </td>
    </tr>
  );
});

export function LinesTable({
  rows,
  amounts,
  ...rest
}: Omit<RowProps, 'row' | 'index' | 'count'> & { rows: readonly ItemRowState[]; amounts: readonly (string | null)[] }) {
  if (rows.length === 0) return <p className="empty-state__text">Agrega conceptos del catálogo o un concepto libre.</p>;
  return (
    <div className="table-wrap">
      <table className="table quote-lines">
        <caption>Conceptos de la cotización</caption>
        <thead>
          <tr>
            <th scope="col">#</th>
            <th scope="col">Concepto</th>
            <th scope="col">Unidad</th>
            <th scope="col">Cant.</th>
            <th scope="col">Precio u.</th>
            <th scope="col">% Desc.</th>
            <th scope="col">Impuesto</th>
            <th scope="col" className="numeric">
              Importe
            </th>
            {rest.showCost && <th scope="col">Costo u. (privado)</th>}
            <th scope="col">
              <span className="visually-hidden">Acciones</span>
            </th>
          </tr>
        </thead>
        <tbody>
          <Amounts.Provider value={amounts}>
            {rows.map((row, i) => (
              <Row key={row.key} row={row} index={i} count={rows.length} {...rest} />
            ))}
          </Amounts.Provider>
        </tbody>
      </table>
    </div>
  );
}
