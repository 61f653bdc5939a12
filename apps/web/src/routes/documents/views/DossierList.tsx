import { useQuery } from '@tanstack/react-query';
import { Link } from '@tanstack/react-router';
import { formatDateTime } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { scopeSlug } from '../../../lib/session.ts';
import { dossierQuery, type DossierFilter } from '../api.ts';
import { CATEGORY_LABEL } from '../model.ts';

/** The library of a project or client: one query per filter, merged, newest first. */
export function DossierList({ companyId, filters, emptyText, showProject = false }: { companyId: string; filters: readonly DossierFilter[]; emptyText: string; showProject?: boolean }) {
  const { me } = useScope();
  const company = me.companies.find((c) => c.id === companyId);
  const query = useQuery(dossierQuery(companyId, filters));
  if (query.isPending) return <p className="muted">Cargando…</p>;
  const items = query.data ?? [];
  if (!items.length) return <p className="muted">{emptyText}</p>;
  return (
    <ul className="docs-dossier">
      {items.map((d) => (
        <li key={d.id}>
          <Link to="/c/$scope/documentos/$documentId" params={{ scope: company ? scopeSlug(company) : '', documentId: d.id }}>
            {d.title}
          </Link>
          <span className="muted small">
            {CATEGORY_LABEL[d.category]}
            {showProject && d.projectName && ` · ${d.projectName}`} · {formatDateTime(d.updatedAt)}
          </span>
        </li>
      ))}
    </ul>
  );
}
