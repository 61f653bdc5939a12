import { zodResolver } from '@hookform/resolvers/zod';
import { Link } from '@tanstack/react-router';
import { useId, useState } from 'react';
import { useForm } from 'react-hook-form';
import { DateField } from '../../../components/DateTimeFields.tsx';
import { Dialog } from '../../../components/Dialog.tsx';
import { Alert } from '../../../components/elements.tsx';
import { TaskSelector } from '../../../components/LinkSelectors.tsx';
import { toast } from '../../../components/toast.ts';
import { connectionStore } from '../../../lib/api.ts';
import { firstError } from '../../../lib/form.ts';
import { useScope } from '../../../lib/scope.tsx';
import { canCorporate, scopeSlug, type MeCompany } from '../../../lib/session.ts';
import { useStore } from '../../../lib/store.ts';
import { useEditItem, useItemToTask } from '../api.ts';
import { itemTaskBody, itemTaskFormOf, itemTaskSchema, type ItemTaskForm } from '../forms.ts';
import type { ItemDetail } from '../items.ts';
import { DIRECT_CHANNEL, type Channel } from '../model.ts';
import { itemError } from './ItemDialogs.tsx';
import { MemberOptions, PriorityField } from './ItemFields.tsx';

/** The task link, the only kind the server takes for now; projects, clients and quotes stay out of view. */
export function ItemLinks({ channel, item, readOnly }: { channel: Channel; item: ItemDetail; readOnly: boolean }) {
  const { me } = useScope();
  const connected = useStore(connectionStore);
  const [editing, setEditing] = useState(false);
  const [creating, setCreating] = useState(false);
  const company = me.companies.find((c) => c.id === item.companyId);
  const task = item.links.task;
  const canUpdate = !readOnly && canCorporate(me, DIRECT_CHANNEL, 'update');
  const canEdit = canUpdate && !!company && channel.features.tasks && company.permissions.includes('tasks:read');
  const canCreate = canUpdate && !!company && channel.features.tasks && !task && company.permissions.includes('tasks:create');

  return (
    <section aria-labelledby="channel-item-links" className="channel-detail__section">
      <h4 id="channel-item-links">Vínculos</h4>
      {!task ? (
        <p className="channel-items__empty">Sin vínculos.</p>
      ) : task.accessible && company ? (
        <p>
          <Link to={`/c/${scopeSlug(company)}/tareas` as never} search={{ task: task.id } as never}>
            {`Tarea: ${task.label ?? 'abrir'}`}
          </Link>
        </p>
      ) : (
        <p>Tarea vinculada (sin acceso)</p>
      )}
      {editing && company ? (
        <LinksEditor channel={channel} item={item} company={company} onClose={() => setEditing(false)} />
      ) : (
        (canEdit || canCreate) && (
          <div className="channel-detail__actions">
            {canEdit && (
              <button type="button" className="button button--outline" disabled={!connected} onClick={() => setEditing(true)}>
                Editar vínculos
              </button>
            )}
            {canCreate && (
              <button type="button" className="button button--outline" disabled={!connected} onClick={() => setCreating(true)}>
                Crear tarea
              </button>
            )}
          </div>
        )
      )}
      {creating && company && <TaskFromItemDialog channel={channel} item={item} company={company} onClose={() => setCreating(false)} />}
    </section>
  );
}

function LinksEditor({ channel, item, company, onClose }: { channel: Channel; item: ItemDetail; company: MeCompany; onClose: () => void }) {
  const connected = useStore(connectionStore);
  const edit = useEditItem(channel.id);
  const [taskId, setTaskId] = useState<string | null>(item.links.task?.id ?? null);
  const [error, setError] = useState<string | null>(null);
  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    setError(null);
    // Only the kinds shown: the others are left as they are.
    edit.mutate({ itemId: item.id, body: { version: item.version, links: { taskId } } }, { onSuccess: onClose, onError: (err) => setError(itemError(err)) });
  };
  return (
    <form className="form" onSubmit={submit} noValidate aria-label="Editar vínculos">
      <TaskSelector company={company} value={taskId} onChange={setTaskId} currentName={item.links.task?.label ?? 'Vínculo actual'} />
      {error && <Alert tone="danger">{error}</Alert>}
      <div className="form__actions">
        <button type="button" className="button button--outline" onClick={onClose} disabled={edit.isPending}>
          Cancelar
        </button>
        <button type="submit" className="button button--primary" disabled={!connected || edit.isPending}>
          Guardar vínculos
        </button>
      </div>
    </form>
  );
}

function TaskFromItemDialog({ channel, item, company, onClose }: { channel: Channel; item: ItemDetail; company: MeCompany; onClose: () => void }) {
  const ids = useId();
  const connected = useStore(connectionStore);
  const create = useItemToTask(channel.id);
  // Fixed when the dialog opens: sending again answers the same task.
  const [requestId] = useState(() => crypto.randomUUID());
  const [error, setError] = useState<string | null>(null);
  const { register, handleSubmit, watch, setValue, formState } = useForm<ItemTaskForm>({
    resolver: zodResolver(itemTaskSchema),
    reValidateMode: 'onSubmit',
    defaultValues: itemTaskFormOf(item),
  });
  const date = watch('date');

  const submit = handleSubmit((values) => {
    setError(null);
    create.mutate(
      { itemId: item.id, body: itemTaskBody(values, item, requestId) },
      {
        onSuccess: (next) => {
          onClose();
          toast({ title: `Tarea creada: «${next.links.task?.label ?? values.title.trim()}».`, tone: 'success' });
        },
        onError: (err) => setError(itemError(err)),
      },
    );
  });
  const shown = error ?? firstError(formState.errors);

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title={`Crear tarea desde #${item.number}`}
      description={`Se crea en Tareas de ${company.name} y queda vinculada a este pendiente.`}
      preventClose={create.isPending}
    >
      <form className="form" onSubmit={submit} noValidate>
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-title`}>
            Título
          </label>
          <input id={`${ids}-title`} maxLength={200} autoComplete="off" {...register('title')} />
        </div>
        <PriorityField id={`${ids}-priority`} field={register('priority')} />
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-assignee`}>
            Responsable
          </label>
          <select id={`${ids}-assignee`} {...register('assignee')}>
            <option value="auto">Automático (responsable del pendiente con acceso)</option>
            <option value="none">Sin asignar</option>
            <MemberOptions members={channel.members} />
          </select>
        </div>
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-date`}>
            Fecha
          </label>
          <DateField id={`${ids}-date`} value={date} onChange={(v) => setValue('date', v, { shouldDirty: true })} />
        </div>
        {shown && <Alert tone="danger">{shown}</Alert>}
        <div className="form__actions">
          <button type="button" className="button button--outline" onClick={onClose} disabled={create.isPending}>
            Cancelar
          </button>
          <button type="submit" className="button button--primary" disabled={!connected || create.isPending}>
            Crear tarea
          </button>
        </div>
      </form>
    </Dialog>
  );
}
