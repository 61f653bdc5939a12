import { Link } from '@tanstack/react-router';
import { useId, useState, type FormEvent } from 'react';
import { Alert } from '../../../components/elements.tsx';
import { Dialog } from '../../../components/Dialog.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { useProjectCommand } from '../projects-api.ts';
import { openTasksText, type ProjectDetail } from '../projects-model.ts';

/** The count of a PROJECT_OPEN_TASKS answer, or null for any other failure. */
function openTasksOf(err: unknown): number | null {
  if (!(err instanceof ApiError) || err.code !== 'PROJECT_OPEN_TASKS') return null;
  const n = (err.body as { openTasks?: unknown }).openTasks;
  return typeof n === 'number' ? n : null;
}

/** "Cerrar «name»": a closing summary, refused by the server while tasks are open. */
export function CloseDialog({ project, scopeSlug, onClose, companyName }: { project: ProjectDetail; scopeSlug: string; onClose: () => void; companyName: string | null }) {
  const ids = useId();
  const command = useProjectCommand();
  const [summary, setSummary] = useState(project.closingSummary ?? '');
  const [error, setError] = useState<string | null>(null);
  const [open, setOpen] = useState<number | null>(null);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    if (!summary.trim()) return setError('Escribe los resultados y pendientes.');
    try {
      await command.mutateAsync({ project, command: 'close', body: { version: project.version, closingSummary: summary.trim() } });
      onClose();
    } catch (err) {
      const n = openTasksOf(err);
      if (n !== null) setOpen(n);
      else setError(errorMessage(err, companyName));
    }
  };

  return (
    <Dialog open onOpenChange={(o) => !o && onClose()} title={`Cerrar «${project.name}»`} preventClose={command.isPending}>
      <form className="form" onSubmit={submit} noValidate>
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-summary`}>
            Resultados y pendientes
          </label>
          <textarea id={`${ids}-summary`} rows={5} maxLength={10000} required aria-describedby={`${ids}-hint`} value={summary} onChange={(e) => setSummary(e.target.value)} />
          <p id={`${ids}-hint`} className="field__hint">
            Queda en el proyecto como resumen de cierre.
          </p>
        </div>
        {open !== null && (
          <Alert tone="warning" title={openTasksText(open)}>
            Termínalas o cancélalas antes de cerrar.{' '}
            <Link to={'/c/$scope/proyectos/$projectId' as never} params={{ scope: scopeSlug, projectId: project.id } as never} search={{ tab: 'tareas' } as never} onClick={onClose}>
              Ver tareas abiertas
            </Link>
          </Alert>
        )}
        {error && (
          <p className="text-danger" role="alert">
            {error}
          </p>
        )}
        <div className="actions">
          <button type="button" className="button button--ghost" onClick={onClose} disabled={command.isPending}>
            Volver
          </button>
          <SaveButton pending={command.isPending}>Cerrar proyecto</SaveButton>
        </div>
      </form>
    </Dialog>
  );
}

/** "Cancelar «name»" or "Reabrir «name»": a reason, and for a cancel the choice to take the open tasks along. */
export function ReasonDialog({
  project,
  kind,
  onClose,
  companyName,
}: {
  project: ProjectDetail;
  kind: 'cancel' | 'reopen';
  onClose: () => void;
  companyName: string | null;
}) {
  const ids = useId();
  const command = useProjectCommand();
  const [reason, setReason] = useState('');
  const [cascade, setCascade] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [answered, setAnswered] = useState<number | null>(null);
  const openTasks = answered ?? project.openTaskCount;
  const cancelling = kind === 'cancel';

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    if (!reason.trim()) return setError('Escribe el motivo.');
    try {
      await command.mutateAsync({
        project,
        command: kind,
        body: { version: project.version, reason: reason.trim(), ...(cancelling && cascade ? { cascade: true } : {}) },
      });
      onClose();
    } catch (err) {
      const n = openTasksOf(err);
      if (n !== null) setAnswered(n);
      else setError(errorMessage(err, companyName));
    }
  };

  const verb = cancelling ? 'Cancelar' : 'Reabrir';
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()} title={`${verb} «${project.name}»`} preventClose={command.isPending}>
      <form className="form" onSubmit={submit} noValidate>
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-reason`}>
            Motivo
          </label>
          <textarea id={`${ids}-reason`} rows={3} maxLength={1000} required value={reason} onChange={(e) => setReason(e.target.value)} />
        </div>
        {cancelling && openTasks > 0 && (
          <label className="check">
            <input type="checkbox" checked={cascade} onChange={(e) => setCascade(e.target.checked)} />
            {`Cancelar también sus tareas abiertas (${openTasks})`}
          </label>
        )}
        {cancelling && answered !== null && !cascade && (
          <Alert tone="warning" title={openTasksText(answered)}>
            Márcala(s) para cancelarlas con el proyecto o termínalas antes.
          </Alert>
        )}
        {error && (
          <p className="text-danger" role="alert">
            {error}
          </p>
        )}
        <div className="actions">
          <button type="button" className="button button--ghost" onClick={onClose} disabled={command.isPending}>
            Volver
          </button>
          <SaveButton pending={command.isPending}>{cancelling ? 'Cancelar proyecto' : 'Reabrir'}</SaveButton>
        </div>
      </form>
    </Dialog>
  );
}
