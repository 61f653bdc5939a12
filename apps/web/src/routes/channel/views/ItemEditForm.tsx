import { useEffect, useId, useState } from 'react';
import { DateField } from '../../../components/DateTimeFields.tsx';
import { Alert } from '../../../components/elements.tsx';
import { ConflictPanel } from '../../../components/offline/ConflictPanel.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { ApiError } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useStore } from '../../../lib/store.ts';
import { useEditItem } from '../api.ts';
import { itemEditBody, itemEditOf, sameEdit, type ItemEdit } from '../forms.ts';
import { dueLabel, LEVEL_LABEL, LEVELS, type ItemDetail } from '../items.ts';
import type { Channel } from '../model.ts';
import { itemError } from './ItemDialogs.tsx';

const dateText = (date: string) => (date ? dueLabel(`${date}T12:00:00-06:00`) : '');

/** The item's fields; a newer version is taken in while nothing is changed, and a conflict shows both. */
export function ItemEditForm({ channel, item }: { channel: Channel; item: ItemDetail }) {
  const { me } = useScope();
  const ids = useId();
  const connected = useStore(connectionStore);
  const edit = useEditItem(channel.id);
  const [base, setBase] = useState(item);
  const [values, setValues] = useState<ItemEdit>(() => itemEditOf(item));
  // 'latest': the answer did not carry the current record, so the one read again after it stands in.
  const [conflictWith, setConflict] = useState<ItemDetail | 'latest' | null>(null);
  const conflict = conflictWith === 'latest' ? item : conflictWith;
  const [error, setError] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const dirty = !sameEdit(values, itemEditOf(base));

  useEffect(() => {
    if (item.version <= base.version || dirty || conflict) return;
    setBase(item);
    setValues(itemEditOf(item));
  }, [item, base.version, dirty, conflict]);

  const set = <K extends keyof ItemEdit>(key: K, value: ItemEdit[K]) => {
    setSaved(false);
    setValues((v) => ({ ...v, [key]: value }));
  };
  const valid = values.title.trim() !== '' && values.assigneeIds.length > 0;

  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    if (!dirty || !valid) return;
    setError(null);
    edit.mutate(
      { itemId: item.id, body: itemEditBody(values, base) },
      {
        onSuccess: (next) => {
          setBase(next);
          setValues(itemEditOf(next));
          setConflict(null);
          setSaved(true);
        },
        onError: (err) => {
          if (err instanceof ApiError && err.code === 'VERSION_CONFLICT') setConflict((err.body.current as ItemDetail | undefined) ?? 'latest');
          else setError(itemError(err));
        },
      },
    );
  };

  const current = conflict ? itemEditOf(conflict) : null;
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
            setValues(current);
            setConflict(null);
          }}
        />
      )}
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-title`}>
          Título
        </label>
        <input id={`${ids}-title`} maxLength={200} value={values.title} onChange={(e) => set('title', e.target.value)} />
      </div>
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-company`}>
          Empresa
        </label>
        <select id={`${ids}-company`} value={values.companyId} onChange={(e) => set('companyId', e.target.value)}>
          <option value="">General (Corporativo)</option>
          {me.companies.map((c) => (
            <option key={c.id} value={c.id}>
              {c.name}
            </option>
          ))}
        </select>
        {item.attachmentCount > 0 && values.companyId !== (base.companyId ?? '') && (
          <p className="field__hint">Los archivos adjuntos se quedan en el expediente de la empresa anterior.</p>
        )}
      </div>
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-level`}>
          Nivel
        </label>
        <select id={`${ids}-level`} value={values.level} onChange={(e) => set('level', e.target.value as ItemEdit['level'])}>
          {LEVELS.map((l) => (
            <option key={l} value={l}>
              {LEVEL_LABEL[l]}
            </option>
          ))}
        </select>
      </div>
      <fieldset className="field">
        <legend className="field__label">Responsables</legend>
        {channel.members.map((m) => (
          <label key={m.userId} className="checkbox">
            <input
              type="checkbox"
              checked={values.assigneeIds.includes(m.userId)}
              onChange={(e) =>
                set('assigneeIds', e.target.checked ? [...values.assigneeIds, m.userId] : values.assigneeIds.filter((x) => x !== m.userId))
              }
            />
            {m.displayName}
          </label>
        ))}
      </fieldset>
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-date`}>
          Fecha compromiso
        </label>
        <DateField id={`${ids}-date`} value={values.date} onChange={(v) => set('date', v)} />
      </div>
      <label className="checkbox">
        <input type="checkbox" checked={values.focus} onChange={(e) => set('focus', e.target.checked)} />
        Foco de la semana
      </label>
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-description`}>
          Descripción
        </label>
        <textarea id={`${ids}-description`} rows={4} maxLength={10000} value={values.description} onChange={(e) => set('description', e.target.value)} />
      </div>
      {!valid && dirty && (
        <p className="text-danger small">{values.title.trim() ? 'Elige al menos un responsable.' : 'Escribe el título del pendiente.'}</p>
      )}
      {error && <Alert tone="danger">{error}</Alert>}
      {saved && !dirty && <p className="small" role="status">Cambios guardados.</p>}
      <div className="form__actions">
        <button type="submit" className="button button--primary" disabled={!dirty || !valid || !connected || edit.isPending}>
          Guardar cambios
        </button>
      </div>
      {!connected && <p className="text-danger small">Sin conexión: no se puede guardar.</p>}
    </form>
  );
}
