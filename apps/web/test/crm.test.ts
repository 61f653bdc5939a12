import { describe, expect, it } from 'vitest';
import { formatPhone } from '../src/lib/format.ts';
import {
  blocksConfirmation,
  checkInput,
  clientInitials,
  EMPTY_ORGANIZATION,
  EMPTY_PERSON,
  groupByDay,
  impactSentence,
  isWebAddress,
  mergeFields,
  occurredAtOf,
  splitTags,
  type Candidate,
  type Interaction,
  type MergePreview,
} from '../src/routes/crm/model.ts';

describe('the live duplicate check', () => {
  it.each([
    ['an e-mail with @ alone', { email: 'ana@' }, true],
    ['an e-mail without @', { email: 'ana.gmail.com' }, false],
    ['a first name alone', { firstName: 'Ana' }, false],
    ['first and last name', { firstName: 'Ana', lastName: 'García' }, true],
    ['a blank last name', { firstName: 'Ana', lastName: '   ' }, false],
    ['nine digits', { phone: '55 1234 567' }, false],
    ['ten digits with punctuation', { phone: '(55) 1234-5678' }, true],
  ])('for a person: %s', (_, fields, sent) => {
    expect(checkInput('contact', { ...EMPTY_PERSON, ...fields }, EMPTY_ORGANIZATION) !== null).toBe(sent);
  });

  it.each([
    ['an RFC of 11 characters', { rfc: 'GHP980312AB' }, false],
    ['an RFC of 12 characters', { rfc: ' GHP980312AB1 ' }, true],
    ['a legal name of 3 characters', { legalName: 'ABC' }, true],
    ['a legal name of 2 characters', { legalName: ' AB ' }, false],
    ['a trade name of 3 characters', { tradeName: 'UVC' }, true],
  ])('for an organisation: %s', (_, fields, sent) => {
    expect(checkInput('organization', EMPTY_PERSON, { ...EMPTY_ORGANIZATION, ...fields }) !== null).toBe(sent);
  });

  it('sends trimmed fields, null when blank', () => {
    expect(checkInput('contact', { ...EMPTY_PERSON, email: ' ana@x.mx ', firstName: ' ' }, EMPTY_ORGANIZATION)).toEqual({
      subjectType: 'contact',
      email: 'ana@x.mx',
      phone: null,
      firstName: null,
      lastName: null,
    });
  });

  const candidate = (strength: 'strong' | 'weak', matchReason: Candidate['matchReason']): Candidate => ({
    id: 'x',
    subjectType: 'contact',
    displayName: 'X',
    maskedEmail: null,
    maskedPhone: null,
    strength,
    matchReason,
    linkedCompanyContactId: null,
  });
  it.each([
    [[candidate('strong', 'email')], true],
    [[candidate('strong', 'rfc')], true],
    [[candidate('strong', 'phone')], false],
    [[candidate('weak', 'name'), candidate('strong', 'phone')], false],
    [[candidate('weak', 'email')], false],
  ])('only a strong e-mail or RFC match refuses the confirmation (%#)', (list, blocked) => {
    expect(blocksConfirmation(list)).toBe(blocked);
  });
});

describe('values as typed and shown', () => {
  it.each([
    ['+525555550101', '+52 55 5555 0101'],
    ['+14155550101', '+14155550101'],
    ['+5255555501011', '+5255555501011'],
    ['55 5555 0101', '55 5555 0101'],
    [null, ''],
  ])('phone %s shows as %s', (value, shown) => {
    expect(formatPhone(value)).toBe(shown);
  });

  it('splits tags at commas and drops empty ones', () => {
    expect(splitTags(' boda, , 2027 ')).toEqual(['boda', '2027']);
    expect(splitTags('')).toEqual([]);
  });

  it.each([
    ['https://marea.studio', true],
    ['http://uvc.edu.mx/x?y=1', true],
    ['javascript:alert(1)', false],
    ['ftp://archivos.mx', false],
    ['marea.studio', false],
  ])('web address %s is accepted: %s', (value, ok) => {
    expect(isWebAddress(value)).toBe(ok);
  });

  it.each([
    ['Ana García López', 'AG'],
    ['Hoteles Pacífico (organización)', 'HP'],
    ['(sin nombre)', '·'],
    ['élida', 'É'],
  ])('initials of %s', (name, initials) => {
    expect(clientInitials(name)).toBe(initials);
  });
});

describe('the history in Mexico City time', () => {
  it('sends a late-evening activity as the next UTC day', () => {
    expect(occurredAtOf('2026-11-12', '23:30')).toBe('2026-11-13T05:30:00.000Z');
    expect(occurredAtOf('', '10:00')).toBeUndefined();
  });

  const entry = (id: string, occurredAt: string): Interaction => ({
    id,
    kind: 'call',
    summary: id,
    body: null,
    occurredAt,
    author: null,
    editable: false,
    version: 1,
  });
  it('groups consecutive entries by their local day', () => {
    const groups = groupByDay([
      entry('a', '2026-11-13T07:00:00Z'),
      entry('b', '2026-11-13T05:30:00Z'),
      entry('c', '2026-11-12T06:00:00Z'),
      entry('d', '2026-11-12T05:59:00Z'),
    ]);
    expect(groups.map((g) => [g.heading, g.entries.map((e) => e.id)])).toEqual([
      ['vie 13 nov 2026', ['a']],
      ['jue 12 nov 2026', ['b', 'c']],
      ['mié 11 nov 2026', ['d']],
    ]);
  });
});

describe('merging', () => {
  const impact = (relationsRelinked: number, relationsCombined: number, interactionsMoved: number, contactsRepointed: number) => ({
    relationsRelinked,
    relationsCombined,
    interactionsMoved,
    contactsRepointed,
  });
  it.each([
    [impact(1, 1, 1, 1), 'contact', '1 relación se reasigna, 1 se combina, 1 actividad se mueve.'],
    [impact(0, 2, 5, 3), 'contact', '0 relaciones se reasignan, 2 se combinan, 5 actividades se mueven.'],
    [impact(2, 0, 1, 1), 'organization', '2 relaciones se reasignan, 0 se combinan, 1 actividad se mueve, 1 contacto cambia de organización.'],
    [impact(1, 1, 0, 4), 'organization', '1 relación se reasigna, 1 se combina, 0 actividades se mueven, 4 contactos cambian de organización.'],
  ] as const)('impact %# reads %s', (value, subjectType, sentence) => {
    expect(impactSentence(value, subjectType)).toBe(`${sentence}`);
  });

  const preview = (differs: boolean[]): MergePreview => ({
    winner: { displayName: 'A', version: 1 },
    loser: { displayName: 'B', version: 2 },
    fields: differs.map((d, i) => ({ field: `f${i}`, label: `F${i}`, winnerValue: 'a', loserValue: d ? 'b' : 'a', differs: d })),
    impact: { relationsRelinked: 0, relationsCombined: 0, interactionsMoved: 0, contactsRepointed: 0 },
  });
  it('sends a choice for differing fields only, the winner by default', () => {
    expect(mergeFields(preview([false, false]), { f0: 'loser' })).toEqual({});
    expect(mergeFields(preview([true, false, true]), { f2: 'loser', f1: 'loser' })).toEqual({ f0: 'winner', f2: 'loser' });
  });
});
