import { zodResolver } from '@hookform/resolvers/zod';
import { useQueryClient } from '@tanstack/react-query';
import { useId, useState } from 'react';
import { useForm } from 'react-hook-form';
import { DateField } from '../../../components/DateTimeFields.tsx';
import { Dialog } from '../../../components/Dialog.tsx';
import { Alert } from '../../../components/elements.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { firstError } from '../../../lib/form.ts';
import { useOfflineMutation } from '../../../lib/offline/controller.ts';
import { useScope } from '../../../lib/scope.tsx';
import { invalidateItems, useConvertToItem } from '../api.ts';
import { convertItemForm, itemBody, itemSchema, newItemForm, type ItemForm } from '../forms.ts';
import { OPEN_STATUSES, STATUS_LABEL, type ItemDetail } from '../items.ts';
import type { Channel, Message } from '../model.ts';
import { createItem } from '../offline.ts';
import { AssigneesField, CompanyField, LevelField, MemberOptions } from './ItemFields.tsx';

/** The server's own words for the refusals it explains; the general message for the rest. */
export function itemError(error: unknown): string {
  if (error instanceof ApiError && (error.status === 409 || error.status === 422) && error.message) return error.message;
  return errorMessage(error);
}

/**
 * "Nuevo pendiente" goes through the outbox, so it can be written without a connection;
 * "Convertir en pendiente" links the item to its message and needs one.
 */
export function ItemFormDialog({
  channel,
  companyId,
  convert,
  onClose,
  onCreated,
}: {
  channel: Channel;
  companyId: string | null;
  convert?: Message;
  onClose: () => void;
  onCreated: (item: ItemDetail) => void;
}) {
  const { me } = useScope();
  const client = useQueryClient();
  const ids = useId();
  const create = useOfflineMutation(createItem);
  const conversion = useConvertToItem(channel.id);
  const [requestId] = useState(() => crypto.randomUUID());
  const [error, setError] = useState<string | null>(null);
  const form = useForm<ItemForm>({
    resolver: zodResolver(itemSchema),
    reValidateMode: 'onSubmit',
    defaultValues: convert
      ? convertItemForm(convert, me.user.id, channel.members.map((m) => m.userId))
      : newItemForm(companyId, me.user.id),
  });
  const { register, handleSubmit, watch, setValue } = form;
  const [status, date] = watch(['status', 'date']);

  const submit = handleSubmit(async (values) => {
    setError(null);
    const body = itemBody(values);
    try {
      if (convert) {
        const item = await conversion.mutateAsync({ messageId: convert.id, body: { ...body, clientRequestId: requestId } });
        onClose();
        onCreated(item);
        return;
      }
      const outcome = await create.mutateAsync({ payload: { channelId: channel.id, ...body }, companyId: body.companyId });
      onClose();
      if (outcome.kind === 'sent') {
        await invalidateItems(client, channel.id);
        onCreated(outcome.result);
      }
    } catch (err) {
      setError(itemError(err));
    }
  });

  const shown = error ?? firstError(form.formState.errors);
  const pending = create.isPending || conversion.isPending;
  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title={convert ? 'Convertir en pendiente' : 'Nuevo pendiente'}
      description={convert ? 'El pendiente queda ligado a este mensaje.' : undefined}
      preventClose={pending}
    >
      <form className="form" onSubmit={submit} noValidate>
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-title`}>
            Título
          </label>
          <input id={`${ids}-title`} maxLength={200} autoComplete="off" {...register('title')} />
        </div>
        <CompanyField id={`${ids}-company`} field={register('companyId')} />
        <LevelField id={`${ids}-level`} field={register('level')} />
        <AssigneesField members={channel.members} field={register('assigneeIds')} />
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-date`}>
            Fecha compromiso
          </label>
          <DateField id={`${ids}-date`} value={date} onChange={(v) => setValue('date', v, { shouldDirty: true })} />
        </div>
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-status`}>
            Estado inicial
          </label>
          <select id={`${ids}-status`} {...register('status')}>
            {OPEN_STATUSES.map((s) => (
              <option key={s} value={s}>
                {STATUS_LABEL[s]}
              </option>
            ))}
          </select>
        </div>
        {status === 'waiting_reply' && (
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-waiting`}>
              Se espera respuesta de
            </label>
            <select id={`${ids}-waiting`} {...register('waitingOnUserId')}>
              <option value="">Elige a quién</option>
              <MemberOptions members={channel.members} />
            </select>
          </div>
        )}
        {status === 'blocked' && (
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-reason`}>
              Motivo del bloqueo
            </label>
            <textarea id={`${ids}-reason`} maxLength={500} rows={2} {...register('blockedReason')} />
          </div>
        )}
        <fieldset className="field">
          <legend className="field__label">Posición</legend>
          <label className="checkbox">
            <input type="radio" value="bottom" {...register('placement')} />
            Al final
          </label>
          <label className="checkbox">
            <input type="radio" value="top" {...register('placement')} />
            Al inicio
          </label>
        </fieldset>
        {shown && <Alert tone="danger">{shown}</Alert>}
        <div className="form__actions">
          <button type="button" className="button button--outline" onClick={onClose} disabled={pending}>
            Cancelar
          </button>
          <SaveButton pending={pending} offlineCapable={!convert}>
            Crear pendiente
          </SaveButton>
        </div>
      </form>
    </Dialog>
  );
}
