import { useInfiniteQuery, useQuery, useQueryClient } from '@tanstack/react-query';
import { Dialog as Primitive } from 'radix-ui';
import { X } from 'lucide-react';
import { useEffect, useId, useMemo, useRef, useState, type FormEvent } from 'react';
import { Alert, Badge, Skeleton } from '../../components/elements.tsx';
import { ConflictPanel, type ConflictRow } from '../../components/offline/ConflictPanel.tsx';
import { QueryError } from '../../components/QueryError.tsx';
import { SaveButton } from '../../components/SaveButton.tsx';
import { connectionStore, unwrap } from '../../lib/api.ts';
import { api } from '../../lib/client.ts';
import { ApiError, errorMessage, showsError } from '../../lib/errors.ts';
import { submitOffline, usePendingOf } from '../../lib/offline/controller.ts';
import { useScope } from '../../lib/scope.tsx';
import { useStore } from '../../lib/store.ts';
import { useCompanyName, TransitionDialog, type TransitionRequest } from './dialogs.tsx';
import {
  activityQuery,
  assigneesQuery,
  attachmentsQuery,
  COMMAND_LABEL,
  commandsOf,
  commentsQuery,
  DIALOG_COMMANDS,
  dueOf,
  formatDue,
  invalidateWork,
  PRIORITY_LABEL,
  runCommand,
  splitDue,
  taskQuery,
  type Comment,
  type TaskCommand,
  type TaskDetail,
  type TaskPriority,
} from './model.ts';
import { taskConflictFields, type CommentPayload, type TaskChanges, type TaskUpdatePayload } from './offline.ts';
import { CompanyChip, DueFields, PriorityPicker, StatusBadge } from './parts.tsx';

/** Side panel of one task, opened by `task=<id>`; full screen on narrow windows. */
export function TaskSheet({ taskId, onOpenTask, onClose }: { taskId: string; onOpenTask: (id: string) => void; onClose: () => void }) {
  return (
    <Primitive.Root open onOpenChange={(o) => !o && onClose()}>
      <Primitive.Portal>
        <Primitive.Overlay className="dialog-overlay" />
        <Primitive.Content className="task-sheet" aria-describedby={undefined}>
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
        <Attachments task={task} />
        <Comments type="task" entityId={task.id} companyId={task.companyId} canComment={task.allowedActions.includes('comment')} />
        <Activity taskId={task.id} />
      </div>
    </>
  );
}

function TaskHeader({ task, onClose, companyName }: { task: TaskDetail; onClose: () => void; companyName: string | null }) {
  const client = useQueryClient();
  const connected = useStore(connectionStore);
  const [dialog, setDialog] = useState<TransitionRequest | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);

  async function run(fn: () => Promise<unknown>, after?: () => void) {
    setBusy(true);
    setError(null);
    try {
      await fn();
      await invalidateWork(client);
      after?.();
    } catch (err) {
      if (err instanceof ApiError && err.code === 'VERSION_CONFLICT') void invalidateWork(client);
      setError(errorMessage(err, companyName));
    } finally {
      setBusy(false);
    }
  }

  function command(c: TaskCommand) {
    if (DIALOG_COMMANDS.has(c)) setDialog({ task, command: c, openSubtasks: task.subtasks.filter((s) => s.status !== 'done' && s.status !== 'cancelled').length });
    else void run(() => runCommand(task, c));
  }
  const disabled = busy || !connected;
  return (
    <section className="stack" aria-label="Estado">
      <div className="actions">
        <StatusBadge status={task.status} />
        {task.deletedAt && <Badge tone="warning">En la papelera</Badge>}
        {task.isOverdue && <Badge tone="danger">Vencida</Badge>}
      </div>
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
        {task.allowedActions.includes('delete') && !confirmDelete && (
          <button type="button" className="button button--small button--ghost" disabled={disabled} onClick={() => setConfirmDelete(true)}>
            Eliminar
          </button>
        )}
        {task.allowedActions.includes('restore') && (
          <button
            type="button"
            className="button button--small button--outline"
            disabled={disabled}
            onClick={() => void run(() => unwrap(api.POST('/api/v1/tasks/{id}/restore', { params: { path: { id: task.id }, header: { 'X-Company-Id': task.companyId } } as never, body: { version: task.version } })))}
          >
            Restaurar
          </button>
        )}
      </div>
      {confirmDelete && (
        <div className="confirm-inline" role="group" aria-label="Confirmar eliminación">
          <p>¿Enviar la tarea a la papelera? Se puede restaurar durante 30 días.</p>
          <div className="actions">
            <button
              type="button"
              className="button button--small button--danger"
              disabled={disabled}
              onClick={() =>
                void run(
                  () => unwrap(api.DELETE('/api/v1/tasks/{id}', { params: { path: { id: task.id }, query: { version: task.version }, header: { 'X-Company-Id': task.companyId } } as never })),
                  () => {
                    setConfirmDelete(false);
                    onClose();
                  },
                )
              }
            >
              Eliminar
            </button>
            <button type="button" className="button button--small button--outline" onClick={() => setConfirmDelete(false)}>
              Cancelar
            </button>
          </div>
        </div>
      )}
      {!connected && commandsOf(task).length > 0 && <p className="small text-warning">Sin conexión: los cambios de estado necesitan conexión.</p>}
      {task.status === 'blocked' && task.blockedReason && <p className="text-danger">Bloqueada: {task.blockedReason}</p>}
      {task.status === 'cancelled' && task.cancelledReason && <p>Motivo de cancelación: {task.cancelledReason}</p>}
      {error && <Alert tone="danger">{error}</Alert>}
      <TransitionDialog request={dialog} onClose={() => setDialog(null)} />
    </section>
  );
}

interface FormState {
  title: string;
  assigneeId: string;
  priority: TaskPriority;
  date: string;
  time: string;
  projectId: string;
  description: string;
}

function formOf(task: Pick<TaskDetail, 'title' | 'assignee' | 'priority' | 'dueAt' | 'dueAllDay' | 'projectId' | 'description'>): FormState {
  const due = splitDue(task.dueAt, task.dueAllDay);
  return {
    title: task.title,
    assigneeId: task.assignee?.id ?? '',
    priority: task.priority,
    date: due.date,
    time: due.time,
    projectId: task.projectId ?? '',
    description: task.description ?? '',
  };
}

/** The fields that differ from the baseline, in the shape the server takes. */
export function changedFields(base: FormState, form: FormState): TaskChanges {
  const out: TaskChanges = {};
  if (form.title.trim() !== base.title) out.title = form.title.trim();
  if (form.description !== base.description) out.description = form.description === '' ? null : form.description;
  if (form.assigneeId !== base.assigneeId) out.assigneeId = form.assigneeId || null;
  if (form.priority !== base.priority) out.priority = form.priority;
  if (form.projectId !== base.projectId) out.projectId = form.projectId || null;
  if (form.date !== base.date || form.time !== base.time) out.due = dueOf(form.date, form.time);
  return out;
}

function EditForm({ task }: { task: TaskDetail }) {
  const client = useQueryClient();
  const { key } = useScope();
  const ids = useId();
  const companyName = useCompanyName();
  const editable = task.allowedActions.includes('edit');
  const [base, setBase] = useState<{ form: FormState; version: number }>(() => ({ form: formOf(task), version: task.version }));
  const [form, setForm] = useState<FormState>(base.form);
  const [notice, setNotice] = useState<{ tone: 'success' | 'warning'; text: string } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [conflict, setConflict] = useState<TaskDetail | null>(null);
  const [pending, setPending] = useState(false);
  const people = useQuery({ ...assigneesQuery(task.companyId), enabled: editable });
  const changes = changedFields(base.form, form);
  const dirty = Object.keys(changes).length > 0;
  const queued = usePendingOf<TaskUpdatePayload>('tasks.update', (p) => p.taskId === task.id);

  // A newer version from the server becomes the baseline unless the person is mid-edit.
  const latest = useRef(task);
  useEffect(() => {
    if (latest.current === task) return;
    latest.current = task;
    if (!dirty && !conflict && !queued.length && task.version > base.version) {
      const next = formOf(task);
      setBase({ form: next, version: task.version });
      setForm(next);
    }
  }, [task, dirty, conflict, queued.length, base.version]);

  async function submit(e: FormEvent) {
    e.preventDefault();
    if (!form.title.trim()) return setError('El título no puede quedar vacío.');
    if (!dirty) return;
    setError(null);
    setNotice(null);
    setPending(true);
    const payload: TaskUpdatePayload = { taskId: task.id, title: form.title.trim() || task.title, changes };
    try {
      const outcome = await submitOffline<TaskDetail>('tasks.update', payload, { companyId: task.companyId, expectedVersion: base.version });
      if (outcome.kind === 'sent') {
        const next = formOf(outcome.result);
        setBase({ form: next, version: outcome.result.version });
        setForm(next);
        client.setQueryData(taskQuery(key, task.id).queryKey, outcome.result);
        setNotice({ tone: 'success', text: 'Cambios guardados.' });
      } else {
        // Later edits chain on this one inside the outbox; the form moves on from what was typed.
        setBase((b) => ({ form: { ...form, title: form.title.trim() }, version: b.version }));
        setNotice({ tone: 'warning', text: 'Guardado en este equipo: se enviará al reconectar.' });
      }
    } catch (err) {
      if (err instanceof ApiError && err.code === 'VERSION_CONFLICT' && err.body.current) setConflict(err.body.current as TaskDetail);
      else setError(errorMessage(err, companyName(task.companyId)));
    } finally {
      setPending(false);
    }
  }

  const rows: ConflictRow[] = conflict
    ? taskConflictFields(changes, conflict).map((f) => ({ label: f.label, mine: f.mine, current: f.theirs }))
    : [];
  const assigneeListed = task.assignee && !(people.data ?? []).some((p) => p.id === task.assignee!.id);
  const lostAccess = task.assignee && !task.assignee.hasAccess && form.assigneeId === task.assignee.id;
  const set = <K extends keyof FormState>(field: K, value: FormState[K]) => {
    setForm((f) => ({ ...f, [field]: value }));
    setNotice(null);
  };
  return (
    <section aria-labelledby={`${ids}-h`} className="stack">
      <h3 id={`${ids}-h`} className="visually-hidden">
        Datos de la tarea
      </h3>
      <form className="form" onSubmit={submit} noValidate>
        <fieldset disabled={!editable} className="stack">
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-title`}>
              Título
            </label>
            <input id={`${ids}-title`} value={form.title} maxLength={200} onChange={(e) => set('title', e.target.value)} />
          </div>
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-assignee`}>
              Responsable
            </label>
            <select id={`${ids}-assignee`} value={form.assigneeId} onChange={(e) => set('assigneeId', e.target.value)} aria-describedby={lostAccess ? `${ids}-lost` : undefined}>
              <option value="">Sin responsable</option>
              {assigneeListed && task.assignee && (
                <option value={task.assignee.id}>{task.assignee.hasAccess ? task.assignee.displayName : `${task.assignee.displayName} (sin acceso)`}</option>
              )}
              {people.data?.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.displayName}
                </option>
              ))}
            </select>
            {lostAccess && (
              <p className="field__hint text-warning" id={`${ids}-lost`}>
                Esta persona ya no tiene acceso a tareas en la empresa: reasigna la tarea.
              </p>
            )}
          </div>
          <div className="field">
            <span className="field__label">Prioridad</span>
            <PriorityPicker value={form.priority} onChange={(p) => set('priority', p)} disabled={!editable} />
          </div>
          <DueFields
            value={form}
            onChange={(due) => (due.date === form.date ? set('time', due.time) : setForm((f) => ({ ...f, ...due })))}
          />
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-project`}>
              Proyecto
            </label>
            <select
              id={`${ids}-project`}
              value={form.projectId}
              disabled={!!task.parentTaskId}
              onChange={(e) => set('projectId', e.target.value)}
              aria-describedby={task.parentTaskId ? `${ids}-project-hint` : undefined}
            >
              <option value="">Sin proyecto</option>
              {task.project && <option value={task.project.id}>{`${task.project.code} ${task.project.name}`}</option>}
            </select>
            {task.parentTaskId && (
              <p className="field__hint" id={`${ids}-project-hint`}>
                Las subtareas siguen el proyecto de su tarea principal.
              </p>
            )}
          </div>
          <EvidenceRule task={task} />
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-description`}>
              Descripción
            </label>
            <textarea id={`${ids}-description`} rows={5} maxLength={20000} value={form.description} onChange={(e) => set('description', e.target.value)} />
          </div>
        </fieldset>
        {conflict && (
          <ConflictPanel
            rows={rows}
            onKeepMine={() => {
              setBase({ form: formOf(conflict), version: conflict.version });
              setConflict(null);
            }}
            onUseCurrent={() => {
              const next = formOf(conflict);
              setBase({ form: next, version: conflict.version });
              setForm(next);
              setConflict(null);
              client.setQueryData(taskQuery(key, task.id).queryKey, conflict);
            }}
          />
        )}
        {error && <Alert tone="danger">{error}</Alert>}
        {notice && <p className={notice.tone === 'success' ? 'text-success' : 'text-warning'} role="status">{notice.text}</p>}
        {editable && (
          <SaveButton pending={pending} disabled={!dirty || !!conflict} offlineCapable>
            Guardar cambios
          </SaveButton>
        )}
      </form>
    </section>
  );
}

function EvidenceRule({ task }: { task: TaskDetail }) {
  const client = useQueryClient();
  const connected = useStore(connectionStore);
  const [error, setError] = useState<string | null>(null);
  const canSet = task.allowedActions.includes('set_evidence_rule');
  const editable = task.allowedActions.includes('edit');
  async function toggle() {
    setError(null);
    try {
      await unwrap(
        api.PATCH('/api/v1/tasks/{id}/evidence-rule', {
          params: { path: { id: task.id }, header: { 'X-Company-Id': task.companyId } } as never,
          body: { requiresEvidence: !task.requiresEvidence, version: task.version },
        }),
      );
      await invalidateWork(client);
    } catch (err) {
      setError(errorMessage(err));
    }
  }
  return (
    <div className="field">
      <p>
        Tipo: {task.taskTypeName}
        {task.requiresEvidence ? ', exige evidencia' : ', sin evidencia obligatoria'}
        {!canSet && editable && ' (la regla la cambia la Dirección)'}
      </p>
      {canSet && (
        <button type="button" className="button button--small button--outline" disabled={!connected} onClick={() => void toggle()}>
          {task.requiresEvidence ? 'Dejar de exigir evidencia' : 'Exigir evidencia'}
        </button>
      )}
      {error && <p className="text-danger">{error}</p>}
    </div>
  );
}

function Subtasks({ task, onOpenTask }: { task: TaskDetail; onOpenTask: (id: string) => void }) {
  const client = useQueryClient();
  const { can } = useScope();
  const connected = useStore(connectionStore);
  const ids = useId();
  const [title, setTitle] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState(false);
  const done = task.subtasks.filter((s) => s.status === 'done').length;
  const canAdd = can('tasks', 'create') && task.status !== 'done' && task.status !== 'cancelled' && !task.parentTaskId && !task.deletedAt;
  async function add(e: FormEvent) {
    e.preventDefault();
    if (!title.trim()) return setError('Escribe el título de la subtarea.');
    setError(null);
    setPending(true);
    try {
      await unwrap(
        api.POST('/api/v1/tasks', {
          params: { header: { 'X-Company-Id': task.companyId, 'Idempotency-Key': crypto.randomUUID() } } as never,
          body: { title: title.trim(), parentTaskId: task.id, projectId: task.projectId },
        }),
      );
      setTitle('');
      await invalidateWork(client);
    } catch (err) {
      setError(errorMessage(err));
    } finally {
      setPending(false);
    }
  }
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
      {canAdd && (
        <form className="field__with-action" onSubmit={add} noValidate>
          <label className="visually-hidden" htmlFor={`${ids}-new`}>
            Nueva subtarea
          </label>
          <input id={`${ids}-new`} placeholder="Nueva subtarea" maxLength={200} value={title} onChange={(e) => setTitle(e.target.value)} />
          <button type="submit" className="button button--outline button--small" disabled={!connected || pending}>
            Agregar subtarea
          </button>
        </form>
      )}
      {error && <p className="text-danger">{error}</p>}
    </section>
  );
}

function Attachments({ task }: { task: TaskDetail }) {
  const query = useQuery(attachmentsQuery(task.id));
  const ids = useId();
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
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function Comments({ type, entityId, companyId, canComment }: { type: 'task' | 'project'; entityId: string; companyId: string; canComment: boolean }) {
  const client = useQueryClient();
  const ids = useId();
  const query = useQuery(commentsQuery(type, entityId));
  const people = useQuery({ ...assigneesQuery(companyId), enabled: canComment });
  const pendingComments = usePendingOf<CommentPayload>('work.comment', (p) => p.entityType === type && p.entityId === entityId);
  const [body, setBody] = useState('');
  const [mentions, setMentions] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState(false);
  const nameOf = useMemo(() => new Map((people.data ?? []).map((p) => [p.id, p.displayName])), [people.data]);

  async function submit(e: FormEvent) {
    e.preventDefault();
    if (!body.trim()) return setError('Escribe el comentario.');
    setError(null);
    setPending(true);
    try {
      const payload: CommentPayload = { entityType: type, entityId, body: body.trim(), mentions };
      const outcome = await submitOffline('work.comment', payload, { companyId });
      setBody('');
      setMentions([]);
      if (outcome.kind === 'sent') {
        void client.invalidateQueries({ queryKey: ['comments', type, entityId] });
        void client.invalidateQueries({ queryKey: ['activity'] });
      }
    } catch (err) {
      setError(errorMessage(err));
    } finally {
      setPending(false);
    }
  }
  return (
    <section aria-labelledby={`${ids}-h`} className="stack">
      <h3 id={`${ids}-h`}>Comentarios</h3>
      {query.isPending ? (
        <Skeleton width="70%" />
      ) : showsError(query) || !query.data ? (
        <QueryError error={query.error} onRetry={() => void query.refetch()} />
      ) : query.data.length === 0 ? (
        <p className="muted">Sin comentarios todavía.</p>
      ) : (
        <ul className="comment-list">
          {query.data.map((c) => (
            <CommentItem key={c.id} comment={c} />
          ))}
        </ul>
      )}
      {pendingComments.length > 0 && (
        <ul className="comment-list" aria-label="Comentarios por enviar">
          {pendingComments.map((entry) => (
            <li key={entry.id} className="comment comment--pending">
              <p>{(entry.payload as CommentPayload).body}</p>
              <p className="small text-warning">
                {entry.status === 'conflict' || entry.status === 'rejected'
                  ? 'No se pudo enviar: revísalo en «Cambios pendientes».'
                  : 'Pendiente de envío: se publicará al reconectar.'}
              </p>
            </li>
          ))}
        </ul>
      )}
      {canComment && (
        <form className="form" onSubmit={submit} noValidate>
          <label className="visually-hidden" htmlFor={`${ids}-body`}>
            Comentario
          </label>
          <textarea id={`${ids}-body`} rows={3} maxLength={5000} placeholder="Escribe un comentario…" value={body} onChange={(e) => setBody(e.target.value)} />
          {mentions.length > 0 && (
            <div className="actions">
              {mentions.map((id) => (
                <span key={id} className="mention-chip">
                  @{nameOf.get(id) ?? id}
                  <button
                    type="button"
                    className="button button--ghost button--icon"
                    aria-label={`Quitar mención de ${nameOf.get(id) ?? id}`}
                    onClick={() => setMentions((m) => m.filter((x) => x !== id))}
                  >
                    <X size={14} aria-hidden="true" />
                  </button>
                </span>
              ))}
            </div>
          )}
          <div className="field">
            <label className="visually-hidden" htmlFor={`${ids}-mention`}>
              Mencionar a…
            </label>
            <select
              id={`${ids}-mention`}
              value=""
              onChange={(e) => e.target.value && setMentions((m) => [...m, e.target.value])}
            >
              <option value="">Mencionar a…</option>
              {(people.data ?? [])
                .filter((p) => !mentions.includes(p.id))
                .map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.displayName}
                  </option>
                ))}
            </select>
          </div>
          {error && <p className="text-danger">{error}</p>}
          <SaveButton pending={pending} offlineCapable>
            Comentar
          </SaveButton>
        </form>
      )}
    </section>
  );
}

function CommentItem({ comment }: { comment: Comment }) {
  const client = useQueryClient();
  const connected = useStore(connectionStore);
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(comment.body);
  const [conflict, setConflict] = useState<Comment | null>(null);
  const [version, setVersion] = useState(comment.version);
  const [confirm, setConfirm] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const refresh = () => Promise.all([client.invalidateQueries({ queryKey: ['comments'] }), client.invalidateQueries({ queryKey: ['activity'] })]);
  async function save(e: FormEvent) {
    e.preventDefault();
    if (!text.trim()) return setError('Escribe el comentario.');
    setError(null);
    try {
      await unwrap(
        api.PATCH('/api/v1/comments/{id}', {
          params: { path: { id: comment.id }, header: { 'X-Company-Id': comment.companyId } } as never,
          body: { body: text.trim(), mentions: comment.mentions.map((m) => m.id), version },
        }),
      );
      setEditing(false);
      await refresh();
    } catch (err) {
      if (err instanceof ApiError && err.code === 'VERSION_CONFLICT' && err.body.current) setConflict(err.body.current as Comment);
      else setError(errorMessage(err));
    }
  }
  async function remove() {
    try {
      await unwrap(api.DELETE('/api/v1/comments/{id}', { params: { path: { id: comment.id }, query: { version: comment.version }, header: { 'X-Company-Id': comment.companyId } } as never }));
      await refresh();
    } catch (err) {
      setError(errorMessage(err));
    }
  }
  return (
    <li className="comment">
      <p className="small muted">
        <strong>{comment.author.displayName}</strong> · {formatDue(comment.createdAt)}
        {comment.editedAt && ' (editado)'}
      </p>
      {editing ? (
        <form className="form" onSubmit={save} noValidate>
          <label className="visually-hidden" htmlFor={`edit-${comment.id}`}>
            Texto
          </label>
          <textarea id={`edit-${comment.id}`} rows={3} maxLength={5000} value={text} onChange={(e) => setText(e.target.value)} />
          {conflict && (
            <ConflictPanel
              rows={[{ label: 'Texto', mine: text, current: conflict.body }]}
              onKeepMine={() => {
                setVersion(conflict.version);
                setConflict(null);
              }}
              onUseCurrent={() => {
                setText(conflict.body);
                setVersion(conflict.version);
                setConflict(null);
              }}
            />
          )}
          <div className="actions">
            <button type="button" className="button button--small button--outline" onClick={() => setEditing(false)}>
              Descartar
            </button>
            <SaveButton pending={false} disabled={!!conflict}>
              Guardar comentario
            </SaveButton>
          </div>
        </form>
      ) : (
        <p className="comment__body">{comment.body}</p>
      )}
      {comment.mentions.length > 0 && <p className="small muted">Menciona a {comment.mentions.map((m) => m.displayName).join(', ')}</p>}
      {!editing && (
        <div className="actions">
          {comment.canEdit && (
            <button type="button" className="link-button" disabled={!connected} onClick={() => setEditing(true)}>
              Editar
            </button>
          )}
          {comment.canDelete &&
            (confirm ? (
              <span className="confirm-inline">
                ¿Eliminar este comentario?{' '}
                <button type="button" className="button button--small button--danger" disabled={!connected} onClick={() => void remove()}>
                  Eliminar
                </button>{' '}
                <button type="button" className="button button--small button--outline" onClick={() => setConfirm(false)}>
                  Cancelar
                </button>
              </span>
            ) : (
              <button type="button" className="link-button" disabled={!connected} onClick={() => setConfirm(true)}>
                Eliminar
              </button>
            ))}
        </div>
      )}
      {error && <p className="text-danger">{error}</p>}
    </li>
  );
}

function Activity({ taskId }: { taskId: string }) {
  const ids = useId();
  const query = useInfiniteQuery(activityQuery('task', taskId));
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

export { PRIORITY_LABEL };
