import { zodResolver } from '@hookform/resolvers/zod';
import { useInfiniteQuery, useQuery } from '@tanstack/react-query';
import { Dialog as Primitive } from 'radix-ui';
import { X } from 'lucide-react';
import { useId, useState } from 'react';
import { useForm } from 'react-hook-form';
import { z } from '../../../lib/zod.ts';
import { Alert, Badge, Skeleton } from '../../../components/elements.tsx';
import { InlineConfirm } from '../../../components/InlineConfirm.tsx';
import { keepDialogForSuggestions } from '../../../components/MentionSuggestions.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { ApiError, errorMessage, showsError } from '../../../lib/errors.ts';
import { firstError } from '../../../lib/form.ts';
import { useOfflineMutation, usePendingOf } from '../../../lib/offline/controller.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useStore } from '../../../lib/store.ts';
import { activityQuery, taskQuery, useDeleteTask, useRestoreTask, useTaskCommand, type EntityType } from '../api.ts';
import { COMMAND_LABEL, commandsOf, DIALOG_COMMANDS, formatDue, type TaskCommand, type TaskDetail } from '../model.ts';
import { createTask } from '../offline.ts';
import { Comments } from './Comments.tsx';
import { TransitionDialog, useCompanyName, type TransitionRequest } from './dialogs.tsx';
import { CompanyChip, StatusBadge } from './parts.tsx';
import { TaskAttachments } from './TaskAttachments.tsx';
import { EditForm } from './TaskEditForm.tsx';

/** Side panel of one task, opened by `task=<id>`; full screen on narrow windows. */
export function TaskSheet({ taskId, onOpenTask, onClose }: { taskId: string; onOpenTask: (id: string) => void; onClose: () => void }) {
  return (
    <Primitive.Root open onOpenChange={(o) => !o && onClose()}>
      <Primitive.Portal>
        <Primitive.Overlay className="dialog-overlay" />
        <Primitive.Content className="task-sheet" aria-describedby={undefined} onEscapeKeyDown={keepDialogForSuggestions}>
          <TaskSheetBody key={taskId} taskId={taskId} onOpenTask={onOpenTask} onClose={onClose} />
        </Primitive.Content>
      </Primitive.Portal>
    </Primitive.Root>
  );
}

function TaskSheetBody({ taskId, onOpenTask, onClose }: { taskId: string; onOpenTask: (id: string) => void; onClose: () => void }) {
  const { key, me, scope } = useScope();
  const query = useQuery(taskQuery(key, taskId));
  const companyName = useCompanyName();
  const close = (
    <Primitive.Close asChild>
      <button type="button" className="button button--ghost button--icon" aria-label="Cerrar">
        <X size={18} aria-hidden="true" />
      </button>
    </Primitive.Close>
  );
  if (query.isPending && query.fetchStatus === 'paused') {
    // Without a connection a task that was never opened here has nothing to show until it returns.
    return (
      <>
        <div className="dialog__head">
          <Primitive.Title className="dialog__title">Tarea</Primitive.Title>
          {close}
        </div>
        <div className="stack">
          <p>Esta tarea no está guardada en este equipo. Conéctate para abrirla.</p>
          <button type="button" className="button button--outline" onClick={onClose}>
            Volver a la lista
          </button>
        </div>
      </>
    );
  }
  if (query.isPending) {
    return (
      <>
        <div className="dialog__head">
          <Primitive.Title className="dialog__title">Cargando tarea…</Primitive.Title>
          {close}
        </div>
        <div className="stack">
          <Skeleton width="60%" />
          <Skeleton />
          <Skeleton width="80%" />
        </div>
      </>
    );
  }
  if (showsError(query) || !query.data) {
    const notFound = query.error instanceof ApiError && query.error.status === 404;
    return (
      <>
        <div className="dialog__head">
          <Primitive.Title className="dialog__title">Tarea</Primitive.Title>
          {close}
        </div>
        {notFound ? (
          <div className="stack">
            <p>Este registro no existe o no tienes acceso.</p>
            <button type="button" className="button button--outline" onClick={onClose}>
              Volver a la lista
            </button>
          </div>
        ) : (
          <QueryError error={query.error} onRetry={() => void query.refetch()} />
        )}
      </>
    );
  }
  const task = query.data;
  const company = me.companies.find((c) => c.id === task.companyId);
  return (
    <>
      <div className="dialog__head">
        <Primitive.Title className="dialog__title">{task.title}</Primitive.Title>
        {close}
      </div>
      <div className="task-sheet__body stack">
        {scope.kind === 'corporate' && company && <CompanyChip name={company.name} color={company.uiColor} />}
        <TaskHeader task={task} onClose={onClose} companyName={companyName(task.companyId)} />
        <EditForm task={task} />
        <Subtasks task={task} onOpenTask={onOpenTask} />
        <TaskAttachments task={task} />
        <Comments type="task" entityId={task.id} companyId={task.companyId} canComment={task.allowedActions.includes('comment')} />
        <Activity taskId={task.id} />
      </div>
    </>
  );
}

function TaskHeader({ task, onClose, companyName }: { task: TaskDetail; onClose: () => void; companyName: string | null }) {
  const connected = useStore(connectionStore);
  const runCommand = useTaskCommand();
  const restore = useRestoreTask();
  const remove = useDeleteTask();
  const [dialog, setDialog] = useState<TransitionRequest | null>(null);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const failure = runCommand.error ?? restore.error ?? remove.error;

  function command(c: TaskCommand) {
    if (DIALOG_COMMANDS.has(c)) setDialog({ task, command: c, openSubtasks: task.subtasks.filter((s) => s.status !== 'done' && s.status !== 'cancelled').length });
    else runCommand.mutate({ task, command: c });
  }
  const disabled = runCommand.isPending || restore.isPending || remove.isPending || !connected;
  return (
    <section className="stack" aria-label="Estado">
      <div className="actions">
        <StatusBadge status={task.status} />
        {task.deletedAt && <Badge tone="warning">En la papelera</Badge>}
        {task.isOverdue && <Badge tone="danger">Vencida</Badge>}
      </div>
      {confirmDelete ? (
        <InlineConfirm
          question="¿Enviar la tarea a la papelera? Se puede restaurar durante 30 días."
          confirmLabel="Eliminar"
          disabled={disabled}
          onConfirm={() =>
            remove.mutate(task, {
              onSuccess: () => {
                setConfirmDelete(false);
                onClose();
              },
            })
          }
          onCancel={() => setConfirmDelete(false)}
        />
      ) : (
        <div className="actions">
          {commandsOf(task).map((c) => (
            <button
              key={c}
              type="button"
              className={`button button--small ${c === 'complete' ? 'button--primary' : 'button--outline'}`}
              disabled={disabled}
              onClick={() => command(c)}
            >
              {COMMAND_LABEL[c]}
            </button>
          ))}
          {task.allowedActions.includes('delete') && (
            <button type="button" className="button button--small button--ghost" disabled={disabled} onClick={() => setConfirmDelete(true)}>
              Eliminar
            </button>
          )}
          {task.allowedActions.includes('restore') && (
            <button type="button" className="button button--small button--outline" disabled={disabled} onClick={() => restore.mutate(task)}>
              Restaurar
            </button>
          )}
        </div>
      )}
      {!connected && commandsOf(task).length > 0 && <p className="small text-warning">Sin conexión: los cambios de estado necesitan conexión.</p>}
      {task.status === 'blocked' && task.blockedReason && <p className="text-danger">Bloqueada: {task.blockedReason}</p>}
      {task.status === 'cancelled' && task.cancelledReason && <p>Motivo de cancelación: {task.cancelledReason}</p>}
      {failure && <Alert tone="danger">{errorMessage(failure, companyName)}</Alert>}
      <TransitionDialog request={dialog} onClose={() => setDialog(null)} />
    </section>
  );
}

const subtaskSchema = z.object({ title: z.string().trim().min(1, 'Escribe el título de la subtarea.') });
type SubtaskForm = z.input<typeof subtaskSchema>;

/** A new subtask goes through the outbox like a new task: it carries the parent's company and project. */
function Subtasks({ task, onOpenTask }: { task: TaskDetail; onOpenTask: (id: string) => void }) {
  const { can } = useScope();
  const ids = useId();
  const create = useOfflineMutation(createTask);
  const queued = usePendingOf(createTask, (p) => p.parentTaskId === task.id);
  const [error, setError] = useState<string | null>(null);
  const form = useForm<SubtaskForm>({ resolver: zodResolver(subtaskSchema), reValidateMode: 'onSubmit', defaultValues: { title: '' } });
  const done = task.subtasks.filter((s) => s.status === 'done').length;
  const canAdd = can('tasks', 'create') && task.status !== 'done' && task.status !== 'cancelled' && !task.parentTaskId && !task.deletedAt;
  const add = form.handleSubmit(async ({ title }) => {
    setError(null);
    try {
      await create.mutateAsync({ payload: { title: title.trim(), parentTaskId: task.id, projectId: task.projectId }, companyId: task.companyId });
      form.reset({ title: '' });
    } catch (err) {
      setError(errorMessage(err));
    }
  });
  const shown = error ?? firstError(form.formState.errors);
  return (
    <section aria-labelledby={`${ids}-h`} className="stack">
      <h3 id={`${ids}-h`}>
        Subtareas ({done}/{task.subtasks.length})
      </h3>
      {task.subtasks.length === 0 ? (
        <p className="muted">Sin subtareas.</p>
      ) : (
        <ul className="plain-list">
          {task.subtasks.map((s) => (
            <li key={s.id}>
              <StatusBadge status={s.status} />{' '}
              <button type="button" className="link-button" onClick={() => onOpenTask(s.id)}>
                {s.title}
              </button>
            </li>
          ))}
        </ul>
      )}
      {queued.length > 0 && (
        <ul className="plain-list" aria-label="Subtareas por enviar">
          {queued.map((entry) => (
            <li key={entry.id}>
              {entry.payload.title}{' '}
              <span className="small text-warning">
                {entry.status === 'conflict' || entry.status === 'rejected'
                  ? 'No se pudo enviar: revísalo en «Cambios pendientes».'
                  : 'Guardada en este equipo: se enviará al reconectar.'}
              </span>
            </li>
          ))}
        </ul>
      )}
      {canAdd && (
        <form className="field__with-action" onSubmit={add} noValidate>
          <label className="visually-hidden" htmlFor={`${ids}-new`}>
            Nueva subtarea
          </label>
          <input id={`${ids}-new`} placeholder="Nueva subtarea" maxLength={200} {...form.register('title')} />
          <button type="submit" className="button button--outline button--small" disabled={create.isPending}>
            Agregar subtarea
          </button>
        </form>
      )}
      {shown && <p className="text-danger">{shown}</p>}
    </section>
  );
}

/** The history of a task or a project, newest first, older entries on demand. */
export function Activity({ taskId, type = 'task' }: { taskId: string; type?: EntityType }) {
  const ids = useId();
  const { key } = useScope();
  const query = useInfiniteQuery(activityQuery(key, type, taskId));
  const entries = query.data?.pages.flatMap((p) => p.items) ?? [];
  return (
    <section aria-labelledby={`${ids}-h`} className="stack">
      <h3 id={`${ids}-h`}>Actividad</h3>
      {query.isPending ? (
        <Skeleton width="60%" />
      ) : showsError(query) || !query.data ? (
        <p className="text-danger">{errorMessage(query.error)}</p>
      ) : entries.length === 0 ? (
        <p className="muted">Sin actividad todavía.</p>
      ) : (
        <ul className="plain-list">
          {entries.map((a) => (
            <li key={a.id} className="small">
              <span className="muted">{formatDue(a.at)}</span> {a.summary}
            </li>
          ))}
        </ul>
      )}
      {query.hasNextPage && (
        <button type="button" className="link-button" disabled={query.isFetchingNextPage} onClick={() => void query.fetchNextPage()}>
          Ver actividad anterior
        </button>
      )}
    </section>
  );
}

