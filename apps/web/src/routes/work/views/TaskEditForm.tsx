import { zodResolver } from '@hookform/resolvers/zod';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useId, useRef, useState } from 'react';
import { useForm } from 'react-hook-form';
import { z } from '../../../lib/zod.ts';
import { Alert } from '../../../components/elements.tsx';
import { ConflictPanel, type ConflictRow } from '../../../components/offline/ConflictPanel.tsx';
import { needsAttention, PendingEntry } from '../../../components/offline/PendingChanges.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { dayValue, firstError, timeValue } from '../../../lib/form.ts';
import { useOfflineMutation, usePendingOf } from '../../../lib/offline/controller.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useStore } from '../../../lib/store.ts';
import { assigneesQuery, taskQuery, useEvidenceRule } from '../api.ts';
import { changedFields, formOf, PRIORITIES, type TaskDetail, type TaskForm, type TaskPriority } from '../model.ts';
import { taskConflictFields, updateTask } from '../offline.ts';
import { useCompanyName } from './dialogs.tsx';
import { DueFields, PriorityPicker } from './parts.tsx';

const taskFormSchema = z.object({
  title: z.string().refine((v) => v.trim() !== '', 'El título no puede quedar vacío.'),
  assigneeId: z.string(),
  priority: z.enum(PRIORITIES as [TaskPriority, ...TaskPriority[]]),
  date: dayValue,
  time: timeValue,
  projectId: z.string(),
  description: z.string(),
});

/** The task's fields; only what differs from the baseline (the loaded task or the last queued edit) is sent. */
export function EditForm({ task }: { task: TaskDetail }) {
  const client = useQueryClient();
  const { key } = useScope();
  const ids = useId();
  const companyName = useCompanyName();
  const editable = task.allowedActions.includes('edit');
  const [base, setBase] = useState<{ form: TaskForm; version: number }>(() => ({ form: formOf(task), version: task.version }));
  const { register, handleSubmit, reset, setValue, watch, formState } = useForm<TaskForm>({
    resolver: zodResolver(taskFormSchema),
    reValidateMode: 'onSubmit',
    defaultValues: base.form,
  });
  const [notice, setNotice] = useState<{ tone: 'success' | 'warning'; text: string } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [conflict, setConflict] = useState<TaskDetail | null>(null);
  const update = useOfflineMutation(updateTask);
  const people = useQuery({ ...assigneesQuery(key, task.companyId), enabled: editable });
  const form = watch();
  const changes = changedFields(base.form, form);
  const dirty = Object.keys(changes).length > 0;
  const queued = usePendingOf(updateTask, (p) => p.taskId === task.id);
  // A queued edit that met a newer version or was refused is resolved here too, not only in «Cambios pendientes».
  const stuck = queued.filter(needsAttention);
  const connected = useStore(connectionStore);
  // Once a queued edit needs attention, «saved on this device» is no longer true, even after it is resolved.
  useEffect(() => {
    if (stuck.length) setNotice(null);
  }, [stuck.length]);

  // Any change of a field takes the last notice away.
  useEffect(() => {
    const subscription = watch(() => setNotice(null));
    return () => subscription.unsubscribe();
  }, [watch]);

  function adopt(next: TaskDetail) {
    const values = formOf(next);
    setBase({ form: values, version: next.version });
    reset(values);
  }

  // A newer version from the server becomes the baseline unless the person is mid-edit.
  const latest = useRef(task);
  useEffect(() => {
    if (latest.current === task) return;
    latest.current = task;
    if (!dirty && !conflict && !queued.length && task.version > base.version) adopt(task);
  }, [task, dirty, conflict, queued.length, base.version]); // eslint-disable-line react-hooks/exhaustive-deps

  const submit = handleSubmit(async (values) => {
    const edits = changedFields(base.form, values);
    if (!Object.keys(edits).length) return;
    setError(null);
    const payload = { taskId: task.id, title: values.title.trim() || task.title, changes: edits };
    try {
      const outcome = await update.mutateAsync({ payload, companyId: task.companyId, expectedVersion: base.version });
      if (outcome.kind === 'sent') {
        adopt(outcome.result);
        client.setQueryData(taskQuery(key, task.id).queryKey, outcome.result);
        setNotice({ tone: 'success', text: 'Cambios guardados.' });
      } else {
        // Later edits chain on this one inside the outbox; the form moves on from what was typed.
        setBase((b) => ({ form: { ...values, title: values.title.trim() }, version: b.version }));
        setNotice({ tone: 'warning', text: 'Guardado en este equipo: se enviará al reconectar.' });
      }
    } catch (err) {
      if (err instanceof ApiError && err.code === 'VERSION_CONFLICT' && err.body.current) setConflict(err.body.current as TaskDetail);
      else setError(errorMessage(err, companyName(task.companyId)));
    }
  });

  const shown = error ?? firstError(formState.errors);
  const rows: ConflictRow[] = conflict
    ? taskConflictFields(changes, conflict).map((f) => ({ label: f.label, mine: f.mine, current: f.theirs }))
    : [];
  const assigneeListed = task.assignee && !(people.data ?? []).some((p) => p.id === task.assignee!.id);
  const lostAccess = task.assignee && !task.assignee.hasAccess && form.assigneeId === task.assignee.id;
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
            <input id={`${ids}-title`} maxLength={200} {...register('title')} />
          </div>
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-assignee`}>
              Responsable
            </label>
            <select id={`${ids}-assignee`} aria-describedby={lostAccess ? `${ids}-lost` : undefined} {...register('assigneeId')}>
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
            <PriorityPicker value={form.priority} onChange={(p) => setValue('priority', p)} disabled={!editable} />
          </div>
          <DueFields
            value={form}
            onChange={(due) => {
              setValue('date', due.date);
              setValue('time', due.time);
            }}
          />
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-project`}>
              Proyecto
            </label>
            <select
              id={`${ids}-project`}
              disabled={!!task.parentTaskId}
              aria-describedby={task.parentTaskId ? `${ids}-project-hint` : undefined}
              {...register('projectId')}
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
            <textarea id={`${ids}-description`} rows={5} maxLength={20000} {...register('description')} />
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
              adopt(conflict);
              setConflict(null);
              client.setQueryData(taskQuery(key, task.id).queryKey, conflict);
            }}
          />
        )}
        {shown && <Alert tone="danger">{shown}</Alert>}
        {stuck.length > 0 ? (
          <ul className="plain-list" aria-label="Cambios por revisar">
            {stuck.map((entry) => (
              <PendingEntry key={entry.id} entry={entry} connected={connected} />
            ))}
          </ul>
        ) : (
          notice && <p className={notice.tone === 'success' ? 'text-success' : 'text-warning'} role="status">{notice.text}</p>
        )}
        {editable && (
          <SaveButton pending={update.isPending} disabled={!dirty || !!conflict} offlineCapable>
            Guardar cambios
          </SaveButton>
        )}
      </form>
    </section>
  );
}

function EvidenceRule({ task }: { task: TaskDetail }) {
  const connected = useStore(connectionStore);
  const rule = useEvidenceRule();
  const canSet = task.allowedActions.includes('set_evidence_rule');
  const editable = task.allowedActions.includes('edit');
  return (
    <div className="field">
      <p>
        Tipo: {task.taskTypeName}
        {task.requiresEvidence ? ', exige evidencia' : ', sin evidencia obligatoria'}
        {!canSet && editable && ' (la regla la cambia la Dirección)'}
      </p>
      {canSet && (
        <button type="button" className="button button--small button--outline" disabled={!connected} onClick={() => rule.mutate(task)}>
          {task.requiresEvidence ? 'Dejar de exigir evidencia' : 'Exigir evidencia'}
        </button>
      )}
      {rule.error && <p className="text-danger">{errorMessage(rule.error)}</p>}
    </div>
  );
}

