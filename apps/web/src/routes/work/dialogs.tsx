import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useId, useState, type FormEvent } from 'react';
import { Dialog } from '../../components/Dialog.tsx';
import { Alert } from '../../components/elements.tsx';
import { SaveButton } from '../../components/SaveButton.tsx';
import { ApiError, errorMessage } from '../../lib/errors.ts';
import { getOutbox, submitOffline } from '../../lib/offline/controller.ts';
import type { OutboxEntry } from '../../lib/offline/outbox.ts';
import { useScope } from '../../lib/scope.tsx';
import {
  assigneesQuery,
  COMMAND_LABEL,
  dueOf,
  invalidateWork,
  runCommand,
  taskTypesQuery,
  type TaskCommand,
  type TaskCommandBody,
  type TaskCreateBody,
  type TaskDetail,
  type TaskPriority,
  type Task,
} from './model.ts';
import { DueFields, PriorityPicker } from './parts.tsx';

export function useCompanyName() {
  const { me } = useScope();
  return (id: string | null | undefined) => me.companies.find((c) => c.id === id)?.name ?? null;
}

/** "Nueva tarea": saved through the outbox, so it works without a connection. */
export function NewTaskDialog({
  open,
  onOpenChange,
  onCreated,
  projectId,
  amend,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onCreated: (task: TaskDetail) => void;
  projectId?: string;
  /** A creation still waiting in the outbox, edited in place before it is sent. */
  amend?: OutboxEntry | null;
}) {
  const { me, scope } = useScope();
  const client = useQueryClient();
  const companyName = useCompanyName();
  const ids = useId();
  const creatable = me.companies.filter((c) => c.permissions.includes('tasks:create'));
  const fixed = scope.kind === 'company' ? scope.company.id : null;
  const [companyId, setCompanyId] = useState<string>(fixed ?? '');
  const [title, setTitle] = useState('');
  const [taskType, setTaskType] = useState('general');
  const [assigneeId, setAssigneeId] = useState('');
  const [priority, setPriority] = useState<TaskPriority>('medium');
  const [date, setDate] = useState('');
  const [time, setTime] = useState('');
  const [description, setDescription] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState(false);

  useEffect(() => {
    if (!open) return;
    const queued = amend?.payload as TaskCreateBody | undefined;
    setCompanyId(amend?.companyId ?? fixed ?? '');
    setTitle(queued?.title ?? '');
    setTaskType(queued?.taskType ?? 'general');
    setAssigneeId(queued?.assigneeId ?? '');
    setPriority(queued?.priority ?? 'medium');
    setDate(queued?.due?.date ?? '');
    setTime(queued?.due?.time ?? '');
    setDescription(queued?.description ?? '');
    setError(null);
  }, [open, fixed, amend]);

  const types = useQuery({ ...taskTypesQuery(companyId || null), enabled: open && !!companyId });
  const people = useQuery({ ...assigneesQuery(companyId || null), enabled: open && !!companyId });
  const chosenType = types.data?.find((t) => t.key === taskType);

  async function submit(e: FormEvent) {
    e.preventDefault();
    if (!companyId) return setError('Elige la empresa de la tarea.');
    if (!title.trim()) return setError('Escribe el título de la tarea.');
    setError(null);
    setPending(true);
    const body: TaskCreateBody = {
      title: title.trim(),
      description: description.trim() ? description : null,
      projectId: projectId ?? null,
      taskType,
      assigneeId: assigneeId || null,
      priority,
      due: dueOf(date, time),
    };
    if (amend) {
      setPending(false);
      if (getOutbox().amend(amend.id, { ...(amend.payload as TaskCreateBody), ...body })) onOpenChange(false);
      else setError('Esta tarea ya se está enviando: ábrela en la lista cuando llegue para editarla.');
      return;
    }
    try {
      const outcome = await submitOffline<TaskDetail>('tasks.create', body, { companyId });
      if (outcome.kind === 'sent') {
        void invalidateWork(client);
        onCreated(outcome.result);
      }
      onOpenChange(false);
    } catch (err) {
      setError(errorMessage(err, companyName(companyId)));
    } finally {
      setPending(false);
    }
  }

  const disabled = !companyId;
  return (
    <Dialog open={open} onOpenChange={onOpenChange} title={amend ? 'Editar tarea por enviar' : 'Nueva tarea'} preventClose={pending}>
      <form className="form" onSubmit={submit} noValidate>
        {scope.kind === 'corporate' && !amend && (
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-company`}>
              Empresa
            </label>
            <select
              id={`${ids}-company`}
              value={companyId}
              aria-describedby={`${ids}-company-hint`}
              onChange={(e) => {
                setCompanyId(e.target.value);
                setAssigneeId('');
              }}
            >
              <option value="">Elige una empresa</option>
              {creatable.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.name}
                </option>
              ))}
            </select>
            <p className="field__hint" id={`${ids}-company-hint`}>
              Obligatoria en la vista Corporativo.
            </p>
          </div>
        )}
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-title`}>
            Título
          </label>
          <input id={`${ids}-title`} value={title} maxLength={200} onChange={(e) => setTitle(e.target.value)} autoFocus />
        </div>
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-project`}>
            Proyecto
          </label>
          <select id={`${ids}-project`} value={projectId ?? ''} disabled>
            <option value="">Sin proyecto</option>
            {projectId && <option value={projectId}>{projectId}</option>}
          </select>
        </div>
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-type`}>
            Tipo
          </label>
          <select id={`${ids}-type`} value={taskType} disabled={disabled} onChange={(e) => setTaskType(e.target.value)}>
            {!types.data?.some((t) => t.key === 'general') && <option value="general">General</option>}
            {types.data?.map((t) => (
              <option key={t.key} value={t.key}>
                {t.name}
              </option>
            ))}
          </select>
          {chosenType?.requiresEvidence && <p className="field__hint">Exige evidencia para terminar.</p>}
        </div>
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-assignee`}>
            Responsable
          </label>
          <select id={`${ids}-assignee`} value={assigneeId} disabled={disabled} onChange={(e) => setAssigneeId(e.target.value)}>
            <option value="">Sin responsable</option>
            {people.data?.map((p) => (
              <option key={p.id} value={p.id}>
                {p.displayName}
              </option>
            ))}
          </select>
        </div>
        <div className="field">
          <span className="field__label">Prioridad</span>
          <PriorityPicker value={priority} onChange={setPriority} disabled={disabled} />
        </div>
        <DueFields
          value={{ date, time }}
          disabled={disabled}
          hint="Hora de la Ciudad de México."
          onChange={(due) => {
            setDate(due.date);
            setTime(due.time);
          }}
        />
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-description`}>
            Descripción
          </label>
          <textarea
            id={`${ids}-description`}
            rows={4}
            maxLength={20000}
            value={description}
            disabled={disabled}
            onChange={(e) => setDescription(e.target.value)}
          />
        </div>
        {error && <Alert tone="danger">{error}</Alert>}
        <div className="dialog__actions">
          <button type="button" className="button button--outline" onClick={() => onOpenChange(false)} disabled={pending}>
            Cancelar
          </button>
          <SaveButton pending={pending} offlineCapable>
            {amend ? 'Guardar cambios' : 'Crear tarea'}
          </SaveButton>
        </div>
      </form>
    </Dialog>
  );
}

export interface TransitionRequest {
  task: Task;
  command: TaskCommand;
  /** Open subtasks, when known (the detail has them; the board only counts). */
  openSubtasks?: number;
}

/** Block, complete, cancel and reopen ask before they are sent. */
export function TransitionDialog({
  request,
  onClose,
  onDone,
}: {
  request: TransitionRequest | null;
  onClose: () => void;
  onDone?: (task: TaskDetail) => void;
}) {
  const client = useQueryClient();
  const companyName = useCompanyName();
  const ids = useId();
  const [reason, setReason] = useState('');
  const [assigneeId, setAssigneeId] = useState('');
  const [evidenceNote, setEvidenceNote] = useState('');
  const [cascade, setCascade] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState(false);
  const task = request?.task;
  const command = request?.command;
  const openSubtasks = request ? (request.openSubtasks ?? request.task.subtaskCounts.open) : 0;

  useEffect(() => {
    setReason('');
    setAssigneeId(request?.task.assignee?.id ?? '');
    setEvidenceNote('');
    setCascade(false);
    setError(null);
  }, [request]);

  const people = useQuery({ ...assigneesQuery(task?.companyId ?? null), enabled: command === 'complete' });
  if (!request || !task || !command) return null;
  const needsReason = command === 'block' || command === 'cancel' || command === 'reopen';
  const label = command === 'cancel' ? 'Cancelar tarea' : COMMAND_LABEL[command];

  async function submit(e: FormEvent) {
    e.preventDefault();
    if (!task || !command) return;
    const extra: Partial<TaskCommandBody> = {};
    if (needsReason) {
      if (!reason.trim()) return setError('Escribe el motivo.');
      extra.reason = reason.trim();
    }
    if (command === 'complete') {
      if (!assigneeId) return setError('Elige quién es responsable.');
      if (assigneeId !== task.assignee?.id) extra.assigneeId = assigneeId;
      if (evidenceNote.trim()) extra.evidenceNote = evidenceNote.trim();
    }
    if (command === 'cancel' && cascade) extra.cascade = true;
    setError(null);
    setPending(true);
    try {
      const result = await runCommand(task, command, extra);
      void invalidateWork(client);
      onDone?.(result);
      onClose();
    } catch (err) {
      if (err instanceof ApiError && err.code === 'VERSION_CONFLICT') void invalidateWork(client);
      setError(errorMessage(err, companyName(task.companyId)));
    } finally {
      setPending(false);
    }
  }

  const people_ = people.data ?? [];
  const listed = task.assignee && !people_.some((p) => p.id === task.assignee!.id) ? [{ id: task.assignee.id, displayName: task.assignee.displayName }, ...people_] : people_;
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()} title={`${label} «${task.title}»`} preventClose={pending}>
      <form className="form" onSubmit={submit} noValidate>
        {needsReason && (
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-reason`}>
              Motivo
            </label>
            <textarea id={`${ids}-reason`} rows={3} maxLength={1000} value={reason} onChange={(e) => setReason(e.target.value)} />
          </div>
        )}
        {command === 'complete' && (
          <>
            <div className="field">
              <label className="field__label" htmlFor={`${ids}-assignee`}>
                Responsable
              </label>
              <select
                id={`${ids}-assignee`}
                value={assigneeId}
                aria-describedby={`${ids}-assignee-hint`}
                onChange={(e) => setAssigneeId(e.target.value)}
              >
                <option value="">{people.isLoading ? 'Cargando…' : 'Elige una persona'}</option>
                {listed.map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.displayName}
                  </option>
                ))}
              </select>
              <p className="field__hint" id={`${ids}-assignee-hint`}>
                Obligatorio para terminar.
              </p>
            </div>
            {task.requiresEvidence && (
              <p className="form__note">
                Este tipo de tarea exige evidencia.{task.hasEvidence ? ' Ya tiene evidencia registrada.' : ''}
              </p>
            )}
            <div className="field">
              <label className="field__label" htmlFor={`${ids}-evidence`}>
                Nota de evidencia
              </label>
              <textarea
                id={`${ids}-evidence`}
                rows={3}
                maxLength={5000}
                value={evidenceNote}
                aria-describedby={`${ids}-evidence-hint`}
                onChange={(e) => setEvidenceNote(e.target.value)}
              />
              <p className="field__hint" id={`${ids}-evidence-hint`}>
                {task.requiresEvidence ? 'Describe qué se entregó o dónde consta.' : 'Opcional.'}
              </p>
            </div>
            {openSubtasks > 0 && (
              <Alert tone="warning">
                {openSubtasks === 1 ? '1 subtarea abierta.' : `${openSubtasks} subtareas abiertas.`} Termínalas o cancélalas primero.
              </Alert>
            )}
          </>
        )}
        {command === 'cancel' && openSubtasks > 0 && (
          <label className="check">
            <input type="checkbox" checked={cascade} onChange={(e) => setCascade(e.target.checked)} />
            {openSubtasks === 1 ? 'Cancelar también 1 subtarea abierta' : `Cancelar también ${openSubtasks} subtareas abiertas`}
          </label>
        )}
        {error && <Alert tone="danger">{error}</Alert>}
        <div className="dialog__actions">
          <button type="button" className="button button--outline" onClick={onClose} disabled={pending}>
            Volver
          </button>
          <SaveButton pending={pending}>{label}</SaveButton>
        </div>
      </form>
    </Dialog>
  );
}
