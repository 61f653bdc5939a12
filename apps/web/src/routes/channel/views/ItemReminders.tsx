import { zodResolver } from '@hookform/resolvers/zod';
import { useId, useState } from 'react';
import { useForm } from 'react-hook-form';
import { DateField, TimeField } from '../../../components/DateTimeFields.tsx';
import { Alert } from '../../../components/elements.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { firstError } from '../../../lib/form.ts';
import { formatDateTime } from '../../../lib/format.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useStore } from '../../../lib/store.ts';
import { useAddReminder, useCancelReminder } from '../api.ts';
import { newReminderForm, reminderBody, reminderSchema, type ReminderForm } from '../forms.ts';
import { isOpenStatus, type ItemDetail } from '../items.ts';
import { firstNameOf, type Channel } from '../model.ts';
import { itemError } from './ItemDialogs.tsx';
import { MemberOptions } from './ItemFields.tsx';

/** The scheduled reminders, and a new one while the item is open. */
export function ItemReminders({ channel, item, readOnly }: { channel: Channel; item: ItemDetail; readOnly: boolean }) {
  const connected = useStore(connectionStore);
  const cancel = useCancelReminder(channel.id);
  const [error, setError] = useState<string | null>(null);
  const scheduled = item.reminders.filter((r) => r.status === 'scheduled');
  return (
    <section aria-labelledby="channel-item-reminders" className="channel-detail__section">
      <h4 id="channel-item-reminders">Recordatorios</h4>
      {scheduled.length === 0 ? (
        <p className="channel-items__empty">Sin recordatorios programados.</p>
      ) : (
        <ul className="channel-detail__list">
          {scheduled.map((r) => {
            const who = firstNameOf(channel.members.find((m) => m.userId === r.recipientUserId)?.displayName) || 'Otra persona';
            const line = [who, formatDateTime(r.remindAt), r.note].filter(Boolean).join(' · ');
            return (
              <li key={r.id} className="channel-detail__row">
                <span>{line}</span>
                {!readOnly && (
                  <button
                    type="button"
                    className="button button--outline button--small"
                    aria-label={`Cancelar el recordatorio: ${line}`}
                    disabled={!connected || cancel.isPending}
                    onClick={() => {
                      setError(null);
                      cancel.mutate(r.id, { onError: (err) => setError(itemError(err)) });
                    }}
                  >
                    Cancelar
                  </button>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {error && <Alert tone="danger">{error}</Alert>}
      {!readOnly && isOpenStatus(item.status) && <NewReminder channel={channel} item={item} />}
    </section>
  );
}

function NewReminder({ channel, item }: { channel: Channel; item: ItemDetail }) {
  const { me } = useScope();
  const ids = useId();
  const connected = useStore(connectionStore);
  const add = useAddReminder(channel.id);
  const [error, setError] = useState<string | null>(null);
  const { register, handleSubmit, watch, setValue, reset, formState } = useForm<ReminderForm>({
    resolver: zodResolver(reminderSchema),
    reValidateMode: 'onSubmit',
    defaultValues: newReminderForm(me.user.id),
  });
  const [date, time] = watch(['date', 'time']);

  const submit = handleSubmit((values) => {
    setError(null);
    // A refused time (one already past) keeps what was typed, to correct it.
    add.mutate({ itemId: item.id, body: reminderBody(values) }, { onSuccess: () => reset(newReminderForm(me.user.id)), onError: (err) => setError(itemError(err)) });
  });
  const shown = error ?? firstError(formState.errors);

  return (
    <form className="form" onSubmit={submit} noValidate aria-label="Nuevo recordatorio">
      <fieldset className="field">
        <legend className="field__label">Recordar el</legend>
        <div className="channel-reminder__when">
          <DateField id={`${ids}-date`} label="Fecha del recordatorio" value={date} onChange={(v) => setValue('date', v, { shouldDirty: true })} />
          <TimeField id={`${ids}-time`} label="Hora del recordatorio" value={time} onChange={(v) => setValue('time', v, { shouldDirty: true })} />
        </div>
      </fieldset>
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-to`}>
          Para
        </label>
        <select id={`${ids}-to`} {...register('recipientUserId')}>
          <MemberOptions members={channel.members} meId={me.user.id} meLabel="Mí" />
        </select>
      </div>
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-note`}>
          Nota (opcional)
        </label>
        <input id={`${ids}-note`} maxLength={200} autoComplete="off" {...register('note')} />
      </div>
      {shown && <Alert tone="danger">{shown}</Alert>}
      <div className="form__actions">
        <button type="submit" className="button button--primary" disabled={!connected || add.isPending}>
          Programar
        </button>
      </div>
    </form>
  );
}
