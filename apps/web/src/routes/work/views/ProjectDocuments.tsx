import { useQuery } from '@tanstack/react-query';
import { Link } from '@tanstack/react-router';
import { errorMessage } from '../../../lib/errors.ts';
import { formatDateTime } from '../../../lib/format.ts';
import { dossierQuery } from '../../documents/api.ts';
import { DossierList } from '../../documents/views/DossierList.tsx';
import { projectAttachmentsQuery } from '../projects-api.ts';
import { useScope } from '../../../lib/scope.tsx';
import type { ProjectDetail } from '../projects-model.ts';

/** The project's dossier in Documents, then the other documents linked to it (read only here). */
export function ProjectDocuments({ project, companySlug }: { project: ProjectDetail; companySlug: string }) {
  const { key } = useScope();
  const filters = [{ projectId: project.id }];
  const dossier = useQuery(dossierQuery(project.companyId, filters));
  const linked = useQuery(projectAttachmentsQuery(key, project));
  const inDossier = new Set((dossier.data ?? []).map((d) => d.id));
  const others = (linked.data ?? []).filter((a) => !inDossier.has(a.documentId));
  return (
    <div className="stack">
      <section className="stack">
        <h2>Expediente del proyecto</h2>
        <Link to="/c/$scope/documentos" params={{ scope: companySlug }} search={{ proyecto: project.id } as never}>
          Ver el expediente en Documentos
        </Link>
        <DossierList companyId={project.companyId} filters={filters} emptyText="El expediente de este proyecto aún no tiene documentos." />
      </section>
      <section className="stack">
        <h2>Otros documentos vinculados</h2>
        {linked.isPending ? (
          <p className="muted">Cargando…</p>
        ) : linked.isError ? (
          <p className="text-danger">{errorMessage(linked.error)}</p>
        ) : others.length === 0 ? (
          <p className="muted">Sin otros documentos vinculados.</p>
        ) : (
          <ul className="plain-list">
            {others.map((a) => (
              <li key={a.id}>
                <Link to="/c/$scope/documentos/$documentId" params={{ scope: companySlug, documentId: a.documentId }}>
                  {a.title}
                </Link>{' '}
                <span className="muted small">{formatDateTime(a.createdAt)}</span>
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}
