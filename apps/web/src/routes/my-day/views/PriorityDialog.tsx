import { zodResolver } from '@hookform/resolvers/zod';
import { useQuery } from '@tanstack/react-query';
import { useId, useState } from 'react';
import { useForm } from 'react-hook-form';
import { z } from '../../../lib/zod.ts';
import { Dialog } from '../../../components/Dialog.tsx';
import { Alert } from '../../../components/elements.tsx';
import { ConflictPanel } from '../../../components/offline/ConflictPanel.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { firstError } from '../../../lib/form.ts';
import { useScope } from '../../../lib/scope.tsx';
import { peopleQuery, useSavePriority } from '../api.ts';
import type { Priority } from '../model.ts';

const prioritySchema = (needsCompany: boolean) =>
  z.object({
    companyId: needsCompany ? z.string().min(1, 'Elige la empresa de la prioridad.') : z.string(),
    owner: z.string(),
    // The button stays disabled without a title: nothing to say.
    title: z.string().trim().min(1, ''),
    note: z.string(),
  });
type PriorityValues = z.input<ReturnType<typeof prioritySchema>>;

export function PriorityDialog({ open, edit, day, onClose }: { open: boolean; edit?: Priority; day: string; onClose: () => void }) {
  return open ? <PriorityForm edit={edit} day={day} onClose={onClose} /> : null;
}

/** Mounted at each opening, so it starts from the priority edited or from a clean form. */
function PriorityForm({ edit, day, onClose }: { edit?: Priority; day: string; onClose: () => void }) {
  const { me, scope, key } = useScope();
  const ids = useId();
  const save = useSavePriority();
  const creatable = me.companies.filter((c) => c.permissions.includes('my_day:create'));
  const initialCompany = scope.kind === 'company' ? scope.company.id : creatable.length === 1 ? creatable[0]!.id : '';
  const { register, handleSubmit, setValue, watch, formState } = useForm<PriorityValues>({
    resolver: zodResolver(prioritySchema(!edit)),
    reValidateMode: 'onSubmit',
    defaultValues: { companyId: initialCompany, owner: me.user.id, title: edit?.title ?? '', note: edit?.note ?? '' },
  });
  const [version, setVersion] = useState(edit?.version ?? 0);
  const [conflict, setConflict] = useState<Priority | null>(null);
  const [error, setError] = useState<string | null>(null);
  const people = useQuery({ ...peopleQuery(key), enabled: !edit });
  const [companyId, owner, title, note] = watch(['companyId', 'owner', 'title', 'note']);

  const companyPeople = (people.data?.items.find((x) => x.companyId === companyId)?.people ?? []).filter((p) => p.id !== me.user.id);
  const ownerName = companyPeople.find((p) => p.id === owner)?.displayName;
  const company = me.companies.find((c) => c.id === companyId);
  const proposal = !edit && owner !== me.user.id && !company?.permissions.includes('my_day:admin');

  const submit = handleSubmit(async (values) => {
    setError(null);
    const text = { title: values.title.trim(), note: values.note.trim() || null };
    try {
      await save.mutateAsync(
        edit
          ? { edit, ...text, version }
          : { companyId: values.companyId, date: day, ...text, ...(values.owner !== me.user.id ? { ownerUserId: values.owner } : {}) },
      );
      onClose();
    } catch (err) {
      if (edit && err instanceof ApiError && err.code === 'VERSION_CONFLICT' && err.body.current) setConflict(err.body.current as Priority);
      else if (edit && err instanceof ApiError && err.code === 'INVALID_TRANSITION') setError('Esta prioridad ya cambió de estado; cierra y vuelve a abrirla.');
      else setError(errorMessage(err, company?.name ?? me.companies.find((c) => c.id === edit?.companyId)?.name));
    }
  });
  const pending = save.isPending;
  const shown = error ?? firstError(formState.errors);

  return (
    <Dialog open onOpenChange={(o) => !o && onClose()} title={edit ? 'Editar prioridad' : 'Nueva prioridad'} preventClose={pending}>
      <form className="form" onSubmit={submit} noValidate>
        {!edit && scope.kind === 'corporate' && (
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-company`}>
              Empresa *
            </label>
            <select id={`${ids}-company`} {...register('companyId', { onChange: () => setValue('owner', me.user.id) })}>
              <option value="">Elige una empresa</option>
              {creatable.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.name}
                </option>
              ))}
            </select>
          </div>
        )}
        {!edit && (
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-owner`}>
              Para
            </label>
            <select id={`${ids}-owner`} disabled={!companyId || !people.data} {...register('owner')}>
              <option value={me.user.id}>Mí ({me.user.displayName})</option>
              {companyPeople.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.displayName}
                </option>
              ))}
            </select>
          </div>
        )}
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-title`}>
            Prioridad *
          </label>
          <input id={`${ids}-title`} maxLength={200} autoFocus {...register('title')} />
        </div>
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-note`}>
            Nota
          </label>
          <textarea id={`${ids}-note`} rows={3} maxLength={1000} {...register('note')} />
        </div>
        {proposal && <Alert tone="info">Se enviará como propuesta; {ownerName ?? 'la persona'} decide si la acepta.</Alert>}
        {conflict && (
          <ConflictPanel
            rows={[
              { label: 'Prioridad', mine: title, current: conflict.title },
              { label: 'Nota', mine: note, current: conflict.note },
            ]}
            onKeepMine={() => {
              setVersion(conflict.version);
              setConflict(null);
            }}
            onUseCurrent={() => {
              setValue('title', conflict.title);
              setValue('note', conflict.note ?? '');
              setVersion(conflict.version);
              setConflict(null);
            }}
          />
        )}
        {shown && <Alert tone="danger">{shown}</Alert>}
        <div className="dialog__actions">
          <button type="button" className="button button--outline" onClick={onClose} disabled={pending}>
            Cancelar
          </button>
          <SaveButton pending={pending} disabled={!title.trim() || !!conflict}>
            {proposal ? 'Proponer' : 'Guardar'}
          </SaveButton>
        </div>
      </form>
    </Dialog>
  );
}
