import { useState } from 'react';
import { Alert } from '../../../components/elements.tsx';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useObligationWrites } from '../api.ts';
import type { ObligationDetail } from '../model.ts';
import { useOnline } from './parts.tsx';

const STEPS = [
  ['scheduled', 'Programado'],
  ['requested', 'Por autorizar'],
  ['authorized', 'Autorizado'],
] as const;

type Action = 'request-authorization' | 'authorize' | 'withdraw-authorization';

/** The director's authorisation of a payable: its steps, who decided and the actions each side has. */
export function ApprovalPanel({ o, may }: { o: ObligationDetail; may: (action: string) => boolean }) {
  const { key } = useScope();
  const online = useOnline();
  const { approval } = useObligationWrites(key, o);
  const [comment, setComment] = useState('');
  const [message, setMessage] = useState<{ tone: 'success' | 'danger'; text: string } | null>(null);
  const closed = o.status === 'cancelled' || o.status === 'paid';
  const assistant = !closed && may('update');
  const director = !closed && may('approve');
  const current = o.requiresApproval ? (o.approvalStatus ?? 'scheduled') : 'authorized';
  const at = STEPS.findIndex(([s]) => s === current);

  const act = (action: Action, notice: string) => {
    if (approval.isPending) return;
    setMessage(null);
    approval.mutate(
      { action, comment: comment.trim() || null, version: o.version },
      {
        onSuccess: () => {
          setComment('');
          setMessage({ tone: 'success', text: notice });
        },
        onError: (err) =>
          setMessage({
            tone: 'danger',
            text:
              err instanceof ApiError && err.code === 'MFA_RECENT_REQUIRED'
                ? 'Por seguridad, vuelve a verificar tu código de dos pasos y repite la autorización.'
                : errorMessage(err),
          }),
      },
    );
  };

  const buttons: [string, Action, string, boolean][] = [
    ['Pedir autorización', 'request-authorization', 'Se pidió la autorización a Dirección.', assistant && current === 'scheduled'],
    ['Dar autorización', 'authorize', 'Pago autorizado.', director && current !== 'authorized'],
    ['Retirar solicitud', 'withdraw-authorization', 'Se retiró la solicitud.', assistant && !director && current === 'requested'],
    ['Revocar autorización', 'withdraw-authorization', 'Autorización revocada.', director && current === 'authorized'],
  ];
  const shown = o.requiresApproval ? buttons.filter(([, , , when]) => when) : [];

  return (
    <section className="finance-approval" aria-labelledby="autorizacion-titulo">
      <h3 id="autorizacion-titulo">Autorización del pago</h3>
      <ol className="finance-steps">
        {STEPS.map(([step, text], i) => (
          <li key={step} className={i <= at ? 'is-filled' : undefined} aria-current={i === at ? 'step' : undefined}>
            {text}
          </li>
        ))}
      </ol>
      {!o.requiresApproval ? (
        <p className="small">Dirección quitó el requisito de autorización para esta cuenta.</p>
      ) : current === 'authorized' ? (
        <p className="small">
          {`Autorizado por ${o.approvedByName ?? 'Dirección'}`}
          {o.approvalComment && ` — «${o.approvalComment}»`}
          . Los pagos que registre Asistencia quedan autorizados.
        </p>
      ) : (
        current === 'scheduled' && o.approvalComment && <p className="small">{o.approvalComment}</p>
      )}
      {o.requiresApproval && current === 'requested' && !may('approve') && <p className="small">Solo el Director General autoriza pagos.</p>}
      {shown.length > 0 && (
        <div className="stack">
          <div className="field">
            <label htmlFor="autorizacion-comentario">Comentario (opcional)</label>
            <textarea id="autorizacion-comentario" rows={2} maxLength={1000} value={comment} onChange={(e) => setComment(e.target.value)} />
          </div>
          <div className="finance-actions">
            {shown.map(([text, action, notice]) => (
              <button key={text} type="button" className="button button--outline" disabled={approval.isPending || !online} onClick={() => act(action, notice)}>
                {text}
              </button>
            ))}
          </div>
        </div>
      )}
      {message && (
        <div role="status">
          <Alert tone={message.tone}>{message.text}</Alert>
        </div>
      )}
    </section>
  );
}
