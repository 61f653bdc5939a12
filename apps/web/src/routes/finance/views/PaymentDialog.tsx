import { useRef, useState, type FormEvent } from 'react';
import { Alert } from '../../../components/elements.tsx';
import { DateField } from '../../../components/DateTimeFields.tsx';
import { Dialog } from '../../../components/Dialog.tsx';
import { ApiError, errorMessage, isNetworkError } from '../../../lib/errors.ts';
import { todayInZone } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { DocumentPickerDialog } from '../../documents/views/DocumentPickerDialog.tsx';
import { useObligationWrites } from '../api.ts';
import { availableBalance, balanceAfter, formatMoney, METHOD, toCents, type ObligationDetail, type Payment } from '../model.ts';
import { useOnline } from './parts.tsx';

const METHODS = (['transfer', 'cash', 'card', 'check', 'other'] as const).map((m) => [m, METHOD[m]] as const);
const BAD_AMOUNT = 'Monto inválido (usa punto decimal, máximo 2 decimales).';

interface Fields {
  receipt: { id: string; title: string } | null;
  amount: string;
  paidOn: string;
  method: string;
  reference: string;
  notes: string;
}

/** Records one payment. The idempotency key lives as long as the same data: a retry never duplicates. */
export function PaymentDialog({ o, onClose, onDone }: { o: ObligationDetail; onClose: (reload: boolean) => void; onDone: (p: Payment) => void }) {
  const { key } = useScope();
  const online = useOnline();
  const { record } = useObligationWrites(key, o);
  const [fields, setFields] = useState<Fields>({ receipt: null, amount: '', paidOn: todayInZone(), method: 'transfer', reference: '', notes: '' });
  const [error, setError] = useState<string | null>(null);
  const [uncertain, setUncertain] = useState(false);
  const [picking, setPicking] = useState(false);
  const idempotencyKey = useRef(crypto.randomUUID());
  // After a definitive refusal, the first change takes a new key.
  const refused = useRef(false);
  const lastBody = useRef<Record<string, unknown> | null>(null);
  const inFlight = useRef(false);
  const available = availableBalance(o);
  const preview = toCents(fields.amount) !== null ? balanceAfter(available, fields.amount) : null;

  const change = (patch: Partial<Fields>) => {
    if (refused.current) {
      idempotencyKey.current = crypto.randomUUID();
      refused.current = false;
    }
    setFields((f) => ({ ...f, ...patch }));
  };

  const send = async (body: Record<string, unknown>) => {
    if (inFlight.current) return;
    inFlight.current = true;
    lastBody.current = body;
    setError(null);
    try {
      const { payment } = await record.mutateAsync(body);
      setUncertain(false);
      onDone(payment);
    } catch (e) {
      if (isNetworkError(e) || (e instanceof ApiError && e.status >= 500)) setUncertain(true);
      else {
        refused.current = true;
        setUncertain(false);
        setError(errorMessage(e));
      }
    } finally {
      inFlight.current = false;
    }
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (uncertain || inFlight.current) return;
    if (toCents(fields.amount) === null) {
      setError(BAD_AMOUNT);
      return;
    }
    const blank = (v: string) => (v.trim() ? v.trim() : null);
    void send({
      idempotencyKey: idempotencyKey.current,
      amount: fields.amount.trim(),
      currency: o.currency,
      paidOn: fields.paidOn,
      method: fields.method,
      reference: blank(fields.reference),
      notes: blank(fields.notes),
      receiptDocumentId: fields.receipt?.id ?? null,
    });
  };

  const locked = uncertain || record.isPending;
  return (
    <Dialog open onOpenChange={() => onClose(false)} title={`Registrar pago · ${o.folio}`} description={`Saldo pendiente: ${formatMoney(o.balance, o.currency)}`} preventClose={locked}>
      <form className="stack" onSubmit={submit} noValidate>
        <div className="field">
          <label htmlFor="pago-monto">Monto</label>
          <input id="pago-monto" inputMode="decimal" value={fields.amount} disabled={locked} onChange={(e) => change({ amount: e.target.value })} aria-describedby="pago-moneda" />
          <p className="field__hint" id="pago-moneda">{`${o.currency} (fija)`}</p>
        </div>
        <div className="field">
          <label htmlFor="pago-fecha">Fecha del pago</label>
          <DateField id="pago-fecha" value={fields.paidOn} onChange={(v) => change({ paidOn: v })} disabled={locked} />
        </div>
        <div className="field">
          <label htmlFor="pago-metodo">Método</label>
          <select id="pago-metodo" value={fields.method} disabled={locked} onChange={(e) => change({ method: e.target.value })}>
            {METHODS.map(([value, text]) => (
              <option key={value} value={value}>
                {text}
              </option>
            ))}
          </select>
        </div>
        <div className="field">
          <label htmlFor="pago-referencia">Referencia</label>
          <input id="pago-referencia" maxLength={120} placeholder="SPEI-…" value={fields.reference} disabled={locked} onChange={(e) => change({ reference: e.target.value })} />
        </div>
        <div className="field">
          <span id="pago-comprobante">Comprobante</span>
          <div className="finance-actions" aria-labelledby="pago-comprobante" role="group">
            <span>{fields.receipt?.title ?? 'Sin comprobante'}</span>
            <button type="button" className="button button--outline button--small" disabled={locked} onClick={() => setPicking(true)}>
              {fields.receipt ? 'Cambiar' : 'Elegir del expediente o subir'}
            </button>
            {fields.receipt && (
              <button type="button" className="button button--ghost button--small" disabled={locked} onClick={() => change({ receipt: null })}>
                Quitar
              </button>
            )}
          </div>
        </div>
        <div className="field">
          <label htmlFor="pago-notas">Notas</label>
          <textarea id="pago-notas" maxLength={1000} rows={2} value={fields.notes} disabled={locked} onChange={(e) => change({ notes: e.target.value })} />
        </div>
        {o.kind === 'payable' && o.pendingAmount !== '0.00' && (
          <p className="small">{`Hay ${formatMoney(o.pendingAmount, o.currency)} pendientes de autorización que ya reservan saldo.`}</p>
        )}
        {preview !== null && <p className="small" role="status">{`Saldo después del pago: ${formatMoney(preview, o.currency)} (vista previa)`}</p>}
        <p className="small muted">
          Un comprobante no equivale a conciliación bancaria.
          {o.kind === 'payable' && ' Si no tienes facultad de autorizar, el pago queda pendiente de autorización de Dirección y no reduce el saldo.'}
        </p>
        {uncertain && (
          <Alert tone="warning">No sabemos si el pago quedó registrado (sin respuesta del servidor). Reintenta: con la misma llave no se duplica.</Alert>
        )}
        {error && <Alert tone="danger">{error}</Alert>}
        <div className="dialog__actions">
          {uncertain ? (
            <>
              <button type="button" className="button button--outline" onClick={() => onClose(true)}>
                Cerrar y revisar
              </button>
              <button type="button" className="button button--primary" disabled={record.isPending} onClick={() => lastBody.current && void send(lastBody.current)}>
                Reintentar
              </button>
            </>
          ) : (
            <>
              <button type="button" className="button button--outline" disabled={locked} onClick={() => onClose(false)}>
                Cancelar
              </button>
              <button type="submit" className="button button--primary" disabled={locked || !online}>
                Registrar pago
              </button>
            </>
          )}
        </div>
      </form>
      {picking && (
        <DocumentPickerDialog
          companyIds={[o.company.id]}
          allowUpload
          title="Comprobante del pago"
          submitLabel="Usar como comprobante"
          onClose={() => setPicking(false)}
          onPick={(picked) => {
            setPicking(false);
            change({ receipt: { id: picked.documentId, title: picked.title || 'Comprobante' } });
          }}
        />
      )}
    </Dialog>
  );
}
