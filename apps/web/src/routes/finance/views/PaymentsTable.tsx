import { Badge } from '../../../components/elements.tsx';
import type { PaymentCommand } from '../api.ts';
import { formatMoney, METHOD, paymentState, type Payment } from '../model.ts';
import { Day, useOnline } from './parts.tsx';

/** The payments of an obligation, or of the company with their account; voided rows greyed. */
export function PaymentsTable({
  payments,
  canApprove,
  canUpdate,
  onCommand,
  onReceipt,
  account,
}: {
  payments: readonly Payment[];
  canApprove: boolean;
  canUpdate: boolean;
  onCommand: (p: Payment, command: PaymentCommand) => void;
  /** Offers "Adjuntar comprobante" on payments without one. */
  onReceipt?: (p: Payment) => void;
  /** Adds the "Cuenta" column, with its link. */
  account?: (p: Payment) => React.ReactNode;
}) {
  const online = useOnline();
  return (
    <div className="table-wrap">
      <table className="table finance-payments">
        <thead>
          <tr>
            <th scope="col">Fecha</th>
            {account && <th scope="col">Cuenta</th>}
            <th scope="col" className="numeric">
              Monto
            </th>
            <th scope="col">Método</th>
            <th scope="col">Comprobante</th>
            <th scope="col">Estado</th>
            <th scope="col">
              <span className="visually-hidden">Acciones</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {payments.map((p) => {
            const [state, tone] = paymentState(p);
            const pending = !p.voided && p.authorizationStatus === 'pending';
            return (
              <tr key={p.id} className={p.voided ? 'finance-voided' : undefined}>
                <td>
                  <Day date={p.paidOn} />
                </td>
                {account && <td>{account(p)}</td>}
                <td className="numeric">{formatMoney(p.amount, p.currency)}</td>
                <td>
                  {METHOD[p.method]}
                  {p.reference && <div className="small muted">{p.reference}</div>}
                </td>
                <td>
                  {p.receipt ? (
                    <>
                      {p.receipt.title} <Badge tone="info">Comprobante cargado — no conciliado</Badge>
                    </>
                  ) : (
                    <Badge>Sin comprobante</Badge>
                  )}
                </td>
                <td>
                  <Badge tone={tone}>{state}</Badge>
                  {p.createdByName && <div className="small muted">{`Registró: ${p.createdByName}`}</div>}
                  {p.voidReason && <div className="small muted">{`Motivo: ${p.voidReason}`}</div>}
                  {p.authorizationStatus === 'rejected' && p.authorizationComment && (
                    <div className="small muted">{`Rechazo: ${p.authorizationComment}`}</div>
                  )}
                </td>
                <td className="finance-row-actions">
                  {pending && canApprove && (
                    <>
                      <button type="button" className="button button--outline button--small" disabled={!online} onClick={() => onCommand(p, 'authorize')}>
                        Autorizar
                      </button>
                      <button type="button" className="button button--outline button--small" disabled={!online} onClick={() => onCommand(p, 'reject')}>
                        Rechazar
                      </button>
                    </>
                  )}
                  {!p.voided && !p.receipt && canUpdate && onReceipt && (
                    <button type="button" className="button button--ghost button--small" disabled={!online} onClick={() => onReceipt(p)}>
                      Adjuntar comprobante
                    </button>
                  )}
                  {!p.voided && canUpdate && (
                    <button type="button" className="button button--ghost button--small" disabled={!online} onClick={() => onCommand(p, 'void')}>
                      Anular
                    </button>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
