import { memo, useRef, type MouseEvent } from 'react';
import { rowWindow, usePageView } from '../../../components/pageView.ts';
import { useFollowLink } from '../../../lib/follow-link.ts';
import { formatDateTime, formatPhone } from '../../../lib/format.ts';
import { scopeSlug, type MeCompany } from '../../../lib/session.ts';
import type { ClientListItem } from '../model.ts';
import { CompanyChip, TypeBadge } from './parts.tsx';

const ROW_HEIGHT = 64;
const HEAD_HEIGHT = 40;
const OVERSCAN = 10;

/** Only the rows in view are in the page, so ten thousand clients scroll like fifty. */
export function ClientList({ items, companies, corporate }: { items: readonly ClientListItem[]; companies: readonly MeCompany[]; corporate: boolean }) {
  const root = useRef<HTMLDivElement>(null);
  const view = usePageView(root);

  const { first, last } = rowWindow(view, items.length, ROW_HEIGHT, HEAD_HEIGHT, OVERSCAN);
  const byId = new Map(companies.map((c) => [c.id, c]));
  const follow = useFollowLink();

  // Only the rows in view are in the table; the box around it keeps the height of all of them.
  return (
    <div className="crm-list" ref={root}>
      <div style={{ height: HEAD_HEIGHT + items.length * ROW_HEIGHT, position: 'relative' }}>
        <div style={{ position: 'absolute', top: first > 0 ? HEAD_HEIGHT + first * ROW_HEIGHT : 0, left: 0, right: 0 }}>
          <table className="table crm-table" aria-rowcount={items.length + 1}>
            <caption className="visually-hidden">Clientes</caption>
            <colgroup>
              <col />
              {corporate && <col className="crm-col-company" />}
              <col className="crm-col-type" />
              <col className="crm-col-contact" />
              <col className="crm-col-owner" />
              <col className="crm-col-last" />
            </colgroup>
            {/* Past the first rows the header is only for assistive technology, as the rows scroll under it. */}
            <thead className={first > 0 ? 'visually-hidden' : undefined}>
              <tr style={{ height: HEAD_HEIGHT }} aria-rowindex={1}>
                <th scope="col">Cliente</th>
                {corporate && <th scope="col">Empresa</th>}
                <th scope="col">Tipo</th>
                <th scope="col">Contacto</th>
                <th scope="col">Responsable</th>
                <th scope="col">Última actividad</th>
              </tr>
            </thead>
            <tbody>
              {items.slice(first, last).map((item, i) => (
                <ClientRow key={item.id} item={item} index={first + i} company={byId.get(item.companyId)} corporate={corporate} onFollow={follow} />
              ))}
            </tbody>
          </table>
        </div>
      </div>
    </div>
  );
}

const ClientRow = memo(function ClientRow({
  item,
  index,
  company,
  corporate,
  onFollow,
}: {
  item: ClientListItem;
  index: number;
  company: MeCompany | undefined;
  corporate: boolean;
  onFollow: (e: MouseEvent<HTMLAnchorElement>) => void;
}) {
  // In the corporate view each client opens in its own company's scope.
  const slug = company ? scopeSlug(company) : null;
  const contact = [item.email, formatPhone(item.phone)].filter((c): c is string => !!c);
  return (
    <tr style={{ height: ROW_HEIGHT }} aria-rowindex={index + 2}>
      <td>
        {slug ? (
          <a href={`/c/${slug}/clientes/${item.id}`} onClick={onFollow} className="cell-main crm-name">
            {item.displayName}
            {item.subjectType === 'organization' && ' (organización)'}
          </a>
        ) : (
          <span className="cell-main">{item.displayName}</span>
        )}
        <span className="cell-sub crm-sub">
          {item.secondaryText && <span className="muted">{item.secondaryText}</span>}
          {item.tags.map((t) => (
            <span key={t} className="badge">
              {t}
            </span>
          ))}
        </span>
      </td>
      {corporate && <td>{company && <CompanyChip company={company} />}</td>}
      <td>
        <span className="crm-badges">
          <TypeBadge type={item.relationshipType} />
          {item.status === 'inactive' && <span className="badge badge--warning">Inactivo</span>}
          {item.deletedAt && <span className="badge badge--danger">En papelera</span>}
        </span>
      </td>
      <td className="crm-cell-contact">
        {contact.length ? (
          contact.map((c) => (
            <span key={c} className="cell-main" title={c}>
              {c}
            </span>
          ))
        ) : (
          '—'
        )}
      </td>
      <td>{item.owner?.displayName ?? '—'}</td>
      <td>{item.lastInteractionAt ? formatDateTime(item.lastInteractionAt) : '—'}</td>
    </tr>
  );
});
