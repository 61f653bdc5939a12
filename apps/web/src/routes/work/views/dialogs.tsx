import { zodResolver } from '@hookform/resolvers/zod';
import { useQuery } from '@tanstack/react-query';
import { useEffect, useId, useState } from 'react';
import { Controller, useForm } from 'react-hook-form';
import { ProjectSelector } from '../../../components/LinkSelectors.tsx';
import { z } from '../../../lib/zod.ts';
import { Dialog } from '../../../components/Dialog.tsx';
import { Alert } from '../../../components/elements.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { errorMessage } from '../../../lib/errors.ts';
import { dayValue, firstError, timeValue } from '../../../lib/form.ts';
import { getOutbox, useOfflineMutation, type PendingEntry } from '../../../lib/offline/controller.ts';
import { useScope } from '../../../lib/scope.tsx';
import { assigneesQuery, taskTypesQuery, useTaskCommand } from '../api.ts';
import { COMMAND_LABEL, dueOf, PRIORITIES, type Task, type TaskCard, type TaskCommand, type TaskCommandBody, type TaskCreateBody, type TaskDetail, type TaskPriority } from '../model.ts';
import { createTask } from '../offline.ts';
import { DueFields, PriorityPicker } from './parts.tsx';

export function useCompanyName() {
  const { me } = useScope();
  return (id: string | null | undefined) => me.companies.find((c) => c.id === id)?.name ?? null;
}

const newTaskSchema = z.object({
  companyId: z.string().min(1, 'Elige la empresa de la tarea.'),
  title: z.string().trim().min(1, 'Escribe el título de la tarea.'),
  taskType: z.string(),
  assigneeId: z.string(),
  projectId: z.string(),
  priority: z.enum(PRIORITIES as [TaskPriority, ...TaskPriority[]]),
  date: dayValue,
  time: timeValue,
  description: z.string(),
});
type NewTaskForm = z.input<typeof newTaskSchema>;

function newTaskDefaults(companyId: string, queued?: TaskCreateBody, projectId?: string): NewTaskForm {
  return {
    companyId,
    projectId: queued?.projectId ?? projectId ?? '',
    title: queued?.title ?? '',
    taskType: queued?.taskType ?? 'general',
    assigneeId: queued?.assigneeId ?? '',
    priority: queued?.priority ?? 'medium',
    date: queued?.due?.date ?? '',
    time: queued?.due?.time ?? '',
    description: queued?.description ?? '',
  };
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
  amend?: PendingEntry<TaskCreateBody> | null;
}) {
  const { me, scope, key } = useScope();
  const companyName = useCompanyName();
  const ids = useId();
  const creatable = me.companies.filter((c) => c.permissions.includes('tasks:create'));
  const fixed = scope.kind === 'company' ? scope.company.id : null;
  const create = useOfflineMutation(createTask);
  const [error, setError] = useState<string | null>(null);
  const form = useForm<NewTaskForm>({ resolver: zodResolver(newTaskSchema), reValidateMode: 'onSubmit', defaultValues: newTaskDefaults(fixed ?? '') });
  const { register, handleSubmit, reset, setValue, watch } = form;

  useEffect(() => {
    if (!open) return;
    reset(newTaskDefaults(amend?.companyId ?? fixed ?? '', amend?.payload, projectId));
    setError(null);
  }, [open, fixed, amend, reset, projectId]);

  const [companyId, taskType, priority, date, time] = watch(['companyId', 'taskType', 'priority', 'date', 'time']);
  const types = useQuery({ ...taskTypesQuery(key, companyId || null), enabled: open && !!companyId });
  const people = useQuery({ ...assigneesQuery(key, companyId || null), enabled: open && !!companyId });
  const chosenType = types.data?.find((t) => t.key === taskType);

  const submit = handleSubmit(async (values) => {
    setError(null);
    const body: TaskCreateBody = {
      title: values.title,
      description: values.description.trim() ? values.description : null,
      projectId: values.projectId || null,
      taskType: values.taskType,
      assigneeId: values.assigneeId || null,
      priority: values.priority,
      due: dueOf(values.date, values.time),
    };
    if (amend) {
      if (getOutbox().amend(amend.id, { ...amend.payload, ...body })) onOpenChange(false);
      else setError('Esta tarea ya se está enviando: ábrela en la lista cuando llegue para editarla.');
      return;
    }
    try {
      const outcome = await create.mutateAsync({ payload: body, companyId: values.companyId });
      if (outcome.kind === 'sent') onCreated(outcome.result);
      onOpenChange(false);
    } catch (err) {
      setError(errorMessage(err, companyName(values.companyId)));
    }
  });

  const shown = error ?? firstError(form.formState.errors);
  const pending = create.isPending;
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
              aria-describedby={`${ids}-company-hint`}
              {...register('companyId', {
                onChange: () => {
                  setValue('assigneeId', '');
                  setValue('projectId', '');
                },
              })}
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
          <input id={`${ids}-title`} maxLength={200} autoFocus {...register('title')} />
        </div>
        <Controller
          control={form.control}
          name="projectId"
          render={({ field }) => (
            <ProjectSelector company={me.companies.find((c) => c.id === companyId)} value={field.value || null} onChange={(v) => field.onChange(v ?? '')} />
          )}
        />
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-type`}>
            Tipo
          </label>
          <select id={`${ids}-type`} disabled={disabled} {...register('taskType')}>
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
          <select id={`${ids}-assignee`} disabled={disabled} {...register('assigneeId')}>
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
          <PriorityPicker value={priority} onChange={(p) => setValue('priority', p)} disabled={disabled} />
        </div>
        <DueFields
          value={{ date, time }}
          disabled={disabled}
          hint="Hora de la Ciudad de México."
          onChange={(due) => {
            setValue('date', due.date);
            setValue('time', due.time);
          }}
        />
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-description`}>
            Descripción
          </label>
          <textarea id={`${ids}-description`} rows={4} maxLength={20000} disabled={disabled} {...register('description')} />
        </div>
        {shown && <Alert tone="danger">{shown}</Alert>}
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
  task: TaskCard;
  command: TaskCommand;
  /** Open subtasks, when known (the detail has them; the board only counts). */
  openSubtasks?: number;
}

const transitionSchema = (needsReason: boolean, complete: boolean) =>
  z.object({
    reason: needsReason ? z.string().trim().min(1, 'Escribe el motivo.') : z.string(),
    assigneeId: complete ? z.string().min(1, 'Elige quién es responsable.') : z.string(),
    evidenceNote: z.string().trim(),
    cascade: z.boolean(),
  });
type TransitionForm = z.input<ReturnType<typeof transitionSchema>>;

/** Block, complete, cancel and reopen ask before they are sent; the form starts clean at every opening. */
export function TransitionDialog({
  request,
  onClose,
  onDone,
}: {
  request: TransitionRequest | null;
  onClose: () => void;
  onDone?: (task: TaskDetail) => void;
}) {
  return request ? <TransitionBody request={request} onClose={onClose} onDone={onDone} /> : null;
}

function TransitionBody({ request, onClose, onDone }: { request: TransitionRequest; onClose: () => void; onDone?: (task: TaskDetail) => void }) {
  const { key } = useScope();
  const companyName = useCompanyName();
  const ids = useId();
  const run = useTaskCommand();
  const [error, setError] = useState<string | null>(null);
  const { task, command } = request;
  const openSubtasks = request.openSubtasks ?? task.subtaskCounts.open;
  const needsReason = command === 'block' || command === 'cancel' || command === 'reopen';
  const form = useForm<TransitionForm>({
    resolver: zodResolver(transitionSchema(needsReason, command === 'complete')),
    reValidateMode: 'onSubmit',
    // The server cancels a task with open subtasks only together with them: that box starts ticked.
    defaultValues: { reason: '', assigneeId: task.assignee?.id ?? '', evidenceNote: '', cascade: command === 'cancel' && openSubtasks > 0 },
  });
  const { register, handleSubmit } = form;
  const people = useQuery({ ...assigneesQuery(key, task.companyId), enabled: command === 'complete' });
  const label = command === 'cancel' ? 'Cancelar tarea' : COMMAND_LABEL[command];

  const submit = handleSubmit(async (values) => {
    const extra: Partial<TaskCommandBody> = {};
    if (needsReason) extra.reason = values.reason.trim();
    if (command === 'complete') {
      if (values.assigneeId !== task.assignee?.id) extra.assigneeId = values.assigneeId;
      if (values.evidenceNote.trim()) extra.evidenceNote = values.evidenceNote.trim();
    }
    if (command === 'cancel' && values.cascade) extra.cascade = true;
    setError(null);
    try {
      const result = await run.mutateAsync({ task, command, extra });
      onDone?.(result);
      onClose();
    } catch (err) {
      setError(errorMessage(err, companyName(task.companyId)));
    }
  });

  const pending = run.isPending;
  const shown = error ?? firstError(form.formState.errors);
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
            <textarea id={`${ids}-reason`} rows={3} maxLength={1000} {...register('reason')} />
          </div>
        )}
        {command === 'complete' && (
          <>
            <div className="field">
              <label className="field__label" htmlFor={`${ids}-assignee`}>
                Responsable
              </label>
              <select id={`${ids}-assignee`} aria-describedby={`${ids}-assignee-hint`} {...register('assigneeId')}>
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
              <textarea id={`${ids}-evidence`} rows={3} maxLength={5000} aria-describedby={`${ids}-evidence-hint`} {...register('evidenceNote')} />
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
            <input type="checkbox" {...register('cascade')} />
            {openSubtasks === 1 ? 'Cancelar también 1 subtarea abierta' : `Cancelar también ${openSubtasks} subtareas abiertas`}
          </label>
        )}
        {shown && <Alert tone="danger">{shown}</Alert>}
        <div className="dialog__actions">
          <button type="button" className="button button--outline" onClick={onClose} disabled={pending}>
            Volver
          </button>
          {/* Open subtasks keep a task from being completed: the warning above says so once. */}
          <SaveButton pending={pending} disabled={command === 'complete' && openSubtasks > 0}>
            {label}
          </SaveButton>
        </div>
      </form>
    </Dialog>
  );
}

