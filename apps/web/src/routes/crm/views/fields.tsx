import { useQuery } from '@tanstack/react-query';
import { useId, useState } from 'react';
import { Field } from '../../../components/Field.tsx';
import type { ApiError } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { useDebounced } from '../../../lib/use-debounced.ts';
import { organizationsQuery, ownersQuery } from '../api.ts';
import {
  RELATIONSHIP_LABEL,
  RELATIONSHIP_TYPES,
  STATUS_LABEL,
  type NamedRef,
  type OrganizationInput,
  type PersonInput,
  type RelationInput,
} from '../model.ts';

export type Errors = Record<string, string>;

/** Refusals about one field, shown under it as well as above the buttons. */
export function fieldOfCode(error: ApiError): Errors {
  if (error.code === 'OWNER_INVALID') return { ownerUserId: error.message };
  if (error.code === 'ORGANIZATION_INVALID') return { organizationId: error.message };
  return {};
}

function TextInput({
  id,
  value,
  onChange,
  maxLength,
  error,
  hint,
  ...rest
}: {
  id: string;
  value: string;
  onChange: (value: string) => void;
  maxLength: number;
  error?: string;
  hint?: string;
  placeholder?: string;
  type?: string;
  required?: boolean;
}) {
  const described = [hint ? `${id}-hint` : '', error ? `${id}-error` : ''].filter(Boolean).join(' ') || undefined;
  return (
    <input
      id={id}
      value={value}
      maxLength={maxLength}
      autoComplete="off"
      aria-invalid={error ? true : undefined}
      aria-describedby={described}
      onChange={(e) => onChange(e.target.value)}
      {...rest}
    />
  );
}

export function PersonForm({
  value,
  onChange,
  errors,
  companyId,
  current,
}: {
  value: PersonInput;
  onChange: (next: PersonInput) => void;
  errors: Errors;
  companyId: string | null;
  /** The organisation already chosen: it stays selectable whatever the search returns. */
  current?: NamedRef | null;
}) {
  const ids = useId();
  const { key } = useScope();
  const [q, setQ] = useState('');
  const settled = useDebounced(q.trim(), 300);
  const found = useQuery(organizationsQuery(key, companyId, settled));
  const options: NamedRef[] = [...((found.data as NamedRef[] | undefined) ?? [])];
  if (current && !options.some((o) => o.id === current.id)) options.unshift(current);
  const set = (field: keyof PersonInput) => (v: string) => onChange({ ...value, [field]: v });
  return (
    <>
      <Field id={`${ids}-first`} label="Nombre" error={errors.firstName}>
        <TextInput id={`${ids}-first`} value={value.firstName} onChange={set('firstName')} maxLength={120} required error={errors.firstName} />
      </Field>
      <Field id={`${ids}-last`} label="Apellidos" error={errors.lastName}>
        <TextInput id={`${ids}-last`} value={value.lastName} onChange={set('lastName')} maxLength={120} error={errors.lastName} />
      </Field>
      <Field id={`${ids}-email`} label="Correo" error={errors.email}>
        <TextInput id={`${ids}-email`} type="email" value={value.email} onChange={set('email')} maxLength={320} error={errors.email} />
      </Field>
      <Field id={`${ids}-phone`} label="Teléfono" hint="10 dígitos o internacional (+52…)." error={errors.phone}>
        <TextInput id={`${ids}-phone`} type="tel" value={value.phone} onChange={set('phone')} maxLength={40} hint="x" error={errors.phone} />
      </Field>
      <Field id={`${ids}-job`} label="Puesto" error={errors.jobTitle}>
        <TextInput id={`${ids}-job`} value={value.jobTitle} onChange={set('jobTitle')} maxLength={120} error={errors.jobTitle} />
      </Field>
      <fieldset className="field crm-org-field">
        <legend className="field__label">Organización</legend>
        <input type="search" aria-label="Buscar organización" placeholder="Buscar organización…" value={q} maxLength={100} onChange={(e) => setQ(e.target.value)} />
        <select aria-label="Organización" value={value.organizationId} onChange={(e) => set('organizationId')(e.target.value)}>
          <option value="">Sin organización</option>
          {options.map((o) => (
            <option key={o.id} value={o.id}>
              {o.displayName}
            </option>
          ))}
        </select>
        {errors.organizationId && <p className="text-danger small">{errors.organizationId}</p>}
      </fieldset>
    </>
  );
}

export function OrganizationForm({ value, onChange, errors }: { value: OrganizationInput; onChange: (next: OrganizationInput) => void; errors: Errors }) {
  const ids = useId();
  const set = (field: keyof OrganizationInput) => (v: string) => onChange({ ...value, [field]: v });
  return (
    <>
      <Field id={`${ids}-legal`} label="Razón social" error={errors.legalName}>
        <TextInput id={`${ids}-legal`} value={value.legalName} onChange={set('legalName')} maxLength={200} required error={errors.legalName} />
      </Field>
      <Field id={`${ids}-trade`} label="Nombre comercial" error={errors.tradeName}>
        <TextInput id={`${ids}-trade`} value={value.tradeName} onChange={set('tradeName')} maxLength={200} error={errors.tradeName} />
      </Field>
      <Field id={`${ids}-rfc`} label="RFC" error={errors.rfc}>
        <TextInput id={`${ids}-rfc`} value={value.rfc} onChange={set('rfc')} maxLength={20} error={errors.rfc} />
      </Field>
      <Field id={`${ids}-web`} label="Sitio web" error={errors.website}>
        <TextInput id={`${ids}-web`} type="url" placeholder="https://" value={value.website} onChange={set('website')} maxLength={300} error={errors.website} />
      </Field>
    </>
  );
}

export function RelationForm({
  value,
  onChange,
  errors,
  companyId,
  currentOwner,
}: {
  value: RelationInput;
  onChange: (next: RelationInput) => void;
  errors: Errors;
  companyId: string;
  currentOwner?: { userId: string; displayName: string } | null;
}) {
  const ids = useId();
  const { key } = useScope();
  const owners = useQuery(ownersQuery(key, companyId));
  const list = [...(owners.data ?? [])];
  if (currentOwner && !list.some((o) => o.userId === currentOwner.userId)) list.unshift(currentOwner);
  const set = (field: keyof RelationInput) => (v: string) => onChange({ ...value, [field]: v });
  return (
    <>
      <Field id={`${ids}-type`} label="Tipo" error={errors.relationshipType}>
        <select id={`${ids}-type`} value={value.relationshipType} onChange={(e) => set('relationshipType')(e.target.value)}>
          {RELATIONSHIP_TYPES.map((t) => (
            <option key={t} value={t}>
              {RELATIONSHIP_LABEL[t]}
            </option>
          ))}
        </select>
      </Field>
      <Field id={`${ids}-status`} label="Estado" error={errors.status}>
        <select id={`${ids}-status`} value={value.status} onChange={(e) => set('status')(e.target.value)}>
          <option value="active">{STATUS_LABEL.active}</option>
          <option value="inactive">{STATUS_LABEL.inactive}</option>
        </select>
      </Field>
      <Field id={`${ids}-owner`} label="Responsable" error={errors.ownerUserId}>
        <select id={`${ids}-owner`} value={value.ownerUserId} onChange={(e) => set('ownerUserId')(e.target.value)}>
          <option value="">Sin responsable</option>
          {list.map((o) => (
            <option key={o.userId} value={o.userId}>
              {o.displayName}
            </option>
          ))}
        </select>
      </Field>
      <Field id={`${ids}-tags`} label="Etiquetas" hint="Sepáralas con comas." error={errors.tags}>
        <TextInput id={`${ids}-tags`} placeholder="boda, 2027" value={value.tags} onChange={set('tags')} maxLength={900} hint="x" error={errors.tags} />
      </Field>
      <Field id={`${ids}-source`} label="Origen" error={errors.source}>
        <TextInput id={`${ids}-source`} placeholder="Recomendación" value={value.source} onChange={set('source')} maxLength={120} error={errors.source} />
      </Field>
      <Field id={`${ids}-notes`} label="Notas" hint="Privadas de esta empresa: otras empresas no las ven." error={errors.notes}>
        <textarea id={`${ids}-notes`} rows={3} maxLength={10000} value={value.notes} aria-describedby={`${ids}-notes-hint`} onChange={(e) => set('notes')(e.target.value)} />
      </Field>
    </>
  );
}
