import { useQuery } from '@tanstack/react-query';
import { useId, useState } from 'react';
import { Skeleton } from '../../../components/elements.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { ApiError, errorMessage, showsError } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useStore } from '../../../lib/store.ts';
import { DocumentPickerDialog } from '../../documents/views/DocumentPickerDialog.tsx';
import { attachmentsQuery, useTaskAttachment } from '../api.ts';
import type { TaskDetail } from '../model.ts';

/** "Evidencia y adjuntos": documents of the task's own company library, linked or unlinked here. */
export function TaskAttachments({ task }: { task: TaskDetail }) {
  const { key, me } = useScope();
  const ids = useId();
  const online = useStore(connectionStore);
  const query = useQuery(attachmentsQuery(key, task.id));
  const change = useTaskAttachment(key, task);
  const [picking, setPicking] = useState(false);
  const [evidence, setEvidence] = useState(false);
  const company = me.companies.find((c) => c.id === task.companyId);
  const editable = task.allowedActions.includes('edit') || (task.status === 'done' && task.allowedActions.includes('reopen'));
  const canPick = editable && !!company?.permissions.includes('documents:read');
  return (
    <section aria-labelledby={`${ids}-h`} className="stack">
      <h3 id={`${ids}-h`}>Evidencia y adjuntos</h3>
      {task.evidenceNote && <p>Nota de evidencia: {task.evidenceNote}</p>}
      {query.isPending ? (
        <Skeleton width="50%" />
      ) : showsError(query) || !query.data ? (
        query.error instanceof ApiError && query.error.status === 503 ? (
          <p className="muted">Los adjuntos no están disponibles en este momento.</p>
        ) : (
          <p className="text-danger">{errorMessage(query.error)}</p>
        )
      ) : query.data.length === 0 ? (
        <p className="muted">Sin adjuntos.</p>
      ) : (
        <ul className="plain-list">
          {query.data.map((a) => (
            <li key={a.id}>
              {a.title}
              {a.purpose === 'evidence' && ' (evidencia)'}
              {a.canUnlink && (
                <button
                  type="button"
                  className="button button--ghost button--small"
                  disabled={!online || change.isPending}
                  onClick={() => change.mutate({ unlink: a.id })}
                >
                  Desvincular {a.title}
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      {canPick && (
        <button type="button" className="button button--outline button--small" disabled={!online} onClick={() => setPicking(true)}>
          Adjuntar documento existente
        </button>
      )}
      {picking && (
        <DocumentPickerDialog
          companyIds={[task.companyId]}
          allowUpload
          uploadDefaults={task.projectId ? { projectId: task.projectId } : undefined}
          title="Adjuntar documento"
          submitLabel="Vincular"
          pending={change.isPending}
          error={change.isError ? <p className="text-danger" role="alert">{errorMessage(change.error, company?.name)}</p> : null}
          onClose={() => setPicking(false)}
          onPick={(picked) =>
            change.mutate(
              { link: { documentId: picked.documentId, purpose: evidence ? 'evidence' : 'attachment' } },
              { onSuccess: () => setPicking(false) },
            )
          }
        >
          <label className="checkbox">
            <input type="checkbox" checked={evidence} onChange={(e) => setEvidence(e.target.checked)} /> Cuenta como evidencia de la tarea
          </label>
        </DocumentPickerDialog>
      )}
    </section>
  );
}
