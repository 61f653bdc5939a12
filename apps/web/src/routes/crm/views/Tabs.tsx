import { Trash2 } from 'lucide-react';
import { useId, useState, type FormEvent, type ReactNode } from 'react';
import { Alert } from '../../../components/elements.tsx';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { formatDateTime, formatPhone } from '../../../lib/format.ts';
import { useAddChannel, useRemoveChannel } from '../api.ts';
import { CHANNEL_LABEL, CHANNEL_TYPES, isWebAddress, RELATIONSHIP_LABEL, STATUS_LABEL, type Channel, type ChannelType, type Client, type Contact } from '../model.ts';
import { useOnline } from './parts.tsx';

const dash = (value: ReactNode) => (value === null || value === undefined || value === '' ? '—' : value);

function Rows({ rows }: { rows: readonly [string, ReactNode][] }) {
  return (
    <dl className="crm-facts">
      {rows.map(([label, value]) => (
        <div key={label} className="crm-facts__row">
          <dt>{label}</dt>
          <dd>{dash(value)}</dd>
        </div>
      ))}
    </dl>
  );
}

export function Summary({ client, companyName }: { client: Client; companyName: string }) {
  return (
    <Rows
      rows={[
        ['Tipo de relación', RELATIONSHIP_LABEL[client.relationshipType]],
        ['Estado', STATUS_LABEL[client.status]],
        ['Responsable', client.owner?.displayName],
        ['Origen', client.source],
        ['Etiquetas', client.tags.length ? client.tags.join(', ') : null],
        [`Notas de ${companyName}`, client.notes && <span className="crm-notes">{client.notes}</span>],
        ['Registrado', formatDateTime(client.createdAt)],
      ]}
    />
  );
}

export function SharedData({ client, canEdit, onEdit }: { client: Client; canEdit: boolean; onEdit: () => void }) {
  const online = useOnline();
  const person = client.contact;
  const org = client.organization;
  return (
    <div className="stack">
      <Alert tone="info">Estos datos de identificación se comparten con otras empresas donde exista este cliente.</Alert>
      {person && (
        <Rows
          rows={[
            ['Nombre', person.displayName],
            ['Organización', person.organization?.displayName],
            ['Puesto', person.jobTitle],
            ['Correo', person.email],
            ['Teléfono', person.phoneE164 ? formatPhone(person.phoneE164) : person.phone],
          ]}
        />
      )}
      {org && (
        <Rows
          rows={[
            ['Razón social', org.legalName],
            ['Nombre comercial', org.tradeName],
            ['RFC', org.rfc?.toUpperCase()],
            // Only web addresses become links: anything else is shown as text.
            [
              'Sitio web',
              org.website &&
                (isWebAddress(org.website) ? (
                  <a href={org.website} target="_blank" rel="noopener noreferrer">
                    {org.website}
                  </a>
                ) : (
                  org.website
                )),
            ],
          ]}
        />
      )}
      {canEdit && (
        <div>
          <button type="button" className="button button--outline" disabled={!online} onClick={onEdit}>
            Editar datos compartidos
          </button>
        </div>
      )}
      {person && <Channels companyId={client.companyId} contact={person} readOnly={!canEdit} />}
    </div>
  );
}

const channelValue = (c: Channel) => (c.type === 'phone' || c.type === 'whatsapp' ? formatPhone(c.valueNormalized) || c.value : c.value);

function Channels({ companyId, contact, readOnly }: { companyId: string; contact: Contact; readOnly: boolean }) {
  const ids = useId();
  const online = useOnline();
  const add = useAddChannel();
  const remove = useRemoveChannel();
  const [type, setType] = useState<ChannelType>('phone');
  const [value, setValue] = useState('');
  const [label, setLabel] = useState('');
  const [addError, setAddError] = useState<string | null>(null);
  const [removeError, setRemoveError] = useState<string | null>(null);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!value.trim() || !online) return;
    setAddError(null);
    add.mutate(
      { companyId, contactId: contact.id, type, value: value.trim(), label: label.trim() || null },
      {
        onSuccess: () => {
          setValue('');
          setLabel('');
        },
        onError: (error) => {
          const issues = error instanceof ApiError ? (error.body.issues as { message?: string }[] | undefined) : undefined;
          setAddError(error instanceof ApiError && error.code === 'VALIDATION_ERROR' && issues?.[0]?.message ? issues[0].message : errorMessage(error));
        },
      },
    );
  };

  return (
    <section className="stack" aria-labelledby={`${ids}-title`}>
      <h2 id={`${ids}-title`} className="crm-form-heading">
        Otros datos de contacto
      </h2>
      {removeError && <Alert tone="danger">{removeError}</Alert>}
      {contact.channels.length === 0 ? (
        <p className="muted">Sin datos de contacto adicionales.</p>
      ) : (
        <ul className="plain-list crm-channels">
          {contact.channels.map((c) => (
            <li key={c.id}>
              {CHANNEL_LABEL[c.type]} {channelValue(c)}
              {c.label && ` (${c.label})`}
              {!readOnly && (
                <button
                  type="button"
                  className="button button--ghost button--icon"
                  aria-label={`Quitar ${CHANNEL_LABEL[c.type].toLowerCase()} ${c.value}`}
                  disabled={!online || remove.isPending}
                  onClick={() => {
                    setRemoveError(null);
                    remove.mutate({ companyId, contactId: contact.id, channelId: c.id, version: c.version }, { onError: (err) => setRemoveError(errorMessage(err)) });
                  }}
                >
                  <Trash2 size={16} aria-hidden="true" />
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      {!readOnly && (
        <form className="crm-channel-form" onSubmit={submit} noValidate>
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-type`}>
              Tipo de dato
            </label>
            <select id={`${ids}-type`} value={type} onChange={(e) => setType(e.target.value as ChannelType)}>
              {CHANNEL_TYPES.map((t) => (
                <option key={t} value={t}>
                  {CHANNEL_LABEL[t]}
                </option>
              ))}
            </select>
          </div>
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-value`}>
              Dato
            </label>
            <input id={`${ids}-value`} value={value} maxLength={320} required onChange={(e) => setValue(e.target.value)} />
          </div>
          <div className="field">
            <label className="field__label" htmlFor={`${ids}-label`}>
              Etiqueta
            </label>
            <input id={`${ids}-label`} value={label} maxLength={60} placeholder="Oficina" onChange={(e) => setLabel(e.target.value)} />
          </div>
          <button type="submit" className="button button--outline" disabled={!value.trim() || !online || add.isPending}>
            Agregar
          </button>
          {addError && <p className="text-danger small crm-channel-form__error">{addError}</p>}
        </form>
      )}
    </section>
  );
}
