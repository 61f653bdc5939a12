import { useQuery } from '@tanstack/react-query';
import { useId, useState } from 'react';
import { connectionStore } from '../../../lib/api.ts';
import { errorMessage } from '../../../lib/errors.ts';
import { useStore } from '../../../lib/store.ts';
import { useScope } from '../../../lib/scope.tsx';
import { assigneesQuery } from '../api.ts';
import { useAddMember, useRemoveMember } from '../projects-api.ts';
import { formatBudget, formatSpan, MEMBER_ROLE_LABEL, progress, type ProjectDetail } from '../projects-model.ts';
import { Comments } from './Comments.tsx';

export function ProjectSummary({ project }: { project: ProjectDetail }) {
  const ids = useId();
  const { done, total } = progress(project.taskCounts);
  const canComment = project.allowedActions.includes('edit') || project.allowedActions.includes('reopen');
  return (
    <div className="stack">
      <dl className="project-figures">
        <div>
          <dt>Avance</dt>
          <dd>{`${done}/${total} tareas terminadas`}</dd>
        </div>
        <div>
          <dt>Vencidas</dt>
          <dd className={project.overdueCount > 0 ? 'text-danger project-figures__alert' : undefined}>{project.overdueCount}</dd>
        </div>
        <div>
          <dt>Bloqueadas</dt>
          <dd>{project.taskCounts.blocked}</dd>
        </div>
        <div>
          <dt>Presupuesto indicado</dt>
          <dd>{formatBudget(project.budgetAmount, project.currency)}</dd>
        </div>
        <div>
          <dt>Fechas</dt>
          <dd>{formatSpan(project.startsOn, project.endsOn, 'Sin fechas')}</dd>
        </div>
      </dl>
      {project.description && <p className="project-description">{project.description}</p>}
      {project.closingSummary && (
        <section className="stack">
          <h2>Resumen de cierre</h2>
          <p className="project-description">{project.closingSummary}</p>
        </section>
      )}
      {project.cancelledReason && <p>{`Motivo de cancelación: ${project.cancelledReason}`}</p>}
      <Members project={project} />
      <section aria-labelledby={`${ids}-comments`} className="stack">
        <h2 id={`${ids}-comments`}>Comentarios del proyecto</h2>
        <Comments type="project" entityId={project.id} companyId={project.companyId} canComment={canComment} />
      </section>
    </div>
  );
}

function Members({ project }: { project: ProjectDetail }) {
  const ids = useId();
  const { key, me } = useScope();
  const manage = project.allowedActions.includes('manage_members');
  const people = useQuery({ ...assigneesQuery(key, project.companyId), enabled: manage });
  const add = useAddMember();
  const remove = useRemoveMember();
  const [chosen, setChosen] = useState('');
  const [error, setError] = useState<string | null>(null);
  const company = me.companies.find((c) => c.id === project.companyId);
  const fail = (err: unknown) => setError(errorMessage(err, company?.name));
  const memberIds = new Set(project.members.map((m) => m.user.id));
  const candidates = (people.data ?? []).filter((p) => !memberIds.has(p.id));
  const connected = useStore(connectionStore);
  const pending = !connected || add.isPending || remove.isPending;

  return (
    <section aria-labelledby={`${ids}-members`} className="stack">
      <h2 id={`${ids}-members`}>Miembros</h2>
      {project.members.length === 0 ? (
        <p className="muted">Sin miembros asignados.</p>
      ) : (
        <ul className="plain-list">
          {project.members.map((m) => (
            <li key={m.user.id}>
              {`${m.user.displayName} (${MEMBER_ROLE_LABEL[m.projectRole]})`}{' '}
              {manage && (
                <button
                  type="button"
                  className="link-button"
                  disabled={pending}
                  aria-label={`Quitar a ${m.user.displayName}`}
                  onClick={() => {
                    setError(null);
                    remove.mutateAsync({ project, userId: m.user.id }).catch(fail);
                  }}
                >
                  Quitar
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      {manage && candidates.length > 0 && (
        <form
          className="actions"
          onSubmit={(e) => {
            e.preventDefault();
            if (!chosen) return;
            setError(null);
            add
              .mutateAsync({ project, userId: chosen })
              .then(() => setChosen(''))
              .catch(fail);
          }}
        >
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-person`}>
              Persona a agregar
            </label>
            <select id={`${ids}-person`} value={chosen} onChange={(e) => setChosen(e.target.value)}>
              <option value="">Elige una persona</option>
              {candidates.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.displayName}
                </option>
              ))}
            </select>
          </div>
          <button type="submit" className="button button--outline" disabled={!chosen || pending}>
            Agregar miembro
          </button>
        </form>
      )}
      {error && (
        <p className="text-danger" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
