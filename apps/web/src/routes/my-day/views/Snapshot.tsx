import { formatTime } from '../../../lib/format.ts';
import { blockNote, readableSnapshot, type Closure, type ClosureSnapshot } from '../closures.ts';
import { formatMoneyText } from '../model.ts';

type Progress = ClosureSnapshot['progress'];
type Decisions = ClosureSnapshot['pendingDecisions'];

function Block({ id, title, note, children }: { id: string; title: string; note: string | null; children?: React.ReactNode }) {
  return (
    <section className="closure-block" aria-labelledby={id}>
      <h3 id={id} className="closure-block__title">
        {title}
      </h3>
      {note && <p className="muted">{note}</p>}
      {children}
    </section>
  );
}

const owner = (name: string | null | undefined) => (name ? ` (${name})` : '');

function ProgressLines({ p }: { p: Progress }) {
  return (
    <ul className="entries">
      {p.status === 'ok' && (
        <li>
          Tareas terminadas: {p.completedTasks?.length ?? 0}; tareas creadas: {p.createdTasksCount ?? 0}.
        </li>
      )}
      {p.status === 'ok' &&
        p.completedTasks?.map((t) => (
          <li key={t.id}>
            Terminada: {t.title} ({t.assigneeName ? `${t.assigneeName}, ` : ''}
            {formatTime(t.completedAt)})
          </li>
        ))}
      {p.prioritiesDone?.map((x) => <li key={x.id}>Prioridad cumplida: {x.title + owner(x.ownerName)}</li>)}
      {p.prioritiesOpen?.map((x) => <li key={x.id}>Prioridad abierta: {x.title + owner(x.ownerName)}</li>)}
    </ul>
  );
}

function DecisionLines({ d }: { d: Decisions }) {
  const approvals = Array.isArray(d.approvals) ? d.approvals : null;
  const proposals = d.proposedPriorities ?? [];
  const denied = !!d.approvals && !Array.isArray(d.approvals) && d.approvals.status === 'not_permitted';
  return (
    <>
      {denied && <p className="muted">No tienes permiso para ver las aprobaciones.</p>}
      <ul className="entries">
        {approvals?.map((a) => (
          <li key={a.id}>
            {a.summary}
            {a.amount && a.currency ? `, ${formatMoneyText(a.amount, a.currency)}` : ''}
          </li>
        ))}
        {proposals.map((p) => (
          <li key={p.id}>
            Prioridad propuesta: {p.title} (para {p.ownerName ?? '—'}, propuso {p.proposedByName ?? '—'})
          </li>
        ))}
      </ul>
      {d.status === 'ok' && !denied && (approvals?.length ?? 0) === 0 && proposals.length === 0 && <p className="muted">Sin decisiones pendientes.</p>}
    </>
  );
}

/** The day's computed data in four blocks, each with its note when it holds nothing to show. */
export function Snapshot({ closure }: { closure: Pick<Closure, 'id' | 'snapshot'> }) {
  const s = readableSnapshot(closure.snapshot);
  if (!s) return <p className="muted">El cierre aún no tiene datos calculados.</p>;
  const id = (name: string) => `closure-${closure.id}-${name}`;
  const payments = s.payments;
  const blockers = s.blockers;
  return (
    <div className="closure-snapshot">
      <Block id={id('progress')} title="Avances" note={blockNote('progress', s.progress.status)}>
        {s.progress.status !== 'not_permitted' && <ProgressLines p={s.progress} />}
      </Block>
      <Block id={id('payments')} title="Cobros registrados" note={blockNote('payments', payments.status)}>
        {payments.status === 'ok' &&
          (payments.records?.length ? (
            <ul className="entries">
              {payments.records.map((r) => (
                <li key={r.id}>
                  {r.concept} {formatMoneyText(r.amount, r.currency)}
                  {r.reconciliationStatus === 'reconciled' ? ' — Conciliado' : r.hasReceipt ? ' — Comprobante cargado — no conciliado' : ' — Sin comprobante'}
                </li>
              ))}
              {payments.totals?.map((t) => <li key={t.currency}>Total: {formatMoneyText(t.amount, t.currency)}</li>)}
            </ul>
          ) : (
            <p className="muted">Sin cobros registrados este día.</p>
          ))}
      </Block>
      <Block id={id('blockers')} title="Bloqueos" note={blockNote('blockers', blockers.status)}>
        {blockers.status === 'ok' &&
          (blockers.tasks?.length ? (
            <ul className="entries">
              {blockers.tasks.map((t) => (
                <li key={t.id}>
                  {t.title}
                  {t.blockedReason ? ` “${t.blockedReason}”` : ''}
                </li>
              ))}
            </ul>
          ) : (
            <p className="muted">Sin bloqueos.</p>
          ))}
      </Block>
      <Block id={id('decisions')} title="Decisiones pendientes" note={blockNote('pendingDecisions', s.pendingDecisions.status)}>
        {s.pendingDecisions.status !== 'not_permitted' && <DecisionLines d={s.pendingDecisions} />}
      </Block>
    </div>
  );
}
