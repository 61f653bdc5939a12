import { memo, useRef, type MouseEvent } from 'react';
import { rowWindow, usePageView } from '../../../components/pageView.ts';
import { useFollowLink } from '../../../lib/follow-link.ts';
import { formatDateTime } from '../../../lib/format.ts';
import { scopeSlug, type MeCompany } from '../../../lib/session.ts';
import { CATEGORY_LABEL, extensionOf, type DocumentSummary } from '../model.ts';
import { CompanyChip, ConfidentialityBadge } from './parts.tsx';

const ROW_HEIGHT = 60;
const HEAD_HEIGHT = 40;
const OVERSCAN = 10;

/** The table of documents; only the rows in view are in the page, so long libraries scroll lightly. */
export function DocumentList({
  items,
  companies,
  corporate,
  compact = false,
}: {
  items: readonly DocumentSummary[];
  companies: readonly MeCompany[];
  corporate: boolean;
  /** Embedded in another view with a fixed library: no library column. */
  compact?: boolean;
}) {
  const root = useRef<HTMLDivElement>(null);
  const view = usePageView(root);
  const { first, last } = rowWindow(view, items.length, ROW_HEIGHT, HEAD_HEIGHT, OVERSCAN);
  const byId = new Map(companies.map((c) => [c.id, c]));
  const follow = useFollowLink();
  const trash = items.some((d) => d.purgeAfter);
  return (
    <div className="docs-list" ref={root}>
      <div style={{ height: HEAD_HEIGHT + items.length * ROW_HEIGHT, position: 'relative' }}>
        <div style={{ position: 'absolute', top: first > 0 ? HEAD_HEIGHT + first * ROW_HEIGHT : 0, left: 0, right: 0 }}>
          <table className="table docs-table" aria-rowcount={items.length + 1}>
            <caption className="visually-hidden">Documentos</caption>
            <thead className={first > 0 ? 'visually-hidden' : undefined}>
              <tr style={{ height: HEAD_HEIGHT }} aria-rowindex={1}>
                <th scope="col">Título</th>
                {corporate && <th scope="col">Empresa</th>}
                {!compact && <th scope="col">Expediente</th>}
                <th scope="col">Versión</th>
                <th scope="col">{trash ? 'Eliminación definitiva' : 'Actualizado'}</th>
                <th scope="col">
                  <span className="visually-hidden">Confidencialidad</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {items.slice(first, last).map((d, i) => (
                <Row key={d.id} d={d} index={first + i} company={byId.get(d.companyId)} corporate={corporate} compact={compact} onFollow={follow} />
              ))}
            </tbody>
          </table>
        </div>
      </div>
    </div>
  );
}

const Row = memo(function Row({
  d,
  index,
  company,
  corporate,
  compact,
  onFollow,
}: {
  d: DocumentSummary;
  index: number;
  company: MeCompany | undefined;
  corporate: boolean;
  compact: boolean;
  onFollow: (e: MouseEvent<HTMLAnchorElement>) => void;
}) {
  const slug = company ? scopeSlug(company) : null;
  const library = [d.projectName, d.companyContactName].filter(Boolean).join(' · ') || '—';
  const version = d.currentVersion ? `v${d.currentVersion.versionNo} ${extensionOf(d.currentVersion.originalFilename)}`.trim() : '—';
  return (
    <tr style={{ height: ROW_HEIGHT }} aria-rowindex={index + 2}>
      <td>
        {slug ? (
          <a href={`/c/${slug}/documentos/${d.id}`} onClick={onFollow} className="cell-main">
            {d.title}
          </a>
        ) : (
          <span className="cell-main">{d.title}</span>
        )}
        <span className="cell-sub muted">
          {CATEGORY_LABEL[d.category]}
          {d.brandName && ` · ${d.brandName}`}
          {d.sharedWithMe && ' · Compartido contigo'}
        </span>
      </td>
      {corporate && <td>{company && <CompanyChip company={company} />}</td>}
      {!compact && <td>{library}</td>}
      <td>{version}</td>
      <td>{d.purgeAfter ? `Se elimina el ${formatDateTime(d.purgeAfter)}` : formatDateTime(d.updatedAt)}</td>
      <td>
        <ConfidentialityBadge level={d.confidentiality} />
      </td>
    </tr>
  );
});
