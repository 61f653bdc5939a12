import { useState, type FormEvent } from 'react';
import { Alert, type Tone } from '../../../components/elements.tsx';
import { Dialog } from '../../../components/Dialog.tsx';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useObligationWrites, usePaymentCommand, type PaymentCommand } from '../api.ts';
import { formatDay, formatMoney, reasonOk, type ObligationDetail, type Payment } from '../model.ts';
import { useOnline } from './parts.tsx';

const SHORT = 'Escribe el motivo (mínimo 3 caracteres).';

const COMMANDS: Record<PaymentCommand, { title: string; field: string; max: number; min: number; submit: string; danger: boolean; notice: string }> = {
  void: { title: 'Anular pago', field: 'Motivo de la anulación', max: 500, min: 3, submit: 'Anular pago', danger: true, notice: 'Pago anulado; el saldo se recalculó.' },
  authorize: { title: 'Autorizar pago', field: 'Comentario (opcional)', max: 1000, min: 0, submit: 'Autorizar', danger: false, notice: 'Pago autorizado; el saldo se actualizó.' },
  reject: { title: 'Rechazar pago', field: 'Motivo del rechazo', max: 1000, min: 1, submit: 'Rechazar', danger: true, notice: 'Pago rechazado.' },
};

/** Void, authorise or reject one payment; the text travels as typed and the server checks it too. */
export function PaymentCommandDialog({
  payment,
  command,
  onClose,
  onDone,
}: {
  payment: Payment;
  command: PaymentCommand;
  onClose: () => void;
  onDone: (notice: string) => void;
}) {
  const { key } = useScope();
  const online = useOnline();
  const run = usePaymentCommand(key);
  const spec = COMMANDS[command];
  const [text, setText] = useState('');
  const [message, setMessage] = useState<{ tone: Tone; text: string } | null>(null);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (run.isPending) return;
    if (!reasonOk(text, spec.min)) {
      setMessage({ tone: 'danger', text: SHORT });
      return;
    }
    setMessage(null);
    run.mutate(
      { payment, command, text },
      {
        onSuccess: () => onDone(spec.notice),
        onError: (err) => {
          if (err instanceof ApiError && err.isConflict)
            setMessage({ tone: 'warning', text: 'El pago cambió (otra persona lo anuló o autorizó). Se recargó la información.' });
          else if (err instanceof ApiError && (err.code === 'PAYMENT_NOT_PENDING' || err.code === 'PAYMENT_ALREADY_VOIDED'))
            setMessage({ tone: 'warning', text: err.message });
          else setMessage({ tone: 'danger', text: errorMessage(err) });
        },
      },
    );
  };

  return (
    <Dialog
      open
      onOpenChange={onClose}
      title={spec.title}
      description={`${payment.obligationFolio} · ${formatMoney(payment.amount, payment.currency)} del ${formatDay(payment.paidOn)}`}
      preventClose={run.isPending}
    >
      <form className="stack" onSubmit={submit} noValidate>
        {command === 'void' && <p className="small">Un pago no se edita: se anula con motivo y, si hace falta, se registra uno nuevo.</p>}
        <div className="field">
          <label htmlFor="comando-texto">{spec.field}</label>
          <textarea id="comando-texto" rows={3} maxLength={spec.max} value={text} onChange={(e) => setText(e.target.value)} disabled={run.isPending} />
        </div>
        {message && <Alert tone={message.tone}>{message.text}</Alert>}
        <div className="dialog__actions">
          <button type="button" className="button button--outline" onClick={onClose} disabled={run.isPending}>
            Volver
          </button>
          <button type="submit" className={`button ${spec.danger ? 'button--danger' : 'button--primary'}`} disabled={run.isPending || !online}>
            {spec.submit}
          </button>
        </div>
      </form>
    </Dialog>
  );
}

/** The director cancels what is left of an obligation; its payments are kept. */
export function CancelObligationDialog({ o, onClose, onDone }: { o: ObligationDetail; onClose: () => void; onDone: (notice: string) => void }) {
  const { key } = useScope();
  const online = useOnline();
  const { cancel } = useObligationWrites(key, o);
  const [reason, setReason] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (cancel.isPending) return;
    if (!reasonOk(reason, 3)) {
      setMessage(SHORT);
      return;
    }
    cancel.mutate(
      { reason: reason.trim(), version: o.version },
      {
        onSuccess: () => onDone('Cuenta cancelada.'),
        onError: (err) =>
          setMessage(
            err instanceof ApiError && err.isConflict
              ? 'La cuenta cambió mientras la revisabas (por ejemplo, se registró un pago). Se recargó la información.'
              : errorMessage(err),
          ),
      },
    );
  };
  return (
    <Dialog
      open
      onOpenChange={onClose}
      title={`Cancelar ${o.folio}`}
      description="El saldo restante deja de contarse como pendiente. Los pagos ya registrados se conservan."
      preventClose={cancel.isPending}
    >
      <form className="stack" onSubmit={submit} noValidate>
        <div className="field">
          <label htmlFor="cancelar-motivo">Motivo</label>
          <textarea id="cancelar-motivo" rows={3} maxLength={500} value={reason} onChange={(e) => setReason(e.target.value)} disabled={cancel.isPending} />
        </div>
        {message && <Alert tone="warning">{message}</Alert>}
        <div className="dialog__actions">
          <button type="button" className="button button--outline" onClick={onClose} disabled={cancel.isPending}>
            Volver
          </button>
          <button type="submit" className="button button--danger" disabled={cancel.isPending || !online}>
            Cancelar cuenta
          </button>
        </div>
      </form>
    </Dialog>
  );
}
