import { formatAmount, formatPct } from '../../../lib/decimal-text.ts';
import type { TotalsView } from '../model.ts';

/** What the server computed; the screen never adds anything up itself. */
export function TotalsPanel({
  totals,
  currency,
  calculating,
  warning,
}: {
  totals: TotalsView | null;
  currency: string;
  calculating: boolean;
  warning: string | null;
}) {
  const costs = totals?.costs;
  return (
    <section className="quote-totals" aria-label="Totales">
      {warning && (
        <p className="alert alert--warning" role="alert">
          {warning}
        </p>
      )}
      <p className="visually-hidden" role="status">
        {calculating ? 'Calculando totales…' : totals ? `Total ${formatAmount(totals.total, currency)}` : ''}
      </p>
      {totals && (
        <dl className="quote-totals__list">
          <dt>Subtotal</dt>
          <dd data-testid="quote-subtotal">{formatAmount(totals.subtotal)}</dd>
          {totals.discountTotal !== '0.00' && (
            <>
              <dt>Descuento</dt>
              <dd data-testid="quote-discount">-{formatAmount(totals.discountTotal)}</dd>
            </>
          )}
          <dt>Impuestos</dt>
          <dd data-testid="quote-tax">{formatAmount(totals.taxTotal)}</dd>
          <dt className="quote-totals__total">Total</dt>
          <dd className="quote-totals__total" data-testid="quote-total">
            {formatAmount(totals.total, currency)}
          </dd>
        </dl>
      )}
      {costs && (
        <div className="quote-totals__margin">
          <p data-testid="quote-margin">
            Margen estimado: {formatAmount(costs.estimatedMargin)} ({formatPct(costs.estimatedMarginPct)}) · privado
          </p>
          {!costs.costsComplete && <p className="text-muted">Margen parcial: hay conceptos sin costo.</p>}
        </div>
      )}
    </section>
  );
}
