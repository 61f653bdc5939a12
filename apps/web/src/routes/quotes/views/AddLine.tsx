import { useQuery } from '@tanstack/react-query';
import { memo, useId } from 'react';
import { formatAmount, trimZeros } from '../../../lib/decimal-text.ts';
import { useScope } from '../../../lib/scope.tsx';
import { catalogOptionsQuery } from '../api.ts';
import { nextRowKey, type Currency, type ItemRowState, type TaxRate } from '../model.ts';

/** The company's default tax a new line starts with: its active transferred default, else none. */
export function defaultRateId(rates: readonly TaxRate[]): string | null {
  return rates.find((r) => r.isDefault && r.isActive && r.kind === 'transferred')?.id ?? null;
}

export const AddLine = memo(function AddLine({
  currency,
  rates,
  withCost,
  disabled,
  onAdd,
}: {
  currency: Currency;
  rates: readonly TaxRate[];
  withCost: boolean;
  disabled: boolean;
  onAdd: (row: ItemRowState) => void;
}) {
  const { key } = useScope();
  const id = useId();
  const catalog = useQuery(catalogOptionsQuery(key, currency));
  const concepts = (catalog.data?.items ?? []).filter((c) => c.isActive && c.currency === currency);
  const fallbackRate = defaultRateId(rates);

  const addConcept = (conceptId: string) => {
    const c = concepts.find((x) => x.id === conceptId);
    if (!c) return;
    onAdd({
      key: nextRowKey(),
      catalogItemId: c.id,
      description: c.name,
      unit: c.unit,
      quantity: '1',
      unitPrice: trimZeros(c.unitPrice),
      discountPct: '0',
      taxRateId: c.defaultTaxRateId ?? fallbackRate,
      unitCost: withCost && c.cost ? trimZeros(c.cost.unitCost) : '',
      costTouched: withCost && c.cost !== null,
    });
  };

  return (
    <div className="quote-add-line">
      <label className="field" htmlFor={id}>
        <span className="field__label">{`Concepto del catálogo (${currency})`}</span>
        <select
          id={id}
          className="select"
          value=""
          disabled={disabled}
          onChange={(e) => {
            addConcept(e.target.value);
            e.currentTarget.value = '';
          }}
        >
          <option value="">Elige un concepto…</option>
          {concepts.map((c) => (
            <option key={c.id} value={c.id}>
              {`${c.sku ? `${c.sku} · ` : ''}${c.name} — ${formatAmount(c.unitPrice)}`}
            </option>
          ))}
        </select>
      </label>
      <button
        type="button"
        className="button button--outline"
        disabled={disabled}
        onClick={() =>
          onAdd({
            key: nextRowKey(),
            catalogItemId: null,
            description: '',
            unit: 'servicio',
            quantity: '1',
            unitPrice: '0',
            discountPct: '0',
            taxRateId: fallbackRate,
            unitCost: '',
            costTouched: false,
          })
        }
      >
        Concepto libre
      </button>
    </div>
  );
});
