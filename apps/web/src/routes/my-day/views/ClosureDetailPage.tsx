import { useQuery } from '@tanstack/react-query';
import { Link, useParams } from '@tanstack/react-router';
import { useId, useState, type FormEvent } from 'react';
import { Alert, Badge, PageHeader, Skeleton, type Tone } from '../../../components/elements.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useStore } from '../../../lib/store.ts';
import { closureQuery, downloadClosure, useClosureCommand } from '../api.ts';
import { CLOSURE_STATUS, OFFLINE_WRITE, reopenedText, type Closure } from '../closures.ts';
import { businessDate, shortDateTime } from '../model.ts';
import '../my-day.css';
import { Snapshot } from './Snapshot.tsx';

const MOVED = 'Este cierre cambió mientras lo veías; se muestra el estado actual.';

export function ClosureDetailPage() {
  const { closureId } = useParams({ strict: false }) as { closureId: string };
  const { key, scope } = useScope();
  const query = useQuery({ ...closureQuery(key, closureId), staleTime: 0 });
  const companyName = scope.kind === 'company' ? scope.company.name : null;
  if (query.isPending) return <Skeleton label="Cargando el cierre" height="8rem" />;
  if (!query.data)
    return (
      <div className="stack">
        <PageHeader title="Cierre del día" />
        <Alert tone="danger">{errorMessage(query.error, companyName)}</Alert>
      </div>
    );
  return <Detail key={query.data.id} closure={query.data} reload={() => void query.refetch()} />;
}

function Detail({ closure, reload }: { closure: Closure; reload: () => void }) {
  const { me, scope } = useScope();
  const connected = useStore(connectionStore);
  const ids = useId();
  const command = useClosureCommand();
  const company = me.companies.find((c) => c.id === closure.companyId);
  const holds = (p: string) => !!company?.permissions.includes(p as never);
  const canApprove = holds('my_day:approve');
  const canReopen = closure.status === 'submitted' && (canApprove || (holds('my_day:update') && closure.submittedBy === me.user.id));
  const [comment, setComment] = useState('');
  const [reopening, setReopening] = useState(false);
  const [reason, setReason] = useState('');
  const [notice, setNotice] = useState<{ tone: Tone; text: string } | null>(null);
  const [label, tone] = CLOSURE_STATUS[closure.status];

  const run = async (kind: 'review' | 'reopen', success: string) => {
    setNotice(null);
    try {
      await command.mutateAsync({ closure, command: kind, version: closure.version, comment, reason });
      setNotice({ tone: 'success', text: success });
      setReopening(false);
      setReason('');
    } catch (err) {
      if (err instanceof ApiError && (err.code === 'VERSION_CONFLICT' || err.code === 'INVALID_TRANSITION')) {
        setNotice({ tone: 'warning', text: MOVED });
        reload();
      } else setNotice({ tone: 'danger', text: errorMessage(err, company?.name) });
    }
  };
  const onDownload = async () => {
    setNotice(null);
    try {
      await downloadClosure(closure);
    } catch (err) {
      setNotice({ tone: 'danger', text: errorMessage(err, company?.name) });
    }
  };
  const onReview = (e: FormEvent) => {
    e.preventDefault();
    void run('review', 'Cierre marcado como revisado.');
  };
  const onReopen = (e: FormEvent) => {
    e.preventDefault();
    if (reason.trim()) void run('reopen', 'Cierre reabierto como borrador.');
  };
  const offline = !connected && <p className="small text-danger">{OFFLINE_WRITE}</p>;
  const reviewing = canApprove && closure.status === 'submitted';

  return (
    <div className="closure-page stack">
      <PageHeader
        title={`Cierre del ${businessDate(closure.date)}`}
        description={
          <span className="closure-meta">
            {company && (
              <span className="company-chip">
                <span className="company-chip__dot" style={{ background: company.uiColor }} aria-hidden="true" />
                {company.name}
              </span>
            )}{' '}
            <Badge tone={tone}>{label}</Badge>
            {closure.submittedAt && ` Enviado ${shortDateTime(closure.submittedAt)}${closure.submittedByName ? ` por ${closure.submittedByName}` : ''}`}
            {closure.reviewedAt && ` Revisado ${shortDateTime(closure.reviewedAt)}${closure.reviewedByName ? ` por ${closure.reviewedByName}` : ''}`}
          </span>
        }
        actions={
          <>
            {closure.status === 'draft' && (
              <Link to={`/c/${scope.slug}/mi-dia/cierre` as never} search={{ fecha: closure.date, ...(company ? { empresa: company.slug } : {}) } as never} className="button button--outline">
                Editar borrador
              </Link>
            )}
            {holds('my_day:export') && (
              <button type="button" className="button button--outline" onClick={() => void onDownload()}>
                Descargar .md
              </button>
            )}
          </>
        }
      />
      {notice && <Alert tone={notice.tone}>{notice.text}</Alert>}
      <Snapshot closure={closure} />
      <section className="stack" aria-labelledby={`${ids}-notes`}>
        <h2 id={`${ids}-notes`} className="closure-block__title">
          Notas para Dirección
        </h2>
        <p className="closure-text">{closure.notes ?? 'Sin notas.'}</p>
        <h2 className="closure-block__title">Siguientes pasos</h2>
        <p className="closure-text">{closure.nextSteps ?? 'Sin siguientes pasos.'}</p>
        {closure.reviewComment && (
          <>
            <h2 className="closure-block__title">Comentario de revisión</h2>
            <p className="closure-text">{closure.reviewComment}</p>
          </>
        )}
        {closure.reopenedCount > 0 && <p className="muted">{reopenedText(closure.reopenedCount)}</p>}
      </section>
      {(reviewing || canReopen) && (
        <section className="card stack" aria-labelledby={`${ids}-actions`}>
          <h2 id={`${ids}-actions`}>{reviewing ? 'Revisión' : 'Reabrir'}</h2>
          {reviewing && (
            <form className="stack" onSubmit={onReview}>
              <div className="field">
                <label htmlFor={`${ids}-comment`}>Comentario de revisión</label>
                <textarea id={`${ids}-comment`} rows={3} maxLength={2000} value={comment} onChange={(e) => setComment(e.target.value)} />
              </div>
              <div className="actions">
                <button type="submit" className="button button--primary" disabled={!connected || command.isPending}>
                  Marcar revisado
                </button>
              </div>
            </form>
          )}
          {canReopen &&
            (reopening ? (
              <form className="stack" onSubmit={onReopen}>
                <div className="field">
                  <label htmlFor={`${ids}-reason`}>Motivo para reabrir *</label>
                  <textarea id={`${ids}-reason`} rows={2} maxLength={500} required value={reason} onChange={(e) => setReason(e.target.value)} />
                </div>
                <div className="actions">
                  <button type="submit" className="button button--primary" disabled={!connected || command.isPending || !reason.trim()}>
                    Reabrir
                  </button>
                  <button type="button" className="button button--outline" onClick={() => setReopening(false)}>
                    Cancelar
                  </button>
                </div>
              </form>
            ) : (
              <div className="actions">
                <button type="button" className="button button--outline" disabled={!connected || command.isPending} onClick={() => setReopening(true)}>
                  Reabrir
                </button>
              </div>
            ))}
          {offline}
        </section>
      )}
    </div>
  );
}
