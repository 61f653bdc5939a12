import { useQuery } from '@tanstack/react-query';
import { useId, useState } from 'react';
import { SaveButton } from '../../../../components/SaveButton.tsx';
import { formatRate } from '../../../../lib/decimal-text.ts';
import { taxRatesQuery } from '../../api.ts';
import { useSaveSettings } from '../../pricing-api.ts';
import { Field } from '../../../../components/Field.tsx';
import { blankTo, blankToNull, type TabProps } from './parts.tsx';

/** The company's conditions; the page remounts it whenever the stored version changes. */
export function Conditions({ scopeKey, config, admin, online, report }: TabProps) {
  const ids = useId();
  const stored = config.settings;
  const rates = useQuery(taxRatesQuery(scopeKey)).data?.items.filter((r) => r.isActive && r.kind === 'transferred') ?? [];
  const save = useSaveSettings(scopeKey);
  const [taxRateId, setTaxRateId] = useState(stored.taxRateId ?? '');
  const [advance, setAdvance] = useState(stored.version === null ? '' : stored.advancePct);
  const [baseCityId, setBaseCityId] = useState(stored.baseCityId ?? '');
  const [crew, setCrew] = useState(String(stored.crewSize));
  const [terms, setTerms] = useState(stored.paymentTerms ?? '');
  const editable = admin && online;

  const submit = () =>
    save.mutate(
      {
        taxRateId: taxRateId || null,
        advancePct: blankTo(advance, '0'),
        baseCityId: baseCityId || null,
        crewSize: Number(crew.trim() || '0'),
        paymentTerms: blankToNull(terms),
        ...(stored.version !== null ? { version: stored.version } : {}),
      },
      { onSuccess: () => report(null), onError: report },
    );

  return (
    <form
      className="card stack"
      aria-labelledby={`${ids}-title`}
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        if (editable) submit();
      }}
    >
      <h3 id={`${ids}-title`}>Condiciones de la empresa</h3>
      <p className="muted">IVA, anticipo y condiciones de pago que llevan todas las cotizaciones del cotizador.</p>
      <fieldset className="quote-header" disabled={!admin}>
        <Field id={`${ids}-tax`} label="IVA" hint="Vacío: el impuesto predeterminado de la empresa.">
          <select id={`${ids}-tax`} className="select" value={taxRateId} aria-describedby={`${ids}-tax-hint`} onChange={(e) => setTaxRateId(e.target.value)}>
            <option value="">Predeterminado</option>
            {rates.map((r) => (
              <option key={r.id} value={r.id}>{`${r.name} (${formatRate(r.rate)})`}</option>
            ))}
          </select>
        </Field>
        <Field id={`${ids}-advance`} label="Anticipo (%)">
          <input id={`${ids}-advance`} className="input" inputMode="decimal" value={advance} onChange={(e) => setAdvance(e.target.value)} />
        </Field>
        <Field id={`${ids}-city`} label="Ciudad base" hint="Sin traslado ni viáticos.">
          <select id={`${ids}-city`} className="select" value={baseCityId} aria-describedby={`${ids}-city-hint`} onChange={(e) => setBaseCityId(e.target.value)}>
            <option value="">Ninguna</option>
            {config.cities.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name}
              </option>
            ))}
          </select>
        </Field>
        <Field id={`${ids}-crew`} label="Personas de producción que viajan" hint="Se suman a las de cada artista.">
          <input
            id={`${ids}-crew`}
            className="input"
            type="number"
            min={0}
            max={200}
            value={crew}
            aria-describedby={`${ids}-crew-hint`}
            onChange={(e) => setCrew(e.target.value)}
          />
        </Field>
        <div className="field field--wide">
          <label className="field__label" htmlFor={`${ids}-terms`}>
            Condiciones de pago
          </label>
          <textarea id={`${ids}-terms`} className="input" rows={4} maxLength={4000} value={terms} onChange={(e) => setTerms(e.target.value)} />
        </div>
      </fieldset>
      {admin && <SaveButton pending={save.isPending}>Guardar condiciones</SaveButton>}
    </form>
  );
}
