import { useQuery } from '@tanstack/react-query';
import { Link, useNavigate, useParams } from '@tanstack/react-router';
import { useState, type ReactNode } from 'react';
import { Alert, EmptyState, Skeleton } from '../../../components/elements.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { ApiError, showsError } from '../../../lib/errors.ts';
import { formatDateTime } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { approvalQuery } from '../api.ts';
import { SUBJECT_LABEL, invalidatedText, type ApprovalDetail } from '../model.ts';
import '../approvals.css';
import { DecisionPanel, OutcomeNotice, type Outcome } from './DecisionPanel.tsx';
import { AddEvidenceDialog, EvidenceList, WithdrawDialog } from './Evidence.tsx';
import { useCreators } from './InboxPage.tsx';
import { NewRequestDialog } from './NewRequestDialog.tsx';
import { CompanyChip, HashChip, StatusBadge } from './parts.tsx';
import { Proposal } from './Proposal.tsx';

export function DetailPage() {
  const { approvalId } = useParams({ strict: false }) as { approvalId: string };
  // Each request starts afresh: nothing typed for one is carried to another.
  return <DetailLoader key={approvalId} id={approvalId} />;
}

function DetailLoader({ id }: { id: string }) {
  const { scope, key, can } = useScope();
  const query = useQuery({ ...approvalQuery(key, id), enabled: can('approvals', 'read') });
  const back = (
    <Link to="/c/$scope/aprobaciones" params={{ scope: scope.slug }} className="small">
      ← Aprobaciones
    </Link>
  );
  if (!can('approvals', 'read')) return <EmptyState title="No tienes acceso a Aprobaciones en este ámbito" />;
  if (query.isPending)
    return (
      <div className="stack" aria-busy="true">
        <Skeleton label="Cargando solicitud" height="2rem" />
        <Skeleton />
      </div>
    );
  if (query.error instanceof ApiError && (query.error.status === 404 || query.error.status === 403))
    return (
      <div className="stack">
        {back}
        <EmptyState title="No encontramos esta solicitud" text="Puede que no exista o que no tengas acceso a ella." />
      </div>
    );
  if (showsError(query) || !query.data) return <QueryError error={query.error} onRetry={() => void query.refetch()} />;
  return <Detail detail={query.data} back={back} onReload={() => void query.refetch()} />;
}

function Detail({ detail, back, onReload }: { detail: ApprovalDetail; back: ReactNode; onReload: () => void }) {
  const { me, scope } = useScope();
  const navigate = useNavigate();
  const creators = useCreators();
  const [dialog, setDialog] = useState<'evidence' | 'withdraw' | 'again' | null>(null);
  const [announcement, setAnnouncement] = useState('');
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const company = me.companies.find((c) => c.id === detail.companyId);
  const decider = detail.decidedBy?.displayName ?? 'Dirección';
  const mine = detail.requestedBy.id === me.user.id;

  return (
    <div className="appr-detail stack">
      {back}
      <header className="appr-head">
        <div className="stack" style={{ gap: '0.35rem' }}>
          <h1 className="page-header__title">
            {detail.title} <StatusBadge status={detail.status} />
          </h1>
          <p className="muted">
            {SUBJECT_LABEL[detail.subjectType]} · Solicitada por {detail.requestedBy.displayName} · {formatDateTime(detail.requestedAt)}
          </p>
          <CompanyChip company={company} />
        </div>
        <div className="actions">
          {detail.can.addEvidence && (
            <button type="button" className="button button--outline" onClick={() => setDialog('evidence')}>
              Agregar evidencia
            </button>
          )}
          {detail.can.withdraw && (
            <button type="button" className="button button--outline" onClick={() => setDialog('withdraw')}>
              Retirar solicitud
            </button>
          )}
        </div>
      </header>
      <p>
        <strong>Decide: {detail.approverRole.name}</strong>
        {detail.policy ? ` (política «${detail.policy.name}»)` : ' (regla por omisión)'}
        {detail.assignedTo && ` · Asignada a ${detail.assignedTo.displayName}`}
      </p>
      <p className="visually-hidden" role="status" aria-live="polite">
        {announcement}
      </p>
      {detail.status === 'rejected' && (
        <Alert tone="danger" title={`Rechazada por ${decider}${detail.decidedAt ? ` · ${formatDateTime(detail.decidedAt)}` : ''}`}>
          {detail.decisionComment && <p>“{detail.decisionComment}”</p>}
          {mine && creators.length > 0 && detail.subjectType !== 'social_post' && (
            <button type="button" className="button button--outline button--small" onClick={() => setDialog('again')}>
              Crear nueva solicitud a partir de esta
            </button>
          )}
        </Alert>
      )}
      {detail.status === 'approved' && (
        <Alert tone="success" title={`Aprobada por ${decider}`}>
          {detail.decidedAt && `${formatDateTime(detail.decidedAt)}. `}
          {detail.selfApproved && 'Autoaprobación (la preparó quien decidió). '}
          {detail.decisionComment && `“${detail.decisionComment}”`}
        </Alert>
      )}
      {detail.status === 'invalidated' && <Alert tone="warning" title="Sin validez">{`Esta aprobación ya no autoriza nada: ${invalidatedText(detail.invalidatedReason)}.`}</Alert>}
      {detail.status === 'withdrawn' && <Alert tone="info" title="Retirada">{detail.withdrawnReason || 'La solicitud se retiró antes de decidirse.'}</Alert>}
      {outcome ? (
        <OutcomeNotice outcome={outcome} />
      ) : (
        detail.status === 'pending' &&
        (detail.can.approve || detail.can.reject) && <DecisionPanel detail={detail} onReload={onReload} onAnnounce={setAnnouncement} onOutcome={setOutcome} />
      )}
      <section className="card stack" aria-labelledby="appr-proposal">
        <h2 id="appr-proposal">Propuesta</h2>
        <p className="appr-summary">{detail.summary}</p>
        <Proposal detail={detail} />
        <p className="appr-row__meta">
          <span>Versión {detail.subjectVersion}</span>
          <HashChip hash={detail.subjectHash} />
        </p>
        {detail.links.map((l) => (
          <a
            key={l.path}
            href={`/c/${scope.slug}/${l.path.replace(/^\/+/, '')}`}
            onClick={(e) => {
              e.preventDefault();
              void navigate({ href: `/c/${scope.slug}/${l.path.replace(/^\/+/, '')}` });
            }}
          >
            {l.label}
          </a>
        ))}
      </section>
      <EvidenceList detail={detail} />
      {dialog === 'evidence' && <AddEvidenceDialog detail={detail} onClose={() => setDialog(null)} />}
      {dialog === 'withdraw' && <WithdrawDialog detail={detail} onClose={() => setDialog(null)} />}
      {dialog === 'again' && <NewRequestDialog companies={creators} from={detail} onClose={() => setDialog(null)} />}
    </div>
  );
}
