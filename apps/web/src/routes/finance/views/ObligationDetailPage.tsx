import { useQuery } from '@tanstack/react-query';
import { Link, useNavigate, useParams } from '@tanstack/react-router';
import { useState } from 'react';
import { Alert, EmptyState, Skeleton } from '../../../components/elements.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { DocumentPickerDialog } from '../../documents/views/DocumentPickerDialog.tsx';
import { obligationQuery, useAttachReceipt, useObligationWrites, type PaymentCommand } from '../api.ts';
import { FINANCE, formatMoney, KIND_LABEL, KIND_SLUG, type Kind, type ObligationDetail, type Payment } from '../model.ts';
import { ApprovalPanel } from './ApprovalPanel.tsx';
import { CancelObligationDialog, PaymentCommandDialog } from './CommandDialogs.tsx';
import { EditObligationDialog } from './EditObligationDialog.tsx';
import { CompanyChip, Day, FinanceFrame, ObligationBadges, useOnline } from './parts.tsx';
import { PaymentDialog } from './PaymentDialog.tsx';
import { PaymentsTable } from './PaymentsTable.tsx';

export function ReceivablePage() {
  return <DetailPage kind="receivable" />;
}

export function PayablePage() {
  return <DetailPage kind="payable" />;
}

function DetailPage({ kind }: { kind: Kind }) {
  const { id } = useParams({ strict: false }) as { id: string };
  return (
    <FinanceFrame>
      <Detail key={id} kind={kind} id={id} />
    </FinanceFrame>
  );
}

type Open = { kind: 'receipt'; payment: Payment } | { kind: 'pay' } | { kind: 'edit' } | { kind: 'cancel' } | { kind: 'delete' } | { kind: 'command'; payment: Payment; command: PaymentCommand } | null;

function Detail({ kind, id }: { kind: Kind; id: string }) {
  const { key, scope, label } = useScope();
  const query = useQuery(obligationQuery(key, kind, id));
  const back = `/c/${scope.slug}/cobros-y-pagos/${KIND_SLUG[kind]}`;
  return (
    <section className="stack">
      <Link to={back} className="finance-back">
        {KIND_LABEL[kind].many}
      </Link>
      {query.isError && !query.data ? (
        query.error instanceof ApiError && query.error.status === 404 ? (
          <EmptyState title="No encontramos esta cuenta o no tienes acceso" />
        ) : (
          <QueryError error={query.error} onRetry={() => void query.refetch()} companyName={label} />
        )
      ) : !query.data ? (
        <Skeleton height="10rem" label="Cargando la cuenta" />
      ) : (
        <Loaded o={query.data} reload={() => void query.refetch()} back={back} />
      )}
    </section>
  );
}

function Loaded({ o, reload, back }: { o: ObligationDetail; reload: () => void; back: string }) {
  const { key, scope, me } = useScope();
  const navigate = useNavigate();
  const online = useOnline();
  const { remove } = useObligationWrites(key, o);
  const attach = useAttachReceipt(key);
  const [open, setOpen] = useState<Open>(null);
  const [notice, setNotice] = useState<{ tone: 'success' | 'warning'; text: string } | null>(null);
  const inCompany = scope.kind === 'company' && scope.company.id === o.company.id;
  const perms = me.companies.find((c) => c.id === o.company.id)?.permissions ?? [];
  const may = (action: string) => inCompany && perms.includes(`${FINANCE}:${action}`);
  const closed = o.status === 'cancelled';
  const done = (text: string) => {
    setOpen(null);
    setNotice({ tone: 'success', text });
  };
  const runDelete = () =>
    remove.mutate(o.version, {
      onSuccess: () => void navigate({ to: back }),
      onError: (err) => {
        setOpen(null);
        setNotice({ tone: 'warning', text: errorMessage(err) });
        reload();
      },
    });

  return (
    <>
      <div className="card stack">
        <div className="finance-head">
          <h2>{`${o.folio} · ${o.concept}`}</h2>
          <CompanyChip company={o.company} />
          <ObligationBadges o={o} />
        </div>
        {notice && (
          <div role="status">
            <Alert tone={notice.tone}>{notice.text}</Alert>
          </div>
        )}
        {!inCompany && scope.kind !== 'company' && <p className="small">{`Vista Corporativo: para registrar o editar, cambia a ${o.company.name}.`}</p>}
        <dl className="finance-facts">
          <dt>{KIND_LABEL[o.kind].counterpart}</dt>
          <dd>{o.supplier?.name ?? o.contact.displayName}</dd>
          <dt>Proyecto</dt>
          <dd>{o.projectName ?? (o.projectId ? 'Proyecto sin acceso' : '—')}</dd>
          <dt>Vence</dt>
          <dd>
            <Day date={o.dueOn} />
          </dd>
          {o.kind === 'receivable' && (
            <>
              <dt>Origen</dt>
              <dd>{o.quoteFolio ? `${o.quoteFolio} (aceptada)` : o.quoteId ? 'Cotización' : '—'}</dd>
            </>
          )}
          <dt>Factura (emitida fuera)</dt>
          <dd>{o.invoiceReference ?? '—'}</dd>
          {o.kind === 'payable' && (
            <>
              <dt>Autorización de pagos</dt>
              <dd>{o.requiresApproval ? 'Requiere autorización de Dirección' : 'No requerida'}</dd>
            </>
          )}
          {o.notes && (
            <>
              <dt>Notas</dt>
              <dd>{o.notes}</dd>
            </>
          )}
          {closed && o.cancelledReason && (
            <>
              <dt>Motivo de cancelación</dt>
              <dd>{o.cancelledReason}</dd>
            </>
          )}
        </dl>
        <p className="finance-totals">
          {`Total ${formatMoney(o.amount, o.currency)} · Pagado ${formatMoney(o.paidAmount, o.currency)} · Saldo ${formatMoney(o.balance, o.currency)}`}
          {o.kind === 'payable' && o.pendingAmount !== '0.00' && ` · Pendiente de autorización ${formatMoney(o.pendingAmount, o.currency)}`}
        </p>
        {o.approvalStatus && o.paymentStage && <ApprovalPanel o={o} may={may} />}
        <div className="finance-actions">
          {!closed && may('update') && (
            <button type="button" className="button button--outline" disabled={!online} onClick={() => setOpen({ kind: 'edit' })}>
              Editar
            </button>
          )}
          {(o.status === 'open' || o.status === 'partially_paid') && may('approve') && (
            <button type="button" className="button button--outline" disabled={!online} onClick={() => setOpen({ kind: 'cancel' })}>
              Cancelar cuenta
            </button>
          )}
          {!o.hasPayments && may('update') && (
            <button type="button" className="button button--outline" disabled={!online} onClick={() => setOpen({ kind: 'delete' })}>
              Eliminar
            </button>
          )}
          {!closed && o.status !== 'paid' && may('create') && (
            <button type="button" className="button button--primary" disabled={!online} onClick={() => setOpen({ kind: 'pay' })}>
              Registrar pago
            </button>
          )}
        </div>
        {open?.kind === 'delete' && (
          <div className="finance-confirm" role="alertdialog" aria-label={`¿Eliminar ${o.folio}?`}>
            <p>{`¿Eliminar ${o.folio}? Solo se puede porque no tiene pagos.`}</p>
            <button type="button" className="button button--outline button--small" onClick={() => setOpen(null)}>
              Volver
            </button>
            <button type="button" className="button button--danger button--small" disabled={remove.isPending || !online} onClick={runDelete}>
              Eliminar
            </button>
          </div>
        )}
      </div>
      <section className="stack" aria-labelledby="pagos-titulo">
        <h3 id="pagos-titulo">Pagos</h3>
        {o.payments.length === 0 ? (
          <p className="muted">Aún no hay pagos registrados</p>
        ) : (
          <PaymentsTable
            payments={o.payments}
            canApprove={may('approve')}
            canUpdate={may('update')}
            onCommand={(payment, command) => setOpen({ kind: 'command', payment, command })}
            onReceipt={(payment) => setOpen({ kind: 'receipt', payment })}
          />
        )}
      </section>
      {open?.kind === 'pay' && (
        <PaymentDialog
          o={o}
          onClose={(again) => {
            setOpen(null);
            if (again) reload();
          }}
          onDone={(p) => done(p.authorizationStatus === 'pending' ? 'Pago registrado — pendiente de autorización de Dirección' : 'Pago registrado')}
        />
      )}
      {open?.kind === 'edit' && <EditObligationDialog o={o} onClose={() => setOpen(null)} onDone={() => done('Cambios guardados.')} />}
      {open?.kind === 'cancel' && (
        <CancelObligationDialog
          o={o}
          onClose={() => {
            setOpen(null);
            reload();
          }}
          onDone={done}
        />
      )}
      {open?.kind === 'receipt' && (
        <DocumentPickerDialog
          companyIds={[o.company.id]}
          allowUpload
          title="Adjuntar comprobante"
          submitLabel="Adjuntar"
          pending={attach.isPending}
          error={attach.isError ? errorMessage(attach.error) : undefined}
          onClose={() => setOpen(null)}
          onPick={(picked) =>
            attach.mutate({ payment: open.payment, documentId: picked.documentId }, { onSuccess: () => done('Comprobante adjuntado (no conciliado).') })
          }
        />
      )}
      {open?.kind === 'command' && <PaymentCommandDialog payment={open.payment} command={open.command} onClose={() => setOpen(null)} onDone={done} />}
    </>
  );
}
