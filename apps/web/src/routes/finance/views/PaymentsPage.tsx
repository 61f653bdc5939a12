import { useQuery } from '@tanstack/react-query';
import { Link, useNavigate, useSearch } from '@tanstack/react-router';
import { useState } from 'react';
import { Alert, EmptyState, Skeleton } from '../../../components/elements.tsx';
import { DateField } from '../../../components/DateTimeFields.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { useScope } from '../../../lib/scope.tsx';
import { paymentsQuery, type PaymentCommand } from '../api.ts';
import { FINANCE, pageCount, type Payment } from '../model.ts';
import type { PaymentsSearch } from '../routes.ts';
import { PaymentCommandDialog } from './CommandDialogs.tsx';
import { FinanceFrame, Pager } from './parts.tsx';
import { PaymentsTable } from './PaymentsTable.tsx';

/** Where the director works through pending authorisations. */
export function PaymentsPage() {
  return (
    <FinanceFrame>
      <Payments />
    </FinanceFrame>
  );
}

function Payments() {
  const { key, scope, label, can } = useScope();
  const search = useSearch({ strict: false }) as PaymentsSearch;
  const navigate = useNavigate();
  const [page, setPage] = useState(1);
  const [open, setOpen] = useState<{ payment: Payment; command: PaymentCommand } | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const pending = search.autorizacion === 'pendientes';
  const query = useQuery(
    paymentsQuery(key, { ...(pending ? { authorization: 'pending' } : {}), ...(search.desde ? { paidFrom: search.desde } : {}), ...(search.hasta ? { paidTo: search.hasta } : {}), page }),
  );
  const setFilter = (patch: Partial<PaymentsSearch>) => {
    setPage(1);
    void navigate({ to: `/c/${scope.slug}/cobros-y-pagos/pagos`, search: { ...search, ...patch } as never, replace: true });
  };
  const company = scope.kind === 'company';
  const approver = can(FINANCE, 'approve');
  const data = query.data;
  const account = (p: Payment) => (
    <>
      <Link to={`/c/${scope.slug}/cobros-y-pagos/${p.payableId ? 'por-pagar' : 'por-cobrar'}/${p.payableId ?? p.receivableId}`}>Ver cuenta</Link>
      <div>{p.obligationFolio}</div>
      <div className="small muted">{p.obligationConcept}</div>
    </>
  );
  return (
    <section className="stack" aria-label="Pagos">
      <div className="finance-toolbar">
        <div className="field">
          <label htmlFor="pagos-mostrar">Mostrar</label>
          <select id="pagos-mostrar" value={pending ? 'pendientes' : ''} onChange={(e) => setFilter({ autorizacion: (e.target.value || undefined) as PaymentsSearch['autorizacion'] })}>
            <option value="">Todos los pagos vigentes</option>
            <option value="pendientes">Pendientes de autorización</option>
          </select>
        </div>
        <div className="field">
          <label htmlFor="pagos-desde">Desde</label>
          <DateField id="pagos-desde" value={search.desde ?? ''} onChange={(v) => setFilter({ desde: v || undefined })} />
        </div>
        <div className="field">
          <label htmlFor="pagos-hasta">Hasta</label>
          <DateField id="pagos-hasta" value={search.hasta ?? ''} onChange={(v) => setFilter({ hasta: v || undefined })} />
        </div>
      </div>
      {!company && approver && pending && <p className="small">Para autorizar, cambia a la empresa del pago.</p>}
      {notice && (
        <div role="status">
          <Alert tone="success">{notice}</Alert>
        </div>
      )}
      {query.isError && !data ? (
        <QueryError error={query.error} onRetry={() => void query.refetch()} companyName={label} />
      ) : !data ? (
        <Skeleton height="10rem" label="Cargando pagos" />
      ) : data.items.length === 0 ? (
        <EmptyState title={pending ? 'No hay pagos pendientes de autorización' : 'No hay pagos registrados en este periodo'} />
      ) : (
        <>
          <PaymentsTable payments={data.items} canApprove={company && approver} canUpdate={false} account={account} onCommand={(payment, command) => setOpen({ payment, command })} />
          {pageCount(data.total, data.pageSize) > 1 && <Pager page={data.page} pages={pageCount(data.total, data.pageSize)} onPage={setPage} />}
        </>
      )}
      {open && (
        <PaymentCommandDialog
          payment={open.payment}
          command={open.command}
          onClose={() => setOpen(null)}
          onDone={(text) => {
            setOpen(null);
            setNotice(text);
          }}
        />
      )}
    </section>
  );
}
