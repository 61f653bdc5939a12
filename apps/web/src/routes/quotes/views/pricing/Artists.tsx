import { useQuery } from '@tanstack/react-query';
import { useId } from 'react';
import { EmptyState } from '../../../../components/elements.tsx';
import { formatAmount } from '../../../../lib/decimal-text.ts';
import { talentOptionsQuery } from '../../pricing-api.ts';
import { Field } from '../../../../components/Field.tsx';
import type { TabProps } from './parts.tsx';

/** Artist fees need the talent roster; until it exists there is no artist to give a fee. */
export function Artists({ scopeKey, admin }: TabProps) {
  const ids = useId();
  const talents = useQuery(talentOptionsQuery(scopeKey));
  const options = talents.data?.items ?? [];
  return (
    <>
      {admin && (
        <div className="card stack">
          <h3>Agregar tarifa de artista</h3>
          <Field
            id={ids}
            label="Artista del catálogo de talentos"
            hint={options.length === 0 ? 'El catálogo de talentos está vacío o apagado.' : undefined}
          >
            <select id={ids} className="select" disabled={options.length === 0} aria-describedby={options.length === 0 ? `${ids}-hint` : undefined}>
              {options.map((t) => (
                <option key={t.talentId} value={t.talentId}>{`${t.stageName} (${t.ownerCompanyName})${t.referenceFee ? ` · Tarifa de referencia: ${formatAmount(t.referenceFee, t.feeCurrency)}` : ''}`}</option>
              ))}
            </select>
          </Field>
        </div>
      )}
      <EmptyState title="Sin tarifas de artistas" text="Sin tarifa, un artista no se puede cotizar automáticamente." />
    </>
  );
}
