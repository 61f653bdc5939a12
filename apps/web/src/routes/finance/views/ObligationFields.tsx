import { DateField } from '../../../components/DateTimeFields.tsx';
import { ClientSelector, ProjectSelector } from '../../../components/LinkSelectors.tsx';
import type { MeCompany } from '../../../lib/session.ts';
import type { FormValues, Kind } from '../model.ts';

/** The fields of an obligation, shared by the new form and the edit dialog. */
export function ObligationFields({
  kind,
  company,
  values,
  onChange,
  errors,
  canApprove,
  currencyLocked = false,
  contactName,
  disabled = false,
}: {
  kind: Kind;
  company: MeCompany;
  values: FormValues;
  onChange: (patch: Partial<FormValues>) => void;
  errors: Record<string, string>;
  canApprove: boolean;
  currencyLocked?: boolean;
  contactName?: string;
  disabled?: boolean;
}) {
  const error = (name: string) =>
    errors[name] ? (
      <p className="field__error" id={`error-${name}`} role="alert">
        {errors[name]}
      </p>
    ) : null;
  return (
    <fieldset className="stack finance-fields" disabled={disabled}>
      <div>
        <ClientSelector
          company={company}
          label={kind === 'receivable' ? 'Cliente' : 'Proveedor'}
          emptyLabel="Elige una contraparte"
          value={values.contactId}
          currentName={contactName}
          onChange={(contactId) => onChange({ contactId })}
        />
        <p className="field__hint">{kind === 'payable' ? 'Del directorio del CRM; opcional si eliges un proveedor del catálogo.' : 'Del directorio de clientes de esta empresa.'}</p>
        {error('companyContactId')}
      </div>
      <ProjectSelector company={company} label="Proyecto (opcional)" value={values.projectId} onChange={(projectId) => onChange({ projectId })} />
      <div className="field">
        <label htmlFor="cuenta-concepto">Concepto</label>
        <input id="cuenta-concepto" maxLength={300} value={values.concept} onChange={(e) => onChange({ concept: e.target.value })} aria-invalid={!!errors.concept || undefined} />
        {error('concept')}
      </div>
      <div className="finance-row">
        <div className="field">
          <label htmlFor="cuenta-monto">Monto</label>
          <input id="cuenta-monto" inputMode="decimal" placeholder="0.00" value={values.amount} onChange={(e) => onChange({ amount: e.target.value })} aria-invalid={!!errors.amount || undefined} />
          {error('amount')}
        </div>
        <div className="field">
          <label htmlFor="cuenta-moneda">Moneda</label>
          <input
            id="cuenta-moneda"
            maxLength={3}
            value={values.currency}
            disabled={currencyLocked}
            onChange={(e) => onChange({ currency: e.target.value.toUpperCase() })}
            aria-invalid={!!errors.currency || undefined}
          />
          <p className="field__hint">{currencyLocked ? 'Fija: ya tiene pagos.' : 'ISO de 3 letras (MXN, USD…).'}</p>
          {error('currency')}
        </div>
        <div className="field">
          <label htmlFor="cuenta-vence">Vence</label>
          <DateField id="cuenta-vence" value={values.dueOn} onChange={(dueOn) => onChange({ dueOn })} />
          {error('dueOn')}
        </div>
      </div>
      <div className="field">
        <label htmlFor="cuenta-factura">Referencia de factura (emitida fuera del sistema)</label>
        <input id="cuenta-factura" maxLength={120} value={values.invoiceReference} onChange={(e) => onChange({ invoiceReference: e.target.value })} />
        <p className="field__hint">Texto libre; aquí no se emite ni valida CFDI.</p>
      </div>
      <div className="field">
        <label htmlFor="cuenta-notas">Notas</label>
        <textarea id="cuenta-notas" rows={3} maxLength={2000} value={values.notes} onChange={(e) => onChange({ notes: e.target.value })} />
      </div>
      {kind === 'payable' && (
        <div className="field">
          <label className="finance-check">
            <input type="checkbox" checked={values.requiresApproval} disabled={!canApprove} onChange={(e) => onChange({ requiresApproval: e.target.checked })} />
            Requiere autorización de Dirección
          </label>
          <p className="field__hint">
            {canApprove ? 'Si la quitas, los pagos de esta cuenta no pasarán por autorización.' : 'Solo quien autoriza pagos puede quitar este requisito.'}
          </p>
        </div>
      )}
    </fieldset>
  );
}
