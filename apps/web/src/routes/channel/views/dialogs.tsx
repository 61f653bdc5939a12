import { zodResolver } from '@hookform/resolvers/zod';
import { useQuery } from '@tanstack/react-query';
import { useNavigate } from '@tanstack/react-router';
import { useId, useState } from 'react';
import { useForm } from 'react-hook-form';
import { Dialog } from '../../../components/Dialog.tsx';
import { Alert } from '../../../components/elements.tsx';
import { toast } from '../../../components/toast.ts';
import { connectionStore } from '../../../lib/api.ts';
import { errorMessage } from '../../../lib/errors.ts';
import { firstError } from '../../../lib/form.ts';
import { formatDateTime } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { canCorporate, scopeSlug } from '../../../lib/session.ts';
import { useStore } from '../../../lib/store.ts';
import { PriorityField } from './ItemFields.tsx';
import { candidatesQuery, revisionsQuery, useConvertToTask, useCreateDirect, useUpdateChannel, useUpdatePreferences } from '../api.ts';
import {
  directSchema,
  HOURS_HINT,
  MUTE_HOURS,
  preferencesBody,
  preferencesFormOf,
  preferencesSchema,
  settingsBody,
  settingsFormOf,
  settingsSchema,
  taskFormOf,
  taskSchema,
  type DirectForm,
  type PreferencesForm,
  type SettingsForm,
  type TaskForm,
} from '../forms.ts';
import { type Channel, type Message } from '../model.ts';

/** A write's failure: the server's own sentence for the channel's 409 and 422, else the general one. */
export function writeError(error: unknown): string {
  const e = error as { status?: number; message?: string };
  if ((e?.status === 409 || e?.status === 422) && e.message) return e.message;
  return errorMessage(error);
}

export function CreateChannelDialog({ onClose, onCreated }: { onClose: () => void; onCreated: (id: string) => void }) {
  const { me } = useScope();
  const allowed = canCorporate(me, 'admin_users', 'read');
  const users = useQuery({ ...candidatesQuery(me.user.id), enabled: allowed });
  const create = useCreateDirect();
  const connected = useStore(connectionStore);
  const { register, handleSubmit, watch, formState } = useForm<DirectForm>({
    resolver: zodResolver(directSchema),
    reValidateMode: 'onSubmit',
    defaultValues: { other: '' },
  });
  const other = watch('other');
  const fieldId = useId();
  const submit = handleSubmit((values) =>
    create.mutate(values.other, {
      onSuccess: (channel) => {
        onClose();
        onCreated(channel.id);
      },
    }),
  );
  const invalid = firstError(formState.errors);
  return (
    <Dialog
      open
      onOpenChange={(o) => !o && onClose()}
      title="Crear canal directo"
      description="El canal es privado: solo lo ven sus dos participantes, aunque otras personas tengan permisos en las empresas."
      preventClose={create.isPending}
    >
      {!allowed ? (
        <Alert tone="warning">Necesitas acceso a Usuarios para elegir a la otra persona.</Alert>
      ) : (
        <form className="stack" onSubmit={submit} noValidate>
          <div className="field">
            <label htmlFor={fieldId}>Con quién</label>
            <select id={fieldId} className="input" {...register('other')}>
              <option value="">Elige una persona</option>
              {(users.data ?? []).map((u) => (
                <option key={u.id} value={u.id}>
                  {u.displayName}
                </option>
              ))}
            </select>
          </div>
          {users.isError && <p className="field__error">{errorMessage(users.error)}</p>}
          {create.isError ? (
            <p className="field__error" role="alert">{writeError(create.error)}</p>
          ) : (
            invalid && <p className="field__error" role="alert">{invalid}</p>
          )}
          <div className="actions">
            <button type="submit" className="button button--primary" disabled={!other || create.isPending || !connected}>
              Crear canal
            </button>
          </div>
        </form>
      )}
    </Dialog>
  );
}

export function HistoryDialog({ channelId, message, onClose }: { channelId: string; message: Message; onClose: () => void }) {
  const revisions = useQuery(revisionsQuery(channelId, message.id));
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()} title="Historial del mensaje" description="Versiones anteriores, visibles solo para los participantes del canal.">
      {revisions.isError ? (
        <Alert tone="danger">{errorMessage(revisions.error)}</Alert>
      ) : !revisions.data ? (
        <p>Cargando…</p>
      ) : revisions.data.length === 0 ? (
        <p>Sin cambios registrados.</p>
      ) : (
        <ol className="revision-list">
          {revisions.data.map((r) => (
            <li key={r.id} className="revision-list__item">
              <p className="revision-list__head">
                <strong>{r.reason === 'delete' ? 'Eliminado' : 'Editado'}</strong> por {r.revisedByName} · {formatDateTime(r.revisedAt)}
              </p>
              <p className="revision-list__body">{r.previousBody ?? ''}</p>
            </li>
          ))}
        </ol>
      )}
    </Dialog>
  );
}

export function TaskDialog({ channelId, message, onClose }: { channelId: string; message: Message; onClose: () => void }) {
  const { me } = useScope();
  const navigate = useNavigate();
  const convert = useConvertToTask(channelId);
  const connected = useStore(connectionStore);
  // Fixed when the dialog opens: sending again answers the same task.
  const [clientRequestId] = useState(() => crypto.randomUUID());
  const allowed = me.companies.filter((c) => c.permissions.includes('tasks:create'));
  const messageCompany = message.companyId ? me.companies.find((c) => c.id === message.companyId) : undefined;
  const refused = !!message.companyId && !allowed.some((c) => c.id === message.companyId);
  const { register, handleSubmit, watch, formState } = useForm<TaskForm>({
    resolver: zodResolver(taskSchema),
    reValidateMode: 'onSubmit',
    defaultValues: taskFormOf(message, allowed.map((c) => c.id)),
  });
  const title = watch('title');
  const ids = useId();
  const companyName = messageCompany?.name ?? 'esa empresa';

  const submit = handleSubmit((values) => {
    if (refused) return;
    convert.mutate(
      // The schema trims the title.
      { messageId: message.id, clientRequestId, companyId: values.companyId, title: values.title, priority: values.priority },
      {
        onSuccess: (answer) => {
          onClose();
          const company = me.companies.find((c) => c.id === answer.companyId);
          toast({
            title: `Tarea creada: «${answer.task.title}».`,
            tone: 'success',
            action: company
              ? { label: 'Abrir la tarea', run: () => void navigate({ to: `/c/${scopeSlug(company)}/tareas` as never, search: { task: answer.task.id } as never }) }
              : undefined,
          });
        },
      },
    );
  });
  const invalid = firstError(formState.errors);

  return (
    <Dialog
      open
      onOpenChange={(o) => !o && onClose()}
      title="Crear tarea desde el mensaje"
      description={
        message.companyId
          ? refused
            ? undefined
            : `La tarea se crea en Tareas de ${companyName} (la empresa del mensaje), con su texto.`
          : 'Mensaje General: elige en qué empresa se crea la tarea, con el texto del mensaje.'
      }
      preventClose={convert.isPending}
    >
      {refused ? (
        <Alert tone="warning">
          {`No tienes permiso para crear tareas en ${companyName}. Pide a la Dirección que la cree o que te dé acceso a Tareas en esa empresa.`}
        </Alert>
      ) : (
        <form className="stack" onSubmit={submit} noValidate>
          <div className="field">
            <label htmlFor={`${ids}-company`}>Empresa</label>
            <select id={`${ids}-company`} className="input" disabled={!!message.companyId} {...register('companyId')}>
              {(message.companyId && messageCompany ? [messageCompany] : allowed).map((c) => (
                <option key={c.id} value={c.id}>
                  {c.name}
                </option>
              ))}
            </select>
          </div>
          <div className="field">
            <label htmlFor={`${ids}-title`}>Título</label>
            <input id={`${ids}-title`} className="input" maxLength={200} {...register('title')} />
          </div>
          <PriorityField id={`${ids}-priority`} field={register('priority')} />
          {convert.isError ? (
            <p className="field__error" role="alert">{writeError(convert.error)}</p>
          ) : (
            invalid && <p className="field__error" role="alert">{invalid}</p>
          )}
          <div className="actions">
            <button type="submit" className="button button--primary" disabled={convert.isPending || !title.trim() || !connected}>
              Crear tarea
            </button>
          </div>
        </form>
      )}
    </Dialog>
  );
}

function browserNotices(): 'unsupported' | NotificationPermission {
  return typeof Notification === 'undefined' ? 'unsupported' : Notification.permission;
}

export function SettingsDialog({ channel, onClose }: { channel: Channel; onClose: () => void }) {
  const ids = useId();
  const connected = useStore(connectionStore);
  const update = useUpdateChannel(channel.id);
  const prefs = useUpdatePreferences(channel.id);
  // Checked as the hours are typed: the hint turns red and saving waits for a valid number.
  const settingsForm = useForm<SettingsForm>({ resolver: zodResolver(settingsSchema), mode: 'onChange', defaultValues: settingsFormOf(channel) });
  const prefsForm = useForm<PreferencesForm>({ resolver: zodResolver(preferencesSchema), reValidateMode: 'onSubmit', defaultValues: preferencesFormOf(channel.me) });
  const [permission, setPermission] = useState(browserNotices);
  const { noReplyHours: hoursError, ...otherErrors } = settingsForm.formState.errors;
  const hoursValid = !hoursError;
  // The hours' message is their own hint; any other is said once below the fields.
  const settingsInvalid = firstError(otherErrors);
  const prefsInvalid = firstError(prefsForm.formState.errors);
  const active = channel.status === 'active';
  const mutedUntil = channel.me.mutedUntil && Date.parse(channel.me.mutedUntil) > Date.now() ? channel.me.mutedUntil : null;

  const saveSettings = settingsForm.handleSubmit((values) =>
    update.mutate(settingsBody(values, channel.version), { onSuccess: () => toast({ title: 'Ajustes del canal guardados.', tone: 'success' }) }),
  );
  const savePrefs = prefsForm.handleSubmit((values) =>
    prefs.mutate(preferencesBody(values, channel.me.version), { onSuccess: () => toast({ title: 'Tus avisos se guardaron.', tone: 'success' }) }),
  );
  const setStatus = (status: 'active' | 'archived') =>
    update.mutate({ version: channel.version, status }, { onSuccess: onClose });

  return (
    <Dialog open onOpenChange={(o) => !o && onClose()} title="Ajustes del canal" preventClose={update.isPending || prefs.isPending}>
      <div className="stack">
        {active && (
          <form className="stack" onSubmit={saveSettings} noValidate>
            <div className="field">
              <label htmlFor={`${ids}-title`}>Título (opcional)</label>
              <input id={`${ids}-title`} className="input" maxLength={120} {...settingsForm.register('title')} />
            </div>
            <div className="field">
              <label htmlFor={`${ids}-hours`}>Horas para marcar un mensaje como sin responder</label>
              <input
                id={`${ids}-hours`}
                className="input"
                inputMode="numeric"
                aria-invalid={!hoursValid || undefined}
                aria-describedby={`${ids}-hours-hint`}
                {...settingsForm.register('noReplyHours')}
              />
              <p id={`${ids}-hours-hint`} className={hoursValid ? 'field__hint' : 'field__error'}>
                {HOURS_HINT}
              </p>
            </div>
            {update.isError ? (
              <p className="field__error" role="alert">{writeError(update.error)}</p>
            ) : (
              settingsInvalid && <p className="field__error" role="alert">{settingsInvalid}</p>
            )}
            <div className="actions">
              <button type="submit" className="button button--primary" disabled={update.isPending || !hoursValid || !connected}>
                Guardar ajustes
              </button>
            </div>
          </form>
        )}
        <form className="stack" onSubmit={savePrefs} noValidate>
          <h3 className="section-title">Mis avisos</h3>
          <div className="field">
            <label htmlFor={`${ids}-level`}>Avisarme de</label>
            <select id={`${ids}-level`} className="input" {...prefsForm.register('notifyLevel')}>
              <option value="all">Todos los mensajes</option>
              <option value="mentions_and_assigned">Solo menciones y pendientes asignados</option>
              <option value="none">Nada</option>
            </select>
          </div>
          <label className="checkbox">
            <input type="checkbox" {...prefsForm.register('showPreview')} />
            Mostrar el texto del mensaje en los avisos (visible en la pantalla bloqueada)
          </label>
          <div className="field">
            <label htmlFor={`${ids}-mute`}>Silenciar</label>
            <select id={`${ids}-mute`} className="input" {...prefsForm.register('mute')}>
              {MUTE_HOURS.map((m) => (
                <option key={m.value} value={m.value}>
                  {m.label}
                </option>
              ))}
            </select>
          </div>
          {mutedUntil && <p>{`Silenciado hasta ${formatDateTime(mutedUntil)}.`}</p>}
          {permission === 'unsupported' ? (
            <p>Este navegador no admite avisos.</p>
          ) : permission === 'granted' ? (
            <p>Autorizados: verás un aviso cuando la ventana no esté activa.</p>
          ) : permission === 'denied' ? (
            <p>Bloqueados en la configuración del navegador.</p>
          ) : (
            <button
              type="button"
              className="button button--outline"
              onClick={() => void Notification.requestPermission().then(setPermission, () => setPermission(browserNotices()))}
            >
              Autorizar avisos del navegador
            </button>
          )}
          {prefs.isError ? (
            <p className="field__error" role="alert">{writeError(prefs.error)}</p>
          ) : (
            prefsInvalid && <p className="field__error" role="alert">{prefsInvalid}</p>
          )}
          <div className="actions">
            <button type="submit" className="button button--primary" disabled={prefs.isPending || !connected}>
              Guardar mis avisos
            </button>
          </div>
        </form>
        {channel.canAdmin && (
          <div className="stack">
            <p>{active ? 'Archivar deja el canal en solo lectura para ambos.' : 'El canal está archivado: nadie puede escribir.'}</p>
            <div className="actions">
              <button
                type="button"
                className="button button--outline"
                disabled={update.isPending || !connected}
                onClick={() => setStatus(active ? 'archived' : 'active')}
              >
                {active ? 'Archivar canal' : 'Reactivar canal'}
              </button>
            </div>
          </div>
        )}
      </div>
    </Dialog>
  );
}
