import { useQuery } from '@tanstack/react-query';
import { useEffect, useId, useState, type FormEvent } from 'react';
import { Dialog } from '../../../components/Dialog.tsx';
import { Alert } from '../../../components/elements.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { SegmentedControl } from '../../../components/SegmentedControl.tsx';
import { ApiError, errorMessage, isNetworkError } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import type { MeCompany } from '../../../lib/session.ts';
import { useDebounced } from '../../../lib/use-debounced.ts';
import { duplicateCheckQuery, ownersQuery, useCreateClient, useLinkClient } from '../api.ts';
import {
  blocksConfirmation,
  checkInput,
  EMPTY_ORGANIZATION,
  EMPTY_PERSON,
  isWebAddress,
  issuesByField,
  organizationBody,
  personBody,
  relationBody,
  WEBSITE_ERROR,
  type Candidate,
  type OrganizationInput,
  type PersonInput,
  type RelationInput,
  type SubjectType,
} from '../model.ts';
import { Candidates } from './Candidates.tsx';
import { fieldOfCode, OrganizationForm, PersonForm, RelationForm, type Errors } from './fields.tsx';
import { CompanyChip, useOnline } from './parts.tsx';

/** Registers a person or an organisation in one company, offering what already exists instead of a copy. */
export function NewClientDialog({ company, onClose, onOpen }: { company: MeCompany; onClose: () => void; onOpen: (company: MeCompany, id: string) => void }) {
  const ids = useId();
  const { me, key } = useScope();
  const online = useOnline();
  const [subjectType, setSubjectType] = useState<SubjectType>('contact');
  const [person, setPerson] = useState<PersonInput>(EMPTY_PERSON);
  const [organization, setOrganization] = useState<OrganizationInput>(EMPTY_ORGANIZATION);
  const [relation, setRelation] = useState<RelationInput>({
    relationshipType: 'prospect',
    status: 'active',
    ownerUserId: me.user.id,
    tags: '',
    source: '',
    notes: '',
  });
  const [confirm, setConfirm] = useState(false);
  const [serverCandidates, setServerCandidates] = useState<Candidate[] | null>(null);
  const [alreadyLinked, setAlreadyLinked] = useState<string | null>(null);
  const [errors, setErrors] = useState<Errors>({});
  const [message, setMessage] = useState<string | null>(null);
  const [linking, setLinking] = useState<string | null>(null);
  const owners = useQuery(ownersQuery(key, company.id));
  // The signed-in person is the default only where they may be responsible.
  useEffect(() => {
    if (owners.data && !owners.data.some((o) => o.userId === me.user.id)) setRelation((r) => (r.ownerUserId === me.user.id ? { ...r, ownerUserId: '' } : r));
  }, [owners.data, me.user.id]);
  const create = useCreateClient();
  const link = useLinkClient();

  const input = checkInput(subjectType, person, organization);
  const settled = useDebounced(input, 400);
  // Nothing is asked while the data carries no signal, nor while the server's own list stands.
  const ready = !!input && !!settled && settled.subjectType === subjectType && !serverCandidates;
  const check = useQuery(duplicateCheckQuery(key, company.id, ready ? settled : null));
  const candidates = serverCandidates ?? (input && check.data ? check.data : []);
  const blocked = blocksConfirmation(candidates);
  const confirmed = confirm && !blocked && candidates.length > 0;

  const clearAnswers = () => {
    setServerCandidates(null);
    setAlreadyLinked(null);
    setMessage(null);
    setErrors({});
  };
  // Any edit of the identity drops what the server answered about the previous data.
  const editIdentity = <T,>(set: (v: T) => void) => (v: T) => {
    set(v);
    setServerCandidates(null);
    setAlreadyLinked(null);
  };

  const fail = (error: unknown) => {
    if (error instanceof ApiError) {
      const body = error.body as { candidates?: Candidate[]; companyContactId?: string; issues?: unknown };
      if (error.code.startsWith('DUPLICATE_') && Array.isArray(body.candidates)) {
        setServerCandidates(body.candidates);
        setConfirm(false);
        setMessage(error.body.message || 'Encontramos registros parecidos.');
        return;
      }
      if (error.code === 'ALREADY_LINKED' && body.companyContactId) {
        setAlreadyLinked(body.companyContactId);
        return;
      }
      if (error.code === 'LINK_FORBIDDEN') {
        setMessage(error.message);
        return;
      }
      if (error.status === 403) {
        setMessage(`No tienes permiso para registrar clientes en ${company.name}.`);
        return;
      }
      setErrors({ ...issuesByField(body.issues), ...fieldOfCode(error) });
    }
    setMessage(errorMessage(error, company.name));
  };

  const canSave = subjectType === 'contact' ? !!person.firstName.trim() : !!organization.legalName.trim();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!canSave || create.isPending || !online) return;
    setMessage(null);
    setAlreadyLinked(null);
    if (subjectType === 'organization' && organization.website.trim() && !isWebAddress(organization.website)) {
      setErrors({ website: WEBSITE_ERROR });
      return;
    }
    setErrors({});
    create.mutate(
      {
        companyId: company.id,
        subjectType,
        identity: subjectType === 'contact' ? personBody(person) : organizationBody(organization),
        relation: relationBody(relation),
        confirmNotDuplicate: confirmed,
      },
      { onSuccess: (created) => onOpen(company, created.id), onError: fail },
    );
  };

  const linkTo = (candidate: Candidate) => {
    setLinking(candidate.id);
    setMessage(null);
    link.mutate(
      { companyId: company.id, subjectType: candidate.subjectType, identityId: candidate.id, relation: relationBody(relation) },
      { onSuccess: (created) => onOpen(company, created.id), onError: fail, onSettled: () => setLinking(null) },
    );
  };

  const pending = create.isPending || link.isPending;
  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title="Nuevo cliente"
      preventClose={pending}
      description={
        <>
          Se registra en <CompanyChip company={company} />
        </>
      }
    >
      <form className="form crm-new" onSubmit={submit} noValidate aria-labelledby={`${ids}-title`}>
        <span id={`${ids}-title`} className="visually-hidden">
          Nuevo cliente
        </span>
        <SegmentedControl
          label="Tipo de cliente"
          value={subjectType}
          options={[
            { value: 'contact', label: 'Persona' },
            { value: 'organization', label: 'Organización' },
          ]}
          onChange={(v) => {
            setSubjectType(v);
            setConfirm(false);
            clearAnswers();
          }}
        />
        {subjectType === 'contact' ? (
          <PersonForm value={person} onChange={editIdentity(setPerson)} errors={errors} companyId={company.id} />
        ) : (
          <OrganizationForm value={organization} onChange={editIdentity(setOrganization)} errors={errors} />
        )}
        <Candidates
          candidates={candidates}
          fromServer={!!serverCandidates}
          company={company}
          linking={linking}
          disabled={!online || pending}
          onLink={linkTo}
          onOpen={(id) => onOpen(company, id)}
          checkError={check.isError && !serverCandidates && !isNetworkError(check.error) ? errorMessage(check.error, company.name) : null}
        />
        {candidates.length > 0 && (
          <div className="field">
            <label className="check">
              <input type="checkbox" checked={confirmed} disabled={blocked} onChange={(e) => setConfirm(e.target.checked)} />
              No es la misma persona: registrar de todos modos
            </label>
            {blocked && (
              <p className="field__hint">
                {subjectType === 'contact'
                  ? 'No disponible: ese correo ya pertenece a otro contacto.'
                  : 'No disponible: ese RFC ya pertenece a otra organización.'}
              </p>
            )}
          </div>
        )}
        <h3 className="crm-form-heading">Relación con {company.name}</h3>
        <RelationForm value={relation} onChange={setRelation} errors={errors} companyId={company.id} />
        {alreadyLinked && (
          <Alert tone="warning" title={`Ya está registrado en ${company.name}.`}>
            <button type="button" className="button button--small button--outline" onClick={() => onOpen(company, alreadyLinked)}>
              Abrir ficha
            </button>
          </Alert>
        )}
        {message && <Alert tone="danger">{message}</Alert>}
        <div className="form__actions">
          <SaveButton pending={create.isPending} disabled={!canSave || link.isPending}>
            Guardar
          </SaveButton>
        </div>
      </form>
    </Dialog>
  );
}
