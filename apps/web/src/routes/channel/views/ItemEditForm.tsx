import { zodResolver } from '@hookform/resolvers/zod';
import { useEffect, useId, useState } from 'react';
import { useForm, useWatch } from 'react-hook-form';
import { DateField } from '../../../components/DateTimeFields.tsx';
import { Alert } from '../../../components/elements.tsx';
import { ConflictPanel } from '../../../components/offline/ConflictPanel.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { ApiError } from '../../../lib/errors.ts';
import { firstError } from '../../../lib/form.ts';
import { useStore } from '../../../lib/store.ts';
import { useEditItem } from '../api.ts';
import { itemEditBody, itemEditOf, itemEditProblem, itemEditSchema, sameEdit, type ItemEdit } from '../forms.ts';
import { dueLabel, LEVEL_LABEL, type ItemDetail } from '../items.ts';
import type { Channel } from '../model.ts';
import { itemError } from './ItemDialogs.tsx';
import { AssigneesField, CompanyField, LevelField } from './ItemFields.tsx';

const dateText = (date: string) => (date ? dueLabel(`${date}T12:00:00-06:00`) : '');

/** The item's fields; a newer version is taken in while nothing is changed, and a conflict shows both. */
export function ItemEditForm({ channel, item }: { channel: Channel; item: ItemDetail }) {
  const ids = useId();
  const connected = useStore(connectionStore);
  const edit = useEditItem(channel.id);
  // The version the form is based on: dirty means different from it, whatever the cache holds now.
  const [base, setBase] = useState(item);
  const form = useForm<ItemEdit>({ resolver: zodResolver(itemEditSchema), reValidateMode: 'onSubmit', defaultValues: itemEditOf(item) });
  const { register, handleSubmit, reset, setValue, control, formState } = form;
  const values = useWatch({ control }) as ItemEdit;
  // 'latest': the answer did not carry the current record, so the one read again after it stands in.
  const [conflictWith, setConflict] = useState<ItemDetail | 'latest' | null>(null);
  const conflict = conflictWith === 'latest' ? item : conflictWith;
  const [error, setError] = useState<string | null>(null);
  const [savedVersion, setSavedVersion] = useState<number | null>(null);
  const dirty = !sameEdit(values, itemEditOf(base));
  const problem = itemEditProblem(values);

  useEffect(() => {
    if (item.version <= base.version || dirty || conflict) return;
    setBase(item);
    reset(itemEditOf(item));
  }, [item, base.version, dirty, conflict, reset]);

  const submit = handleSubmit((valid) => {
    if (!dirty || problem) return;
    setError(null);
    edit.mutate(
      { itemId: item.id, body: itemEditBody(valid, base) },
      {
        onSuccess: (next) => {
          setBase(next);
          reset(itemEditOf(next));
          setConflict(null);
          setSavedVersion(next.version);
        },
        onError: (err) => {
          if (err instanceof ApiError && err.code === 'VERSION_CONFLICT') setConflict((err.body.current as ItemDetail | undefined) ?? 'latest');
          else setError(itemError(err));
        },
      },
    );
  });

  const current = conflict ? itemEditOf(conflict) : null;
  const shown = error ?? firstError(formState.errors);
  return (
    <form className="form channel-detail__section" onSubmit={submit} noValidate aria-labelledby={`${ids}-heading`}>
      <h4 id={`${ids}-heading`}>Editar pendiente</h4>
      {conflict && current && (
        <ConflictPanel
          rows={[
            { label: 'Título', mine: values.title, current: current.title },
            { label: 'Descripción', mine: values.description, current: current.description },
            { label: 'Nivel', mine: LEVEL_LABEL[values.level], current: LEVEL_LABEL[current.level] },
            { label: 'Fecha', mine: dateText(values.date), current: dateText(current.date) },
          ]}
          onKeepMine={() => {
            setBase(conflict);
            setConflict(null);
          }}
          onUseCurrent={() => {
            setBase(conflict);
            reset(current);
            setConflict(null);
          }}
        />
      )}
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-title`}>
          Título
        </label>
        <input id={`${ids}-title`} maxLength={200} autoComplete="off" {...register('title')} />
      </div>
      <CompanyField
        id={`${ids}-company`}
        field={register('companyId')}
        hint={
          item.attachmentCount > 0 &&
          values.companyId !== (base.companyId ?? '') && <p className="field__hint">Los archivos adjuntos se quedan en el expediente de la empresa anterior.</p>
        }
      />
      <LevelField id={`${ids}-level`} field={register('level')} />
      <AssigneesField members={channel.members} field={register('assigneeIds')} />
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-date`}>
          Fecha compromiso
        </label>
        <DateField id={`${ids}-date`} value={values.date} onChange={(v) => setValue('date', v, { shouldDirty: true })} />
      </div>
      <label className="checkbox">
        <input type="checkbox" {...register('focus')} />
        Foco de la semana
      </label>
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-description`}>
          Descripción
        </label>
        <textarea id={`${ids}-description`} rows={4} maxLength={10000} {...register('description')} />
      </div>
      {problem && dirty && <p className="text-danger small">{problem}</p>}
      {shown && <Alert tone="danger">{shown}</Alert>}
      {savedVersion === base.version && !dirty && (
        <p className="small" role="status">
          Cambios guardados.
        </p>
      )}
      <div className="form__actions">
        <button type="submit" className="button button--primary" disabled={!dirty || !!problem || !connected || edit.isPending}>
          Guardar cambios
        </button>
      </div>
      {!connected && <p className="text-danger small">Sin conexión: no se puede guardar.</p>}
    </form>
  );
}
