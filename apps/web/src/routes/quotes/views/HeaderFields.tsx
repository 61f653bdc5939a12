import { useQuery } from '@tanstack/react-query';
import { useId, useState } from 'react';
import { DateField } from '../../../components/DateTimeFields.tsx';
import { useScope } from '../../../lib/scope.tsx';
import { useDebounced } from '../../../lib/use-debounced.ts';
import { brandsQuery, clientsQuery, issuersQuery } from '../api.ts';
import { CURRENCIES, type Currency, type HeaderState } from '../model.ts';

export type HeaderPatch = Partial<HeaderState>;

function Issue({ id, message }: { id: string; message: string | undefined }) {
  return message ? (
    <span id={id} className="field-error">
      {message}
    </span>
  ) : null;
}

export function HeaderFields({
  header,
  knownClient,
  isNew,
  disabled,
  issues,
  onChange,
}: {
  header: HeaderState;
  /** The stored or preset client, offered under its name even when a search does not bring it. */
  knownClient: { id: string; name: string } | null;
  isNew: boolean;
  disabled: boolean;
  issues: ReadonlyMap<string, string>;
  onChange: (patch: HeaderPatch) => void;
}) {
  const { key } = useScope();
  const ids = useId();
  const [search, setSearch] = useState('');
  const term = useDebounced(search.trim(), 300);
  const clients = useQuery(clientsQuery(key, term));
  const brands = useQuery(brandsQuery(key));
  const issuers = useQuery(issuersQuery(key));
  const clientOptions = clients.data?.items ?? [];
  const listed = clientOptions.some((c) => c.id === header.companyContactId);
  const brandItems = brands.data?.items ?? [];
  const issuerItems = issuers.data?.items ?? [];
  const chosenIssuer = issuerItems.find((i) => i.legalEntityId === header.issuerLegalEntityId);
  const field = (name: keyof HeaderState) => ({ id: `${ids}-${name}`, 'aria-invalid': issues.has(name) || undefined, 'aria-describedby': issues.has(name) ? `${ids}-${name}-issue` : undefined });

  return (
    <div className="quote-header form-grid">
      <label className="field">
        <span className="field__label">Título (uso interno)</span>
        <input className="input" {...field('title')} value={header.title} disabled={disabled} onChange={(e) => onChange({ title: e.target.value })} />
        <Issue id={`${ids}-title-issue`} message={issues.get('title')} />
      </label>
      <div className="field">
        <label className="field__label" htmlFor={`${ids}-companyContactId`}>
          Cliente
        </label>
        <input
          className="input"
          type="search"
          aria-label="Buscar cliente por nombre o correo"
          placeholder="Buscar cliente por nombre o correo"
          value={search}
          disabled={disabled}
          onChange={(e) => setSearch(e.target.value)}
        />
        <select className="select" {...field('companyContactId')} value={header.companyContactId} disabled={disabled} onChange={(e) => onChange({ companyContactId: e.target.value })}>
          <option value="">Elige un cliente…</option>
          {header.companyContactId && !listed && <option value={header.companyContactId}>{knownClient?.id === header.companyContactId ? knownClient.name : 'Cliente actual'}</option>}
          {clientOptions.map((c) => (
            <option key={c.id} value={c.id}>
              {c.displayName}
            </option>
          ))}
        </select>
        <Issue id={`${ids}-companyContactId-issue`} message={issues.get('companyContactId')} />
      </div>
      <label className="field">
        <span className="field__label">Marca</span>
        <select className="select" {...field('brandId')} value={header.brandId ?? ''} disabled={disabled} onChange={(e) => onChange({ brandId: e.target.value || null })}>
          <option value="">Elige una marca…</option>
          {header.brandId && brands.data && !brandItems.some((b) => b.id === header.brandId) && <option value={header.brandId}>Marca actual</option>}
          {brandItems.map((b) => (
            <option key={b.id} value={b.id}>
              {b.name}
            </option>
          ))}
        </select>
        <Issue id={`${ids}-brandId-issue`} message={issues.get('brandId')} />
      </label>
      <label className="field">
        <span className="field__label">Entidad emisora</span>
        <select
          className="select"
          {...field('issuerLegalEntityId')}
          value={header.issuerLegalEntityId ?? ''}
          disabled={disabled}
          onChange={(e) => onChange({ issuerLegalEntityId: e.target.value || null })}
        >
          <option value="">Sin emisor por ahora</option>
          {issuerItems.map((i) => (
            <option key={i.id} value={i.legalEntityId}>
              {i.legalName}
            </option>
          ))}
        </select>
        {chosenIssuer?.status === 'pending_confirmation' && <span className="field__hint text-warning">⚠ Datos fiscales por confirmar: el PDF lo indicará.</span>}
        {issuers.data && issuerItems.length === 0 && (
          <span className="field__hint">Esta empresa no tiene emisor: puedes preparar el borrador, pero no solicitar aprobación.</span>
        )}
        <Issue id={`${ids}-issuerLegalEntityId-issue`} message={issues.get('issuerLegalEntityId')} />
      </label>
      <div className="field">
        <span className="field__label" id={`${ids}-validUntil-label`}>
          Vigencia
        </span>
        <DateField
          id={`${ids}-validUntil`}
          label="Vigencia"
          value={header.validUntil}
          disabled={disabled}
          describedBy={issues.has('validUntil') ? `${ids}-validUntil-issue` : undefined}
          onChange={(validUntil) => onChange({ validUntil })}
        />
        {isNew && <span className="field__hint">Vacío = 30 días a partir de hoy.</span>}
        <Issue id={`${ids}-validUntil-issue`} message={issues.get('validUntil')} />
      </div>
      <label className="field">
        <span className="field__label">Moneda</span>
        <select className="select" {...field('currency')} value={header.currency} disabled={disabled} onChange={(e) => onChange({ currency: e.target.value as Currency })}>
          {CURRENCIES.map((c) => (
            <option key={c.value} value={c.value}>
              {c.label}
            </option>
          ))}
        </select>
      </label>
      {(
        [
          ['scopeText', 'Alcance'],
          ['termsText', 'Condiciones'],
          ['internalNotes', 'Notas internas (no se imprimen)'],
        ] as const
      ).map(([name, label]) => (
        <label key={name} className="field field--wide">
          <span className="field__label">{label}</span>
          <textarea className="textarea" rows={3} {...field(name)} value={header[name]} disabled={disabled} onChange={(e) => onChange({ [name]: e.target.value })} />
          <Issue id={`${ids}-${name}-issue`} message={issues.get(name)} />
        </label>
      ))}
    </div>
  );
}
