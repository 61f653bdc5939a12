import { useQuery } from '@tanstack/react-query';
import { useNavigate } from '@tanstack/react-router';
import { useId, useState, type FormEvent } from 'react';
import { Dialog } from '../../../components/Dialog.tsx';
import { Alert } from '../../../components/elements.tsx';
import { toast } from '../../../components/toast.ts';
import { connectionStore } from '../../../lib/api.ts';
import { errorMessage } from '../../../lib/errors.ts';
import { formatDateTime } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { canCorporate, scopeSlug } from '../../../lib/session.ts';
import { useStore } from '../../../lib/store.ts';
import { PRIORITIES, PRIORITY_LABEL } from '../../work/model.ts';
import { candidatesQuery, revisionsQuery, useConvertToTask, useCreateDirect, useUpdateChannel, useUpdatePreferences } from '../api.ts';
import { taskTitleFrom, type Channel, type Message, type NotifyLevel, type TaskPriority } from '../model.ts';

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
  const [other, setOther] = useState('');
  const fieldId = useId();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!other) return;
    create.mutate(other, {
      onSuccess: (channel) => {
        onClose();
        onCreated(channel.id);
      },
    });
  };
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
        <form className="stack" onSubmit={submit}>
          <div className="field">
            <label htmlFor={fieldId}>Con quién</label>
            <select id={fieldId} className="input" value={other} onChange={(e) => setOther(e.target.value)}>
              <option value="">Elige una persona</option>
              {(users.data ?? []).map((u) => (
                <option key={u.id} value={u.id}>
                  {u.displayName}
                </option>
              ))}
            </select>
          </div>
          {users.isError && <p className="field__error">{errorMessage(users.error)}</p>}
          {create.isError && <p className="field__error" role="alert">{writeError(create.error)}</p>}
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
  const [companyId, setCompanyId] = useState(message.companyId ?? allowed[0]?.id ?? '');
  const [title, setTitle] = useState(() => taskTitleFrom(message.body));
  const [priority, setPriority] = useState<TaskPriority>('medium');
  const ids = useId();
  const companyName = messageCompany?.name ?? 'esa empresa';

  const submit = (e: FormEvent) => {
    e.preventDefault();
    const clean = title.trim();
    if (!clean || !companyId || refused) return;
    convert.mutate(
      { messageId: message.id, clientRequestId, companyId, title: clean, priority },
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
  };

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
        <form className="stack" onSubmit={submit}>
          <div className="field">
            <label htmlFor={`${ids}-company`}>Empresa</label>
            <select id={`${ids}-company`} className="input" value={companyId} disabled={!!message.companyId} onChange={(e) => setCompanyId(e.target.value)}>
              {(message.companyId && messageCompany ? [messageCompany] : allowed).map((c) => (
                <option key={c.id} value={c.id}>
                  {c.name}
                </option>
              ))}
            </select>
          </div>
          <div className="field">
            <label htmlFor={`${ids}-title`}>Título</label>
            <input id={`${ids}-title`} className="input" value={title} maxLength={200} onChange={(e) => setTitle(e.target.value)} />
          </div>
          <div className="field">
            <label htmlFor={`${ids}-priority`}>Prioridad</label>
            <select id={`${ids}-priority`} className="input" value={priority} onChange={(e) => setPriority(e.target.value as TaskPriority)}>
              {PRIORITIES.map((p) => (
                <option key={p} value={p}>
                  {PRIORITY_LABEL[p]}
                </option>
              ))}
            </select>
          </div>
          {convert.isError && <p className="field__error" role="alert">{writeError(convert.error)}</p>}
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

const MUTE_HOURS = [
  { value: '0', label: 'No silenciar' },
  { value: '1', label: '1 hora' },
  { value: '8', label: '8 horas' },
  { value: '24', label: '24 horas' },
] as const;

function browserNotices(): 'unsupported' | NotificationPermission {
  return typeof Notification === 'undefined' ? 'unsupported' : Notification.permission;
}

export function SettingsDialog({ channel, onClose }: { channel: Channel; onClose: () => void }) {
  const ids = useId();
  const connected = useStore(connectionStore);
  const update = useUpdateChannel(channel.id);
  const prefs = useUpdatePreferences(channel.id);
  const [title, setTitle] = useState(channel.title ?? '');
  const [hours, setHours] = useState(String(channel.settings.noReplyHours));
  const [level, setLevel] = useState<NotifyLevel>(channel.me.notifyLevel);
  const [preview, setPreview] = useState(channel.me.showPreview);
  const [mute, setMute] = useState('0');
  const [permission, setPermission] = useState(browserNotices);
  const hoursNumber = Number(hours);
  const hoursValid = /^\d+$/.test(hours) && hoursNumber >= 1 && hoursNumber <= 168;
  const active = channel.status === 'active';
  const mutedUntil = channel.me.mutedUntil && Date.parse(channel.me.mutedUntil) > Date.now() ? channel.me.mutedUntil : null;

  const saveSettings = (e: FormEvent) => {
    e.preventDefault();
    if (!hoursValid) return;
    update.mutate(
      { version: channel.version, title: title.trim() ? title.trim() : null, settings: { noReplyHours: hoursNumber } },
      { onSuccess: () => toast({ title: 'Ajustes del canal guardados.', tone: 'success' }) },
    );
  };
  const savePrefs = (e: FormEvent) => {
    e.preventDefault();
    const chosen = Number(mute);
    prefs.mutate(
      {
        version: channel.me.version,
        notifyLevel: level,
        showPreview: preview,
        mutedUntil: chosen > 0 ? new Date(Date.now() + chosen * 3_600_000).toISOString() : null,
      },
      { onSuccess: () => toast({ title: 'Tus avisos se guardaron.', tone: 'success' }) },
    );
  };
  const setStatus = (status: 'active' | 'archived') =>
    update.mutate({ version: channel.version, status }, { onSuccess: onClose });

  return (
    <Dialog open onOpenChange={(o) => !o && onClose()} title="Ajustes del canal" preventClose={update.isPending || prefs.isPending}>
      <div className="stack">
        {active && (
          <form className="stack" onSubmit={saveSettings}>
            <div className="field">
              <label htmlFor={`${ids}-title`}>Título (opcional)</label>
              <input id={`${ids}-title`} className="input" value={title} maxLength={120} onChange={(e) => setTitle(e.target.value)} />
            </div>
            <div className="field">
              <label htmlFor={`${ids}-hours`}>Horas para marcar un mensaje como sin responder</label>
              <input
                id={`${ids}-hours`}
                className="input"
                inputMode="numeric"
                value={hours}
                aria-invalid={!hoursValid || undefined}
                aria-describedby={`${ids}-hours-hint`}
                onChange={(e) => setHours(e.target.value)}
              />
              <p id={`${ids}-hours-hint`} className={hoursValid ? 'field__hint' : 'field__error'}>
                Entre 1 y 168 horas.
              </p>
            </div>
            {update.isError && <p className="field__error" role="alert">{writeError(update.error)}</p>}
            <div className="actions">
              <button type="submit" className="button button--primary" disabled={update.isPending || !hoursValid || !connected}>
                Guardar ajustes
              </button>
            </div>
          </form>
        )}
        <form className="stack" onSubmit={savePrefs}>
          <h3 className="section-title">Mis avisos</h3>
          <div className="field">
            <label htmlFor={`${ids}-level`}>Avisarme de</label>
            <select id={`${ids}-level`} className="input" value={level} onChange={(e) => setLevel(e.target.value as NotifyLevel)}>
              <option value="all">Todos los mensajes</option>
              <option value="mentions_and_assigned">Solo menciones y pendientes asignados</option>
              <option value="none">Nada</option>
            </select>
          </div>
          <label className="checkbox">
            <input type="checkbox" checked={preview} onChange={(e) => setPreview(e.target.checked)} />
            Mostrar el texto del mensaje en los avisos (visible en la pantalla bloqueada)
          </label>
          <div className="field">
            <label htmlFor={`${ids}-mute`}>Silenciar</label>
            <select id={`${ids}-mute`} className="input" value={mute} onChange={(e) => setMute(e.target.value)}>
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
          {prefs.isError && <p className="field__error" role="alert">{writeError(prefs.error)}</p>}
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
