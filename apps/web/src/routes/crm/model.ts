import type { components } from '@tsl/contracts';
import { formatDayHeading, isoToLocalInput, localDateOf, localInputToIso } from '../../lib/format.ts';

/** The module's one name: folder, permission and query keys. */
export { CRM } from '../module-names.ts';

type S = components['schemas'];
export type ClientListItem = S['CompanyContactListItemDto'];
export type ClientPage = S['CompanyContactPage'];
export type Client = S['CompanyContactDto'];
export type Contact = S['ContactDto'];
export type Organization = S['OrganizationDto'];
export type Channel = S['ContactChannelDto'];
export type ChannelType = S['CrmChannelType'];
export type Interaction = S['InteractionDto'];
export type InteractionPage = S['CrmInteractionPage'];
export type InteractionKind = Interaction['kind'];
export type Candidate = S['DuplicateCandidateDto'];
export type DuplicatePair = S['DuplicatePairDto'];
export type MergePreview = S['MergePreviewDto'];
export type SubjectType = S['CrmSubjectType'];
export type RelationshipType = S['CrmRelationshipType'];
export type ClientStatus = S['CrmStatus'];
export type MatchReason = S['CrmMatchReason'];
export type RelationFields = S['CrmRelationFields'];
export type PersonFields = S['CrmPersonFieldsEdit'];
export type OrganizationFields = S['CrmOrganizationFieldsEdit'];
export type NamedRef = S['CrmNamedRef'];

export const RELATIONSHIP_TYPES: readonly RelationshipType[] = ['prospect', 'client', 'supplier', 'artist', 'talent', 'collaborator', 'other'];
export const RELATIONSHIP_LABEL: Record<RelationshipType, string> = {
  prospect: 'Prospecto',
  client: 'Cliente',
  supplier: 'Proveedor',
  artist: 'Artista',
  talent: 'Talento',
  collaborator: 'Colaborador',
  other: 'Otro',
};
export const STATUS_LABEL: Record<ClientStatus, string> = { active: 'Activo', inactive: 'Inactivo' };
export const CHANNEL_TYPES: readonly ChannelType[] = ['email', 'phone', 'whatsapp', 'other'];
export const CHANNEL_LABEL: Record<ChannelType, string> = { email: 'Correo', phone: 'Teléfono', whatsapp: 'WhatsApp', other: 'Otro' };
export const MATCH_LABEL: Record<MatchReason, string> = { email: 'mismo correo', phone: 'mismo teléfono', name: 'mismo nombre', rfc: 'mismo RFC' };
export const KIND_LABEL: Record<InteractionKind, string> = {
  note: 'Nota',
  call: 'Llamada',
  meeting: 'Reunión',
  email: 'Correo (registro)',
  whatsapp: 'WhatsApp (registro)',
  other: 'Otro',
  system: 'Sistema',
};
/** The kinds people choose; `system` entries are the server's. */
export const PEOPLE_KINDS = ['call', 'note', 'meeting', 'email', 'whatsapp', 'other'] as const;
export type PeopleKind = (typeof PEOPLE_KINDS)[number];

// --- the new-client dialog ------------------------------------------------------------------------

export interface PersonInput {
  firstName: string;
  lastName: string;
  email: string;
  phone: string;
  jobTitle: string;
  organizationId: string;
}

export interface OrganizationInput {
  legalName: string;
  tradeName: string;
  rfc: string;
  website: string;
}

export interface RelationInput {
  relationshipType: RelationshipType;
  status: ClientStatus;
  ownerUserId: string;
  tags: string;
  source: string;
  notes: string;
}

export const EMPTY_PERSON: PersonInput = { firstName: '', lastName: '', email: '', phone: '', jobTitle: '', organizationId: '' };
export const EMPTY_ORGANIZATION: OrganizationInput = { legalName: '', tradeName: '', rfc: '', website: '' };

export type CheckInput =
  | { subjectType: 'contact'; email: string | null; phone: string | null; firstName: string | null; lastName: string | null }
  | { subjectType: 'organization'; legalName: string | null; tradeName: string | null; rfc: string | null };

export const orNull = (value: string | null | undefined): string | null => {
  const trimmed = (value ?? '').trim();
  return trimmed ? trimmed : null;
};

/**
 * What the live duplicate check sends, or null when what was typed carries no signal worth asking
 * about (a first name alone matches half the directory).
 */
export function checkInput(subjectType: SubjectType, person: PersonInput, organization: OrganizationInput): CheckInput | null {
  if (subjectType === 'contact') {
    const email = person.email.includes('@');
    const phone = person.phone.replace(/\D/g, '').length >= 10;
    const name = !!person.firstName.trim() && !!person.lastName.trim();
    if (!email && !phone && !name) return null;
    return {
      subjectType,
      email: orNull(person.email),
      phone: orNull(person.phone),
      firstName: orNull(person.firstName),
      lastName: orNull(person.lastName),
    };
  }
  const rfc = organization.rfc.trim().length >= 12;
  const name = organization.legalName.trim().length >= 3 || organization.tradeName.trim().length >= 3;
  if (!rfc && !name) return null;
  return { subjectType, legalName: orNull(organization.legalName), tradeName: orNull(organization.tradeName), rfc: orNull(organization.rfc) };
}

/** An e-mail or RFC that already belongs to someone else cannot be registered again, even when confirmed. */
export function blocksConfirmation(candidates: readonly Candidate[]): boolean {
  return candidates.some((c) => c.strength === 'strong' && (c.matchReason === 'email' || c.matchReason === 'rfc'));
}

/** Tags as typed: split at commas, each trimmed, empty ones dropped. */
export function splitTags(text: string): string[] {
  return text
    .split(',')
    .map((t) => t.trim())
    .filter(Boolean);
}

/** Only http and https addresses are accepted and made into links. */
export function isWebAddress(value: string): boolean {
  try {
    const url = new URL(value.trim());
    return (url.protocol === 'http:' || url.protocol === 'https:') && !!url.hostname;
  } catch {
    return false;
  }
}

export const WEBSITE_ERROR = 'Escribe una dirección que empiece con http:// o https://.';

export function relationBody(input: RelationInput): RelationFields {
  return {
    relationshipType: input.relationshipType,
    status: input.status,
    ownerUserId: input.ownerUserId || null,
    source: orNull(input.source),
    notes: orNull(input.notes),
    tags: splitTags(input.tags),
  };
}

export function personBody(input: PersonInput): PersonFields & { firstName: string } {
  return {
    firstName: input.firstName.trim(),
    lastName: orNull(input.lastName),
    organizationId: input.organizationId || null,
    jobTitle: orNull(input.jobTitle),
    email: orNull(input.email),
    phone: orNull(input.phone),
  };
}

export function organizationBody(input: OrganizationInput): OrganizationFields & { legalName: string } {
  return { legalName: input.legalName.trim(), tradeName: orNull(input.tradeName), rfc: orNull(input.rfc), website: orNull(input.website) };
}

/** Field errors keyed by the form's own names: a relation field's path loses its "relation." prefix. */
export function issuesByField(issues: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (!Array.isArray(issues)) return out;
  for (const issue of issues as { path?: unknown; message?: unknown }[]) {
    const path = Array.isArray(issue.path) ? issue.path.join('.') : typeof issue.path === 'string' ? issue.path : '';
    const field = path.replace(/^relation\./, '');
    if (field && typeof issue.message === 'string' && !out[field]) out[field] = issue.message;
  }
  return out;
}

// --- the detail -----------------------------------------------------------------------------------

/** Initials of the first two words, leaving out what is in parentheses; "·" when there are none. */
export function clientInitials(name: string): string {
  const words = name
    .replace(/\([^)]*\)/g, ' ')
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2);
  const letters = words.map((w) => (Array.from(w)[0] ?? '').toLocaleUpperCase('es-MX')).join('');
  return letters || '·';
}

export function clientName(client: Pick<Client, 'contact' | 'organization'>): string {
  return client.contact?.displayName ?? client.organization?.displayName ?? 'Cliente';
}

// --- the history ----------------------------------------------------------------------------------

export interface DayGroup {
  day: string;
  heading: string;
  entries: Interaction[];
}

/** Consecutive entries of one Mexico City day under that day's heading. */
export function groupByDay(entries: readonly Interaction[]): DayGroup[] {
  const groups: DayGroup[] = [];
  for (const entry of entries) {
    const day = localDateOf(entry.occurredAt);
    const last = groups[groups.length - 1];
    if (last && last.day === day) last.entries.push(entry);
    else groups.push({ day, heading: formatDayHeading(day), entries: [entry] });
  }
  return groups;
}

/** The composer's date and time (Mexico City) as the instant sent; undefined when the date is empty. */
export function occurredAtOf(date: string, time: string): string | undefined {
  if (!date) return undefined;
  return new Date(localInputToIso(`${date}T${time || '00:00'}`)).toISOString();
}

/** Now, as the composer's date and time fields hold it. */
export function nowInputs(now: Date = new Date()): { date: string; time: string } {
  const [date = '', time = ''] = isoToLocalInput(now).split('T');
  return { date, time };
}

// --- merging --------------------------------------------------------------------------------------

const count = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** "Impacto:" sentence of a merge preview. */
export function impactSentence(impact: MergePreview['impact'], subjectType: SubjectType): string {
  const parts = [
    count(impact.relationsRelinked, 'relación se reasigna', 'relaciones se reasignan'),
    count(impact.relationsCombined, 'se combina', 'se combinan'),
    count(impact.interactionsMoved, 'actividad se mueve', 'actividades se mueven'),
  ];
  if (subjectType === 'organization')
    parts.push(count(impact.contactsRepointed, 'contacto cambia de organización', 'contactos cambian de organización'));
  return `${parts.join(', ')}.`;
}

export type Side = 'winner' | 'loser';

/** The request's field choices: only differing fields, each with the side that stays. */
export function mergeFields(preview: MergePreview, choices: Record<string, Side>): Record<string, Side> {
  const out: Record<string, Side> = {};
  for (const f of preview.fields) if (f.differs) out[f.field] = choices[f.field] ?? 'winner';
  return out;
}
