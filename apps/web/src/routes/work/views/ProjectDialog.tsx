import { zodResolver } from '@hookform/resolvers/zod';
import { useQuery } from '@tanstack/react-query';
import { useId, useRef, useState } from 'react';
import { Controller, useForm } from 'react-hook-form';
import { DateField } from '../../../components/DateTimeFields.tsx';
import { Dialog } from '../../../components/Dialog.tsx';
import { ClientSelector } from '../../../components/LinkSelectors.tsx';
import { ConflictPanel } from '../../../components/offline/ConflictPanel.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { dayValue, firstError } from '../../../lib/form.ts';
import { useScope } from '../../../lib/scope.tsx';
import type { MeCompany } from '../../../lib/session.ts';
import { z } from '../../../lib/zod.ts';
import { assigneesQuery } from '../api.ts';
import { useCreateProject, useEditProject } from '../projects-api.ts';
import { BUDGET_PATTERN, CURRENCIES, PROJECT_KIND_LABEL, PROJECT_KINDS, type ProjectDetail, type ProjectKind } from '../projects-model.ts';

// Checked in this order; the form shows the first failure.
const schema = z
  .object({
    companyId: z.string().min(1, 'Elige la empresa del proyecto.'),
    name: z.string().trim().min(1, 'Escribe el nombre del proyecto.').max(200, 'Debe tener como máximo 200 caracteres.'),
    budgetAmount: z.string().refine((v) => v.trim() === '' || BUDGET_PATTERN.test(v.trim()), 'El presupuesto debe ser un monto con hasta dos decimales (sin comas).'),
    endsOn: dayValue,
    startsOn: dayValue,
    ownerUserId: z.string(),
    companyContactId: z.string(),
    kind: z.enum(PROJECT_KINDS as [ProjectKind, ...ProjectKind[]]),
    status: z.enum(['planning', 'active']),
    currency: z.enum(CURRENCIES),
    restricted: z.boolean(),
    description: z.string().max(10000, 'Debe tener como máximo 10000 caracteres.'),
  })
  .refine((v) => !v.startsOn || !v.endsOn || v.endsOn >= v.startsOn, { message: 'La fecha de fin no puede ser anterior al inicio.', path: ['endsOn'] });
type Form = z.input<typeof schema>;

function defaults(companyId: string, p?: ProjectDetail): Form {
  return {
    companyId,
    name: p?.name ?? '',
    budgetAmount: p?.budgetAmount ?? '',
    startsOn: p?.startsOn ?? '',
    endsOn: p?.endsOn ?? '',
    ownerUserId: p?.owner?.id ?? '',
    companyContactId: p?.companyContactId ?? '',
    kind: p?.kind ?? 'general',
    status: 'planning',
    currency: (p?.currency ?? 'MXN') as Form['currency'],
    restricted: false,
    description: p?.description ?? '',
  };
}

const orNull = (v: string) => (v.trim() ? v.trim() : null);

/** "Nuevo proyecto" (with `companies` to choose from) or "Editar proyecto" (with `project`); starts clean at every opening. */
export function ProjectDialog({
  companies = [],
  project,
  onClose,
  onSaved,
}: {
  companies?: readonly MeCompany[];
  project?: ProjectDetail;
  onClose: () => void;
  onSaved: (project: ProjectDetail) => void;
}) {
  const { me, scope, key } = useScope();
  const ids = useId();
  const editing = !!project;
  const fixed = project?.companyId ?? (scope.kind === 'company' ? scope.company.id : companies.length === 1 ? companies[0]!.id : '');
  const form = useForm<Form>({ resolver: zodResolver(schema), reValidateMode: 'onSubmit', defaultValues: defaults(fixed, project) });
  const { register, handleSubmit, watch, control, reset } = form;
  const create = useCreateProject();
  const edit = useEditProject();
  const [error, setError] = useState<string | null>(null);
  const [conflict, setConflict] = useState<ProjectDetail | null>(null);
  const base = useRef(project);
  const idempotencyKey = useRef(crypto.randomUUID());

  const companyId = watch('companyId');
  const company = me.companies.find((c) => c.id === companyId) ?? null;
  const people = useQuery({ ...assigneesQuery(key, companyId || null), enabled: !!companyId });
  const canChangeOwner = !editing || project.allowedActions.includes('change_owner');
  const readsClients = !!company?.permissions.includes('crm:read');
  const showClient = readsClients || !!project?.companyContactId;
  const ownerId = watch('ownerUserId');
  const ownerLeaves =
    editing &&
    project.confidentiality === 'restricted' &&
    project.owner?.id === me.user.id &&
    ownerId !== me.user.id &&
    !company?.permissions.includes('projects:admin');

  const submit = handleSubmit(async (v) => {
    setError(null);
    const budget = orNull(v.budgetAmount);
    const fields = {
      name: v.name.trim(),
      description: orNull(v.description),
      kind: v.kind,
      startsOn: v.startsOn || null,
      endsOn: v.endsOn || null,
      budgetAmount: budget,
      currency: budget ? v.currency : null,
      ...(canChangeOwner ? { ownerUserId: v.ownerUserId || null } : {}),
      ...(readsClients || v.companyContactId ? { companyContactId: v.companyContactId || null } : {}),
    };
    try {
      const saved = editing
        ? await edit.mutateAsync({ project: project, body: { ...fields, version: base.current!.version } })
        : await create.mutateAsync({
            companyId: v.companyId,
            key: idempotencyKey.current,
            body: { ...fields, status: v.status, confidentiality: v.restricted ? 'restricted' : 'normal' },
          });
      onSaved(saved);
    } catch (err) {
      if (err instanceof ApiError && err.code === 'VERSION_CONFLICT' && err.body?.current) {
        setConflict(err.body.current as ProjectDetail);
        return;
      }
      setError(errorMessage(err, company?.name));
    }
  });

  const pending = create.isPending || edit.isPending;
  const shown = error ?? firstError(form.formState.errors);
  const values = watch();
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()} title={editing ? 'Editar proyecto' : 'Nuevo proyecto'} preventClose={pending}>
      <form className="form" onSubmit={submit} noValidate>
        {conflict && (
          <ConflictPanel
            rows={[
              { label: 'Nombre', mine: values.name, current: conflict.name },
              { label: 'Descripción', mine: values.description, current: conflict.description },
              { label: 'Inicio', mine: values.startsOn, current: conflict.startsOn },
              { label: 'Fin', mine: values.endsOn, current: conflict.endsOn },
              { label: 'Presupuesto', mine: values.budgetAmount, current: conflict.budgetAmount },
            ]}
            onKeepMine={() => {
              base.current = conflict;
              setConflict(null);
            }}
            onUseCurrent={() => {
              base.current = conflict;
              reset(defaults(conflict.companyId, conflict));
              setConflict(null);
            }}
          />
        )}
        {scope.kind === 'corporate' && !editing && (
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-company`}>
              Empresa
            </label>
            <select id={`${ids}-company`} {...register('companyId', { onChange: () => form.setValue('ownerUserId', '') })}>
              <option value="">Elige una empresa</option>
              {companies.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.name}
                </option>
              ))}
            </select>
          </div>
        )}
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-name`}>
            Nombre
          </label>
          <input id={`${ids}-name`} maxLength={200} autoComplete="off" {...register('name')} />
        </div>
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-owner`}>
            Responsable
          </label>
          <select id={`${ids}-owner`} disabled={!companyId || !canChangeOwner} aria-describedby={`${ids}-owner-hint`} {...register('ownerUserId')}>
            <option value="">Sin responsable</option>
            {project?.owner && !people.data?.some((p) => p.id === project.owner!.id) && <option value={project.owner.id}>{project.owner.displayName}</option>}
            {(people.data ?? []).map((p) => (
              <option key={p.id} value={p.id}>
                {p.displayName}
              </option>
            ))}
          </select>
          {!canChangeOwner && (
            <p id={`${ids}-owner-hint`} className="field__hint">
              Solo la persona responsable o la Dirección cambian al responsable.
            </p>
          )}
          {ownerLeaves && (
            <p className="field__hint text-warning">
              Proyecto confidencial: si cedes la responsabilidad dejarás de verlo (salvo que seas miembro). Pide el cambio a la Dirección.
            </p>
          )}
        </div>
        {showClient && (
          <Controller
            control={control}
            name="companyContactId"
            render={({ field }) => (
              <ClientSelector
                company={readsClients ? company : null}
                value={field.value || null}
                currentName={project?.clientName ?? undefined}
                onChange={(value) => field.onChange(value ?? '')}
              />
            )}
          />
        )}
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-kind`}>
            Tipo de proyecto
          </label>
          <select id={`${ids}-kind`} {...register('kind')}>
            {PROJECT_KINDS.map((k) => (
              <option key={k} value={k}>
                {PROJECT_KIND_LABEL[k]}
              </option>
            ))}
          </select>
        </div>
        {!editing && (
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-status`}>
              Estado inicial
            </label>
            <select id={`${ids}-status`} {...register('status')}>
              <option value="planning">Planeación</option>
              <option value="active">En curso</option>
            </select>
          </div>
        )}
        <div className="form__row">
          <Controller
            control={control}
            name="startsOn"
            render={({ field }) => (
              <div className="field">
                <label className="field__label" htmlFor={`${ids}-start`}>
                  Inicio
                </label>
                <DateField id={`${ids}-start`} value={field.value} onChange={field.onChange} />
              </div>
            )}
          />
          <Controller
            control={control}
            name="endsOn"
            render={({ field }) => (
              <div className="field">
                <label className="field__label" htmlFor={`${ids}-end`}>
                  Fin
                </label>
                <DateField id={`${ids}-end`} value={field.value} onChange={field.onChange} />
              </div>
            )}
          />
        </div>
        <div className="form__row">
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-budget`}>
              Presupuesto indicado
            </label>
            <input id={`${ids}-budget`} inputMode="decimal" autoComplete="off" aria-describedby={`${ids}-budget-hint`} {...register('budgetAmount')} />
            <p id={`${ids}-budget-hint`} className="field__hint">
              Ejemplo: 180000.00
            </p>
          </div>
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-currency`}>
              Moneda
            </label>
            <select id={`${ids}-currency`} {...register('currency')}>
              {CURRENCIES.map((c) => (
                <option key={c} value={c}>
                  {c}
                </option>
              ))}
            </select>
          </div>
        </div>
        {!editing && (
          <label className="check">
            <input type="checkbox" {...register('restricted')} />
            Confidencial: solo la persona responsable, los miembros y la Dirección lo ven
          </label>
        )}
        <div className="field">
          <label className="field__label" htmlFor={`${ids}-description`}>
            Descripción
          </label>
          <textarea id={`${ids}-description`} rows={4} maxLength={10000} {...register('description')} />
        </div>
        {shown && (
          <p className="text-danger" role="alert">
            {shown}
          </p>
        )}
        <div className="actions">
          <button type="button" className="button button--ghost" onClick={onClose} disabled={pending}>
            Volver
          </button>
          <SaveButton pending={pending}>{editing ? 'Guardar cambios' : 'Crear proyecto'}</SaveButton>
        </div>
      </form>
    </Dialog>
  );
}
