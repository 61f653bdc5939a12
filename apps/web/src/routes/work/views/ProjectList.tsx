import { Lock } from 'lucide-react';
import { memo, useRef, type MouseEvent } from 'react';
import { Badge } from '../../../components/elements.tsx';
import { rowWindow, usePageView } from '../../../components/pageView.ts';
import { useFollowLink } from '../../../lib/follow-link.ts';
import { scopeSlug, type MeCompany } from '../../../lib/session.ts';
import { formatSpan, PROJECT_STATUS_LABEL, PROJECT_STATUS_TONE, type Project } from '../projects-model.ts';
import { CompanyChip } from './parts.tsx';

const ROW_HEIGHT = 56;
const HEAD_HEIGHT = 40;
const OVERSCAN = 10;

/** Only the rows in view are in the page, so thousands of projects scroll like fifty. */
export function ProjectList({ items, companies, corporate }: { items: readonly Project[]; companies: readonly MeCompany[]; corporate: boolean }) {
  const root = useRef<HTMLDivElement>(null);
  const view = usePageView(root);
  const { first, last } = rowWindow(view, items.length, ROW_HEIGHT, HEAD_HEIGHT, OVERSCAN);
  const byId = new Map(companies.map((c) => [c.id, c]));
  const follow = useFollowLink();

  return (
    <div className="projects-list" ref={root}>
      <div style={{ height: HEAD_HEIGHT + items.length * ROW_HEIGHT, position: 'relative' }}>
        <div style={{ position: 'absolute', top: first > 0 ? HEAD_HEIGHT + first * ROW_HEIGHT : 0, left: 0, right: 0 }}>
          <table className="table projects-table" aria-rowcount={items.length + 1}>
            <caption className="visually-hidden">Proyectos</caption>
            <thead className={first > 0 ? 'visually-hidden' : undefined}>
              <tr style={{ height: HEAD_HEIGHT }} aria-rowindex={1}>
                <th scope="col">Folio</th>
                <th scope="col">Proyecto</th>
                {corporate && <th scope="col">Empresa</th>}
                <th scope="col">Cliente</th>
                <th scope="col">Responsable</th>
                <th scope="col">Estado</th>
                <th scope="col">Tareas</th>
                <th scope="col">Fechas</th>
              </tr>
            </thead>
            <tbody>
              {items.slice(first, last).map((item, i) => (
                <ProjectRow key={item.id} item={item} index={first + i} company={byId.get(item.companyId)} corporate={corporate} onFollow={follow} />
              ))}
            </tbody>
          </table>
        </div>
      </div>
    </div>
  );
}

const ProjectRow = memo(function ProjectRow({
  item,
  index,
  company,
  corporate,
  onFollow,
}: {
  item: Project;
  index: number;
  company: MeCompany | undefined;
  corporate: boolean;
  onFollow: (e: MouseEvent<HTMLAnchorElement>) => void;
}) {
  const slug = company ? scopeSlug(company) : null;
  return (
    <tr style={{ height: ROW_HEIGHT }} aria-rowindex={index + 2}>
      <td className="projects-code">{item.code}</td>
      <td>
        {slug ? (
          <a href={`/c/${slug}/proyectos/${item.id}`} onClick={onFollow} className="cell-main">
            {item.name}
          </a>
        ) : (
          <span className="cell-main">{item.name}</span>
        )}
        {item.confidentiality === 'restricted' && (
          <span className="cell-sub projects-restricted">
            <Lock size={12} aria-hidden="true" /> Confidencial
          </span>
        )}
      </td>
      {corporate && <td>{company && <CompanyChip name={company.name} color={company.uiColor} />}</td>}
      <td>{item.clientName ?? '—'}</td>
      <td>{item.owner?.displayName ?? '—'}</td>
      <td>
        <Badge tone={PROJECT_STATUS_TONE[item.status]}>{PROJECT_STATUS_LABEL[item.status]}</Badge>
      </td>
      <td>{`${item.taskCount - item.openTaskCount}/${item.taskCount}`}</td>
      <td>{formatSpan(item.startsOn, item.endsOn)}</td>
    </tr>
  );
});
