import { useId, useState } from 'react';
import { Alert } from '../../../components/elements.tsx';
import { ApiError } from '../../../lib/errors.ts';
import { formatDateTime } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useDecide } from '../api.ts';
import { STATUS_PAST, approvalErrorText, type ApprovalDetail, type ApprovalStatus } from '../model.ts';
import { useOnline } from './parts.tsx';

/** Why the panel can no longer decide: it outlives the reload that follows, which hides the panel itself. */
export type Outcome = { kind: 'stale' } | { kind: 'decided'; status: ApprovalStatus; by?: string | null; at?: string | null };

interface NotPending {
  status?: ApprovalStatus;
  decidedBy?: { displayName?: string } | null;
  decidedAt?: string | null;
}

/** "Esta solicitud ya fue aprobada por Ana el …": what the server says happened meanwhile. */
export function alreadyDecidedText(status: ApprovalStatus, by?: string | null, at?: string | null): string {
  return `Esta solicitud ya fue ${STATUS_PAST[status]}${by ? ` por ${by}` : ''}${at ? ` el ${formatDateTime(at)}` : ''}`;
}

export function DecisionPanel({
  detail,
  onReload,
  onAnnounce,
  onOutcome,
}: {
  detail: ApprovalDetail;
  onReload: () => void;
  onAnnounce: (text: string) => void;
  onOutcome: (outcome: Outcome) => void;
}) {
  const { me, key } = useScope();
  const ids = useId();
  const online = useOnline();
  const decide = useDecide(key, detail.id, detail.companyId);
  const [comment, setComment] = useState('');
  const [changed, setChanged] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [sending, setSending] = useState<'approve' | 'reject' | null>(null);

  const disabled = !online || changed || decide.isPending;
  const run = (decision: 'approve' | 'reject') => {
    setFailure(null);
    setSending(decision);
    decide.mutate(
      { decision, detail, comment },
      {
        onSuccess: (next) => {
          setComment('');
          onAnnounce(`Solicitud ${STATUS_PAST[next.status]}.`);
        },
        onError: (error) => {
          if (error instanceof ApiError && error.status === 409) {
            if (error.code === 'VERSION_CONFLICT') return setChanged(true);
            if (error.code === 'APPROVAL_STALE') {
              onOutcome({ kind: 'stale' });
              return onReload();
            }
            if (error.code === 'APPROVAL_NOT_PENDING') {
              const current = (error.body as { current?: NotPending }).current;
              onOutcome({ kind: 'decided', status: current?.status ?? 'approved', by: current?.decidedBy?.displayName, at: current?.decidedAt });
              return onReload();
            }
          }
          setFailure(approvalErrorText(error));
        },
        onSettled: () => setSending(null),
      },
    );
  };

  return (
    <section className="card appr-panel stack" aria-labelledby={`${ids}-h`}>
      <h2 id={`${ids}-h`}>Decisión</h2>
      {detail.requestedBy.id === me.user.id && detail.can.approve && (
        <Alert tone="info">Estás aprobando una solicitud preparada por ti; quedará marcada como autoaprobación.</Alert>
      )}
      {!detail.subjectState.isCurrent && (
        <Alert tone="warning" title="El contenido cambió">
          La propuesta ya no coincide con lo solicitado. Solo puedes rechazarla; al intentar aprobarla quedará sin validez.
        </Alert>
      )}
      {changed && (
        <div className="alert alert--warning" role="alert">
          <div className="alert__body">
            <p className="alert__title">La solicitud cambió mientras la revisabas</p>
            <p className="alert__text">Se agregó o retiró evidencia. Revisa de nuevo antes de decidir.</p>
          </div>
          <button
            type="button"
            className="button button--outline button--small"
            onClick={() => {
              setChanged(false);
              onReload();
            }}
          >
            Recargar y revisar
          </button>
        </div>
      )}
      {failure && <Alert tone="danger">{failure}</Alert>}
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-comment`}>
          Comentario (obligatorio para rechazar)
        </label>
        <textarea id={`${ids}-comment`} maxLength={2000} value={comment} onChange={(e) => setComment(e.target.value)} />
      </div>
      {!online && <p className="text-danger small">Sin conexión: no se puede registrar la decisión.</p>}
      <div className="actions">
        {detail.can.reject && (
          <button type="button" className="button button--outline" disabled={disabled || comment.trim().length < 3} onClick={() => run('reject')}>
            Rechazar
          </button>
        )}
        {detail.can.approve && (
          <button type="button" className="button button--primary" disabled={disabled} aria-busy={sending === 'approve' || undefined} onClick={() => run('approve')}>
            {sending === 'approve' ? 'Registrando…' : 'Aprobar esta versión'}
          </button>
        )}
      </div>
    </section>
  );
}

export function OutcomeNotice({ outcome }: { outcome: Outcome }) {
  return (
    <section className="card appr-panel" aria-labelledby="appr-outcome">
      <h2 id="appr-outcome">Decisión</h2>
      {outcome.kind === 'stale' ? (
        <Alert tone="warning" title="La aprobación ya no tiene validez">
          El contenido cambió después de la solicitud. Se requiere una nueva solicitud.
        </Alert>
      ) : (
        <Alert tone="info" title={alreadyDecidedText(outcome.status, outcome.by, outcome.at)} />
      )}
    </section>
  );
}
