import { useState, type FormEvent } from 'react';
import { Dialog } from '../../../components/Dialog.tsx';
import { Alert } from '../../../components/elements.tsx';
import { ConflictPanel, type ConflictRow } from '../../../components/offline/ConflictPanel.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { useEditContact, useEditOrganization, useEditRelation } from '../api.ts';
import {
  isWebAddress,
  issuesByField,
  organizationBody,
  personBody,
  relationBody,
  RELATIONSHIP_LABEL,
  STATUS_LABEL,
  WEBSITE_ERROR,
  type Client,
  type Contact,
  type Organization,
  type OrganizationInput,
  type PersonInput,
  type RelationInput,
} from '../model.ts';
import { fieldOfCode, OrganizationForm, PersonForm, RelationForm, type Errors } from './fields.tsx';

export type EditMode = 'relation' | 'contact' | 'organization';

type Current = Client | Contact | Organization;

const relationInput = (c: Client): RelationInput => ({
  relationshipType: c.relationshipType,
  status: c.status,
  ownerUserId: c.owner?.userId ?? '',
  tags: c.tags.join(', '),
  source: c.source ?? '',
  notes: c.notes ?? '',
});
const personInput = (p: Contact): PersonInput => ({
  firstName: p.firstName,
  lastName: p.lastName ?? '',
  email: p.email ?? '',
  phone: p.phone ?? '',
  jobTitle: p.jobTitle ?? '',
  organizationId: p.organization?.id ?? '',
});
const organizationInput = (o: Organization): OrganizationInput => ({
  legalName: o.legalName,
  tradeName: o.tradeName ?? '',
  rfc: o.rfc ?? '',
  website: o.website ?? '',
});

function conflictRows(mode: EditMode, mine: RelationInput | PersonInput | OrganizationInput, current: Current): ConflictRow[] {
  if (mode === 'relation') {
    const m = mine as RelationInput;
    const c = relationInput(current as Client);
    return [
      { label: 'Tipo', mine: RELATIONSHIP_LABEL[m.relationshipType], current: RELATIONSHIP_LABEL[c.relationshipType] },
      { label: 'Estado', mine: STATUS_LABEL[m.status], current: STATUS_LABEL[c.status] },
      { label: 'Origen', mine: m.source, current: c.source },
      { label: 'Etiquetas', mine: m.tags, current: c.tags },
      { label: 'Notas', mine: m.notes, current: c.notes },
    ];
  }
  if (mode === 'contact') {
    const m = mine as PersonInput;
    const c = personInput(current as Contact);
    return [
      { label: 'Nombre', mine: m.firstName, current: c.firstName },
      { label: 'Apellidos', mine: m.lastName, current: c.lastName },
      { label: 'Puesto', mine: m.jobTitle, current: c.jobTitle },
      { label: 'Correo', mine: m.email, current: c.email },
      { label: 'Teléfono', mine: m.phone, current: c.phone },
    ];
  }
  const m = mine as OrganizationInput;
  const c = organizationInput(current as Organization);
  return [
    { label: 'Razón social', mine: m.legalName, current: c.legalName },
    { label: 'Nombre comercial', mine: m.tradeName, current: c.tradeName },
    { label: 'RFC', mine: m.rfc, current: c.rfc },
    { label: 'Sitio web', mine: m.website, current: c.website },
  ];
}

const inputOf = (mode: EditMode, record: Current) =>
  mode === 'relation' ? relationInput(record as Client) : mode === 'contact' ? personInput(record as Contact) : organizationInput(record as Organization);

/** Edits the company's relation or the shared identity, with the version it was opened on. */
export function ClientEditDialog({ client, mode, companyName, onClose }: { client: Client; mode: EditMode; companyName: string; onClose: () => void }) {
  const record: Current = mode === 'relation' ? client : mode === 'contact' ? client.contact! : client.organization!;
  const [values, setValues] = useState(() => inputOf(mode, record));
  const [version, setVersion] = useState(record.version);
  const [conflict, setConflict] = useState<Current | null>(null);
  const [errors, setErrors] = useState<Errors>({});
  const [message, setMessage] = useState<string | null>(null);
  const relation = useEditRelation();
  const contact = useEditContact();
  const organization = useEditOrganization();
  const pending = relation.isPending || contact.isPending || organization.isPending;

  const onError = (error: unknown) => {
    if (error instanceof ApiError && error.isConflict && error.body.current) {
      setConflict(error.body.current as Current);
      return;
    }
    if (error instanceof ApiError) setErrors({ ...issuesByField(error.body.issues), ...fieldOfCode(error) });
    setMessage(errorMessage(error, companyName));
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (conflict || pending) return;
    setMessage(null);
    setErrors({});
    const done = { onSuccess: onClose, onError };
    if (mode === 'relation') relation.mutate({ client, body: { ...relationBody(values as RelationInput), version } }, done);
    else if (mode === 'contact') contact.mutate({ companyId: client.companyId, id: record.id, body: { ...personBody(values as PersonInput), version } }, done);
    else {
      const org = values as OrganizationInput;
      if (org.website.trim() && !isWebAddress(org.website)) {
        setErrors({ website: WEBSITE_ERROR });
        return;
      }
      organization.mutate({ companyId: client.companyId, id: record.id, body: { ...organizationBody(org), version } }, done);
    }
  };

  const canSave =
    mode === 'contact' ? !!(values as PersonInput).firstName.trim() : mode === 'organization' ? !!(values as OrganizationInput).legalName.trim() : true;
  const title = mode === 'relation' ? `Editar cliente en ${companyName}` : 'Editar datos compartidos';
  const description =
    mode === 'relation'
      ? 'Tipo, responsable, etiquetas y notas solo aplican a esta empresa.'
      : 'Estos datos de identificación se comparten con otras empresas donde exista este cliente.';
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()} title={title} description={description} preventClose={pending}>
      <form className="form" onSubmit={submit} noValidate>
        {conflict && (
          <ConflictPanel
            rows={conflictRows(mode, values, conflict)}
            onKeepMine={() => {
              setVersion(conflict.version);
              setConflict(null);
            }}
            onUseCurrent={() => {
              setVersion(conflict.version);
              setValues(inputOf(mode, conflict));
              setConflict(null);
            }}
          />
        )}
        {mode === 'relation' && (
          <RelationForm
            value={values as RelationInput}
            onChange={setValues}
            errors={errors}
            companyId={client.companyId}
            currentOwner={client.owner}
          />
        )}
        {mode === 'contact' && (
          <PersonForm value={values as PersonInput} onChange={setValues} errors={errors} companyId={client.companyId} current={client.contact?.organization} />
        )}
        {mode === 'organization' && <OrganizationForm value={values as OrganizationInput} onChange={setValues} errors={errors} />}
        {message && <Alert tone="danger">{message}</Alert>}
        <div className="form__actions">
          <SaveButton pending={pending} disabled={!canSave || !!conflict}>
            Guardar
          </SaveButton>
        </div>
      </form>
    </Dialog>
  );
}
