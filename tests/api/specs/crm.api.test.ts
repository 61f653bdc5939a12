// Clients against the real server: one identity across the group, each company's own relation,
// notes and history, duplicate checks that never show more than masked data, links, the trash,
// suspected pairs and merging.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { freshDatabase, startServer, type RunningServer, type TestDatabase } from '../../e2e/support/server.ts';
import { apiOf, DEMO_ACCOUNTS, DEMO_IDS, login, type SessionAuth } from '../support/client.ts';
import { expectMatchesContract } from '../support/contract.ts';

const { tslp: TSLP, acme: ACME, cazl: CAZL } = DEMO_IDS;
const BASE = '/api/v1/crm';
/** A seeded person: the demo ids of clients are numbered by kind. */
const person = (n: number) => `40000000-0000-4000-8000-${String(10000 + n).padStart(12, '0')}`;
// Seeded people: 28 is a client of Tesela Producciones and Acme; 70 and 75 only of Costa Azul;
// 63 of Costa Azul and Tesela, where 90 shares its phone and 91 shares the name of 7.
const SHARED = person(28);
const ONLY_CAZL = person(70);
const ONLY_CAZL_EMAIL = 'veronica.rodriguez@hotmail.com';
const OTHER_ONLY_CAZL = person(75);

describe('clients', () => {
  let database: TestDatabase;
  let server: RunningServer;
  let baseURL: string;
  let direccion: SessionAuth;
  let asistente: SessionAuth;
  let equipo: SessionAuth;
  beforeAll(async () => {
    database = freshDatabase();
    server = await startServer([], 0, {}, database);
    baseURL = server.baseURL;
    direccion = await login(baseURL, DEMO_ACCOUNTS.direccion);
    asistente = await login(baseURL, DEMO_ACCOUNTS.asistente);
    equipo = await login(baseURL, DEMO_ACCOUNTS.equipo);
  });
  afterAll(async () => {
    await server.stop();
    database.drop();
  });

  const api = apiOf(() => baseURL);
  async function json(res: Response, status: number) {
    expect(res.status, await res.clone().text()).toBe(status);
    return res.status === 204 ? undefined : res.json();
  }
  async function list(auth: SessionAuth, query: string, company?: string) {
    const res = await api(`${BASE}/company-contacts?${query}`, auth, { company });
    expect(res.status, await res.clone().text()).toBe(200);
    return expectMatchesContract('get', '/api/v1/crm/company-contacts', res);
  }
  async function relationOf(auth: SessionAuth, identityId: string, company: string) {
    const page = await list(auth, 'limit=100', company);
    const rows = [];
    for (const row of page.items) {
      const r = await expectMatchesContract('get', '/api/v1/crm/company-contacts/{id}', await api(`${BASE}/company-contacts/${row.id}`, auth, { company }));
      if ((r.contact?.id ?? r.organization?.id) === identityId) rows.push(r);
    }
    return rows[0];
  }
  const newPerson = (body: Record<string, unknown>, company: string, auth = direccion) =>
    api(`${BASE}/contacts`, auth, { body: { relation: { relationshipType: 'client' }, ...body }, company });
  const check = (body: Record<string, unknown>, company: string, auth = direccion) =>
    api(`${BASE}/duplicates/check`, auth, { body, company });
  const history = async (auth: SessionAuth, relationId: string, company: string) => {
    const res = await api(`${BASE}/company-contacts/${relationId}/interactions?limit=100`, auth, { company });
    expect(res.status).toBe(200);
    return (await expectMatchesContract('get', '/api/v1/crm/company-contacts/{id}/interactions', res)).items;
  };

  it('lists about forty seeded clients per company by name, page after page, and the corporate view over all', async () => {
    const seen: any[] = [];
    let cursor: string | null = null;
    do {
      const page: any = await list(direccion, `limit=15${cursor ? `&cursor=${cursor}` : ''}`, TSLP);
      seen.push(...page.items);
      cursor = page.nextCursor;
    } while (cursor);
    expect(seen.length).toBeGreaterThanOrEqual(35);
    expect(new Set(seen.map((r) => r.id)).size).toBe(seen.length);
    expect(seen.every((r) => r.companyId === TSLP && r.deletedAt === null)).toBe(true);
    const folded = seen.map((r) => r.displayName.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase());
    expect(folded).toEqual([...folded].sort());
    expect(seen.some((r) => r.subjectType === 'organization' && r.secondaryText)).toBe(true);

    const corporate = await list(direccion, 'limit=100');
    expect(new Set(corporate.items.map((r: any) => r.companyId))).toEqual(new Set([TSLP, ACME, CAZL]));
    expect((await list(direccion, 'deleted=true&limit=100', TSLP)).items.length).toBeGreaterThan(0);
    // What the client selector of other modules asks for.
    const selector = await list(asistente, 'deleted=false&limit=100', ACME);
    expect(selector.items[0]).toMatchObject({ id: expect.any(String), displayName: expect.any(String) });
    expect((await api(`${BASE}/company-contacts`, equipo, { company: ACME })).status).toBe(403);
    expect((await api(`${BASE}/company-contacts?status=deleted`, direccion, { company: TSLP })).status).toBe(400);
  });

  it('searches by folded name, e-mail, phone digits and RFC, taking wildcards literally', async () => {
    const names = async (q: string, company = TSLP) =>
      (await list(direccion, `q=${encodeURIComponent(q)}&limit=100`, company)).items.map((r: any) => r.displayName);
    expect(await names('VERONICA')).toContain('Verónica García López');
    expect(await names('daniela.martinez@')).toEqual(['Daniela Martínez Ruiz']);
    expect(await names('1003 8444')).toEqual(['Daniela Martínez Ruiz']); // 55 1003 8444
    expect(await names('ghp-980312')).toEqual(['Hoteles Pacífico']);
    for (const q of ['%', '_', '\\']) expect(await names(q)).toEqual([]);
  });

  it('registers a person with normalised data and a system entry, and refuses duplicates by their rules', async () => {
    const first = await newPerson({ firstName: '  Inés ', lastName: 'Quintero  Lara', email: '  Ines.Quintero@Example.COM ', phone: '(55) 7777-1234' }, TSLP);
    expect(first.status).toBe(201);
    const created = await expectMatchesContract('post', '/api/v1/crm/contacts', first);
    expect(created).toMatchObject({ companyId: TSLP, subjectType: 'contact', relationshipType: 'client', status: 'active', version: 1 });
    expect(created.contact).toMatchObject({ firstName: 'Inés', email: 'Ines.Quintero@Example.COM', phoneE164: '+525577771234' });
    const entries = await history(direccion, created.id, TSLP);
    expect(entries).toMatchObject([{ kind: 'system', author: null, editable: false }]);

    // The same e-mail in another company: refused even when confirmed, with masked candidates only.
    const sameEmail = await newPerson({ firstName: 'Otra', email: 'ines.quintero@example.com', confirmNotDuplicate: true }, ACME, asistente);
    const refused = await expectMatchesContract('post', '/api/v1/crm/contacts', sameEmail);
    expect(refused.code).toBe('DUPLICATE_CONTACT');
    expect(refused.candidates).toEqual([
      expect.objectContaining({ id: created.contact.id, strength: 'strong', matchReason: 'email', maskedEmail: 'i***@e***.com', maskedPhone: '+52 ** **** 1234', linkedCompanyContactId: null }),
    ]);
    expect(JSON.stringify(refused)).not.toMatch(/quintero@|7777/i);

    // A shared phone asks for confirmation, then registers.
    const samePhone = { firstName: 'Rosa', lastName: 'Ibarra', phone: '+52 55 7777 1234' };
    expect((await json(await newPerson(samePhone, ACME, asistente), 409)).code).toBe('DUPLICATE_CONTACT');
    await json(await newPerson({ ...samePhone, confirmNotDuplicate: true }, ACME, asistente), 201);

    // Registering again where the person is already a client points to that relation.
    const again = await json(await newPerson({ firstName: 'Inés', email: 'INES.QUINTERO@example.com' }, TSLP), 409);
    expect(again).toMatchObject({ code: 'ALREADY_LINKED', companyContactId: created.id });

    // A phone shared with a client of the same company may be someone else's: asked, then allowed.
    const household = { firstName: 'Lucía', lastName: 'Tapia', phone: '55 7777 1234' };
    const asked = await json(await newPerson(household, TSLP), 409);
    expect(asked).toMatchObject({ code: 'DUPLICATE_CONTACT', candidates: expect.arrayContaining([expect.objectContaining({ matchReason: 'phone', linkedCompanyContactId: created.id })]) });
    await json(await newPerson({ ...household, confirmNotDuplicate: true }, TSLP), 201);

    const bad = await json(await newPerson({ firstName: ' ', email: 'sin-arroba', phone: '55 1234 567' }, TSLP), 400);
    expect(bad.issues.map((i: any) => i.path).sort()).toEqual(['email', 'firstName', 'phone']);
    expect((await newPerson({ firstName: 'Sin permiso' }, ACME, equipo)).status).toBe(403);
  });

  it('links only what the person sees or was offered as a strong match of what they typed', async () => {
    // Never seen by the assistant, who is not in Costa Azul.
    const blind = await api(`${BASE}/contacts/${ONLY_CAZL}/links`, asistente, { body: { relationshipType: 'client' }, company: ACME });
    expect(await json(blind, 403)).toMatchObject({ code: 'LINK_FORBIDDEN' });

    const res = await check({ subjectType: 'contact', email: ` ${ONLY_CAZL_EMAIL.toUpperCase()} `, firstName: 'Ve' }, ACME, asistente);
    expect(res.status).toBe(200);
    const { items } = await expectMatchesContract('post', '/api/v1/crm/duplicates/check', res);
    expect(items).toEqual([expect.objectContaining({ id: ONLY_CAZL, strength: 'strong', matchReason: 'email', maskedEmail: 'v***@h***.com', linkedCompanyContactId: null })]);

    const linked = await json(await api(`${BASE}/contacts/${ONLY_CAZL}/links`, asistente, { body: { relationshipType: 'supplier', tags: [' boda', '', 'boda'] }, company: ACME }), 201);
    expect(linked).toMatchObject({ companyId: ACME, relationshipType: 'supplier', tags: ['boda'], notes: null });
    // Costa Azul's notes stay in Costa Azul.
    expect((await history(asistente, linked.id, ACME)).map((e: any) => e.summary)).toEqual(['Se vinculó a esta empresa.']);
    const twice = await api(`${BASE}/contacts/${ONLY_CAZL}/links`, asistente, { body: {}, company: ACME });
    expect(await json(twice, 409)).toMatchObject({ code: 'ALREADY_LINKED', companyContactId: linked.id });
    // Now visible there, the check names the relation.
    const again = await (await check({ subjectType: 'contact', email: ONLY_CAZL_EMAIL }, ACME, asistente)).json();
    expect(again.items[0].linkedCompanyContactId).toBe(linked.id);

    // A weak (name) match hands over nothing.
    const weak = await (await check({ subjectType: 'contact', firstName: 'Héctor', lastName: 'rodriguez  peña' }, ACME, asistente)).json();
    expect(weak.items).toEqual([expect.objectContaining({ id: OTHER_ONLY_CAZL, strength: 'weak', matchReason: 'name' })]);
    expect((await api(`${BASE}/contacts/${OTHER_ONLY_CAZL}/links`, asistente, { body: {}, company: ACME })).status).toBe(403);
  });

  it('keeps notes and history inside their company', async () => {
    const inTslp = await relationOf(direccion, SHARED, TSLP);
    const inAcme = await relationOf(direccion, SHARED, ACME);
    expect(inTslp.notes).toMatch(/^Notas de Tesela Producciones/);
    expect(inAcme.notes).toMatch(/^Notas de Acme Eventos/);
    const body = { kind: 'call', summary: '  Llamada sobre el evento de mayo ', body: '  ', occurredAt: '2026-11-12T23:30:00-06:00' };
    const entry = await json(await api(`${BASE}/company-contacts/${inTslp.id}/interactions`, direccion, { body, company: TSLP }), 201);
    expect(entry).toMatchObject({ summary: 'Llamada sobre el evento de mayo', body: null, occurredAt: '2026-11-13T05:30:00.000Z', editable: true });
    expect((await history(direccion, inAcme.id, ACME)).some((e: any) => e.id === entry.id)).toBe(false);
    // Another company's relation is absent, for reading and for writing.
    expect((await api(`${BASE}/company-contacts/${inTslp.id}`, direccion, { company: ACME })).status).toBe(404);
    expect((await api(`${BASE}/company-contacts/${inTslp.id}/interactions`, direccion, { company: ACME })).status).toBe(404);
    expect((await api(`${BASE}/company-contacts/${inAcme.id}/interactions`, direccion, { body, company: TSLP })).status).toBe(404);
    // Nor may someone outside Costa Azul read one of its relations through a company of theirs.
    const cazlRow = (await list(direccion, 'limit=5', CAZL)).items[0];
    expect((await api(`${BASE}/company-contacts/${cazlRow.id}`, asistente, { company: TSLP })).status).toBe(404);
  });

  it('edits history entries by their author or an administrator, never the system ones', async () => {
    const rel = await relationOf(asistente, SHARED, ACME);
    const mine = await json(await api(`${BASE}/company-contacts/${rel.id}/interactions`, asistente, { body: { kind: 'note', summary: 'Pidió catálogo' }, company: ACME }), 201);
    const theirs = await json(await api(`${BASE}/company-contacts/${rel.id}/interactions`, direccion, { body: { kind: 'meeting', summary: 'Visita' }, company: ACME }), 201);
    const entries = await history(asistente, rel.id, ACME);
    const byId = (id: string) => entries.find((e: any) => e.id === id);
    expect([byId(mine.id).editable, byId(theirs.id).editable]).toEqual([true, false]);
    const patch = (auth: SessionAuth, id: string, body: unknown) => api(`${BASE}/interactions/${id}`, auth, { method: 'PATCH', body, company: ACME });
    expect((await json(await patch(asistente, mine.id, { summary: 'Pidió catálogo 2027', version: 1 }), 200)).version).toBe(2);
    const stale = await json(await patch(asistente, mine.id, { summary: 'Otra vez', version: 1 }), 409);
    expect(stale).toMatchObject({ code: 'VERSION_CONFLICT', currentVersion: 2, current: { summary: 'Pidió catálogo 2027' } });
    expect((await patch(asistente, theirs.id, { summary: 'No es mía', version: 1 })).status).toBe(403);
    const system = entries.find((e: any) => e.kind === 'system');
    expect(await json(await patch(direccion, system.id, { summary: 'x', version: system.version }), 409)).toMatchObject({ code: 'INTERACTION_NOT_EDITABLE' });
    // Newest first, page after page without repeats.
    const pages: any[] = [];
    let cursor: string | null = null;
    do {
      const res = await api(`${BASE}/company-contacts/${rel.id}/interactions?limit=2${cursor ? `&cursor=${cursor}` : ''}`, asistente, { company: ACME });
      const page: any = await res.json();
      pages.push(...page.items);
      cursor = page.nextCursor;
    } while (cursor);
    expect(pages.map((e) => e.id)).toEqual(entries.map((e: any) => e.id));
    expect(pages.map((e) => e.occurredAt)).toEqual([...pages.map((e) => e.occurredAt)].sort().reverse());
    expect((await api(`${BASE}/interactions/${theirs.id}?version=1`, direccion, { method: 'DELETE', company: ACME })).status).toBe(204);
    expect((await history(asistente, rel.id, ACME)).some((e: any) => e.id === theirs.id)).toBe(false);
  });

  it('unlinks to the trash and refuses a restore beside another active relation', async () => {
    const created = await json(await newPerson({ firstName: 'Tomás', lastName: 'Urrutia', email: 'tomas.urrutia@example.com' }, ACME, asistente), 201);
    const url = `${BASE}/company-contacts/${created.id}`;
    expect(await json(await api(`${url}?version=7`, asistente, { method: 'DELETE', company: ACME }), 409)).toMatchObject({ code: 'VERSION_CONFLICT', current: { id: created.id } });
    const trashed = await json(await api(`${url}?version=1`, asistente, { method: 'DELETE', company: ACME }), 200);
    expect(trashed.deletedAt).not.toBeNull();
    expect((await list(asistente, 'q=urrutia', ACME)).items).toEqual([]);
    expect((await list(asistente, 'q=urrutia&deleted=true', ACME)).items.map((r: any) => r.id)).toEqual([created.id]);
    // Linked again while the old relation sits in the trash: that one can no longer come back.
    const relinked = await json(await api(`${BASE}/contacts/${created.contact.id}/links`, asistente, { body: {}, company: ACME }), 201);
    const refused = await json(await api(`${url}/restore`, asistente, { body: { version: trashed.version }, company: ACME }), 409);
    expect(refused).toMatchObject({ code: 'ALREADY_LINKED', companyContactId: relinked.id });
    await json(await api(`${BASE}/company-contacts/${relinked.id}?version=${relinked.version}`, asistente, { method: 'DELETE', company: ACME }), 200);
    const back = await json(await api(`${url}/restore`, asistente, { body: { version: trashed.version }, company: ACME }), 200);
    expect(back.deletedAt).toBeNull();
    const summaries = (await history(asistente, created.id, ACME)).map((e: any) => e.summary);
    expect(summaries).toEqual(expect.arrayContaining(['Se registró en esta empresa.', 'Se desvinculó de esta empresa; pasó a la papelera.', 'Se restauró desde la papelera.']));
  });

  it('edits relations and shared data with versions, in the company named', async () => {
    const rel = await relationOf(direccion, SHARED, TSLP);
    const edited = await json(await api(`${BASE}/company-contacts/${rel.id}`, direccion, { method: 'PATCH', body: { status: 'inactive', ownerUserId: DEMO_IDS.asistente, source: '  ', version: rel.version }, company: TSLP }), 200);
    expect(edited).toMatchObject({ status: 'inactive', owner: { userId: DEMO_IDS.asistente }, source: null, version: rel.version + 1 });
    const owner = await api(`${BASE}/company-contacts/${rel.id}`, direccion, { method: 'PATCH', body: { ownerUserId: DEMO_IDS.equipo, version: edited.version }, company: TSLP });
    expect(await json(owner, 422)).toMatchObject({ code: 'OWNER_INVALID' });

    const contact = edited.contact;
    const patch = (body: unknown, company = TSLP) => api(`${BASE}/contacts/${contact.id}`, direccion, { method: 'PATCH', body, company });
    const changed = await json(await patch({ jobTitle: 'Directora de compras', phone: '+1 415 555 0101', version: contact.version }), 200);
    expect(changed).toMatchObject({ jobTitle: 'Directora de compras', phoneE164: '+14155550101', firstName: contact.firstName });
    expect(await json(await patch({ jobTitle: 'x', version: contact.version }), 409)).toMatchObject({ code: 'VERSION_CONFLICT', current: { jobTitle: 'Directora de compras' } });
    // An e-mail another person already has is refused on an edit too, under its field; one's own, re-typed, is not.
    const other = await json(await newPerson({ firstName: 'Imelda', lastName: 'Quiroz', email: 'imelda.quiroz@example.mx' }, TSLP), 201);
    const taken = await json(await patch({ email: ' Imelda.Quiroz@Example.MX ', version: changed.version }), 409);
    expect(taken).toMatchObject({ code: 'DUPLICATE_CONTACT', issues: [{ path: 'email' }] });
    expect(await json(await api(`${BASE}/contacts/${other.contact.id}`, direccion, { method: 'PATCH', body: { email: 'IMELDA.quiroz@example.mx', version: other.contact.version }, company: TSLP }), 200)).toMatchObject({ version: other.contact.version + 1 });
    // Shared: Acme sees the change at once.
    expect((await relationOf(direccion, SHARED, ACME)).contact.jobTitle).toBe('Directora de compras');
    // Only where the person is linked.
    expect((await api(`${BASE}/contacts/${contact.id}`, direccion, { method: 'PATCH', body: { version: changed.version }, company: CAZL })).status).toBe(404);

    const channel = await json(await api(`${BASE}/contacts/${contact.id}/channels`, direccion, { body: { type: 'whatsapp', value: '55 4444 3333', label: 'Oficina' }, company: TSLP }), 201);
    expect(channel).toMatchObject({ valueNormalized: '+525544443333', version: 1 });
    expect((await json(await api(`${BASE}/contacts/${contact.id}/channels`, direccion, { body: { type: 'phone', value: '123' }, company: TSLP }), 400)).issues[0].path).toBe('value');
    expect((await api(`${BASE}/contacts/${contact.id}/channels/${channel.id}?version=1`, direccion, { method: 'DELETE', company: TSLP })).status).toBe(204);
  });

  it('registers organisations with a normalised RFC and a web address of http or https only', async () => {
    const base = { legalName: 'Ecos del Norte, S.A. de C.V.', rfc: ' end-190101-ab1 ', relation: { relationshipType: 'client' } };
    const org = (body: Record<string, unknown>, company = TSLP) => api(`${BASE}/organizations`, direccion, { body: { ...base, ...body }, company });
    expect((await json(await org({ website: 'javascript:alert(1)' }), 400)).issues).toEqual([expect.objectContaining({ path: 'website' })]);
    const created = await json(await org({ website: 'https://ecosdelnorte.mx' }), 201);
    expect(created.organization).toMatchObject({ rfc: 'END190101AB1', website: 'https://ecosdelnorte.mx', displayName: 'Ecos del Norte, S.A. de C.V.' });
    const taken = await json(await org({ legalName: 'Otra razón', confirmNotDuplicate: true }, ACME), 409);
    expect(taken).toMatchObject({ code: 'DUPLICATE_ORGANIZATION', candidates: [expect.objectContaining({ matchReason: 'rfc', strength: 'strong' })] });
    const second = await json(await org({ legalName: 'Rumbo del Sur', rfc: 'RSU190101AB2' }), 201);
    const rfcTaken = await api(`${BASE}/organizations/${second.organization.id}`, direccion, { method: 'PATCH', body: { rfc: 'END-190101-AB1', version: second.organization.version }, company: TSLP });
    expect(await json(rfcTaken, 409)).toMatchObject({ code: 'DUPLICATE_ORGANIZATION', issues: [{ path: 'rfc' }] });
    const chooser = await (await api(`${BASE}/organizations?q=ecos`, direccion, { company: TSLP })).json();
    expect(chooser.items).toEqual([{ id: created.organization.id, displayName: 'Ecos del Norte, S.A. de C.V.' }]);
    const owners = await (await api(`${BASE}/owners`, direccion, { company: ACME })).json();
    expect(owners.items.map((o: any) => o.userId).sort()).toEqual([DEMO_IDS.direccion, DEMO_IDS.asistente].sort());
  });

  it('lists suspected pairs to administrators and merges a pair in one step', async () => {
    expect((await api(`${BASE}/duplicates?subjectType=contact`, asistente, { company: TSLP })).status).toBe(403);
    const res = await api(`${BASE}/duplicates?subjectType=contact`, direccion, { company: TSLP });
    const pairs = (await expectMatchesContract('get', '/api/v1/crm/duplicates', res)).items;
    const phonePair = pairs.find((p: any) => p.reason === 'phone' && [p.a.id, p.b.id].includes(person(90)));
    expect(phonePair).toMatchObject({ a: { id: person(63) }, b: { id: person(90), displayName: 'Beto Rodríguez Peña' } });
    expect(pairs.some((p: any) => p.reason === 'name' && p.a.id === person(7) && p.b.id === person(91))).toBe(true);

    const winner = person(63), loser = person(90);
    const loserRel = await relationOf(direccion, loser, TSLP);
    const winnerRel = await relationOf(direccion, winner, TSLP);
    const loserEntries = (await history(direccion, loserRel.id, TSLP)).length;
    const pv = await api(`${BASE}/contacts/merge/preview?winnerId=${winner}&loserId=${loser}`, direccion, { company: TSLP });
    const preview = await expectMatchesContract('get', '/api/v1/crm/contacts/merge/preview', pv);
    expect(preview.impact).toEqual({ relationsRelinked: 0, relationsCombined: 1, interactionsMoved: loserEntries, contactsRepointed: 0 });
    expect(preview.fields.find((f: any) => f.field === 'phone')).toMatchObject({ differs: false });
    expect(preview.fields.find((f: any) => f.field === 'firstName')).toMatchObject({ winnerValue: 'Jorge', loserValue: 'Beto', differs: true });

    const body = { winnerId: winner, loserId: loser, winnerVersion: preview.winner.version, loserVersion: preview.loser.version, fields: { firstName: 'loser', phone: 'loser' } };
    const stale = await api(`${BASE}/contacts/merge`, direccion, { body: { ...body, loserVersion: 99 }, company: TSLP });
    expect(await json(stale, 409)).toMatchObject({ code: 'VERSION_CONFLICT', current: { impact: preview.impact } });
    const merged = await json(await api(`${BASE}/contacts/merge`, direccion, { body, company: TSLP }), 200);
    expect(merged.winner).toMatchObject({ id: winner, firstName: 'Beto', version: preview.winner.version + 1 });

    const after = await (await api(`${BASE}/company-contacts/${loserRel.id}`, direccion, { company: TSLP })).json();
    expect(after.mergedIntoId).toBe(winnerRel.id);
    expect((await history(direccion, loserRel.id, TSLP))).toEqual([]);
    const moved = await history(direccion, winnerRel.id, TSLP);
    expect(moved.filter((e: any) => e.summary === 'Se fusionó «Beto Rodríguez Peña» en este registro.')).toHaveLength(1);
    expect(moved.length).toBeGreaterThanOrEqual(loserEntries + 1);
    expect((await list(direccion, 'limit=100', TSLP)).items.some((r: any) => r.id === loserRel.id)).toBe(false);
    expect((await (await api(`${BASE}/contacts/${loser}`, direccion)).json()).mergedIntoId).toBe(winner);
    // A merged relation is read-only and out of the suspected pairs.
    expect(await json(await api(`${BASE}/company-contacts/${loserRel.id}`, direccion, { method: 'PATCH', body: { status: 'inactive', version: after.version }, company: TSLP }), 409)).toMatchObject({ code: 'CLIENT_MERGED' });
    const pairsAfter = await (await api(`${BASE}/duplicates?subjectType=contact`, direccion, { company: TSLP })).json();
    expect(pairsAfter.items.some((p: any) => [p.a.id, p.b.id].includes(loser))).toBe(false);
    expect(await json(await api(`${BASE}/contacts/merge`, direccion, { body: { ...body, loserId: winner }, company: TSLP }), 422)).toMatchObject({ code: 'MERGE_SAME_RECORD' });
  });

  it('merges organisations, relinking relations and repointing their people', async () => {
    const make = async (legalName: string, rfc: string, company: string) =>
      (await json(await api(`${BASE}/organizations`, direccion, { body: { legalName, rfc, relation: {}, confirmNotDuplicate: true }, company }), 201));
    const kept = await make('Luz y Sonido Aurora', 'LSA200202AA1', TSLP);
    const gone = await make('Aurora Luz y Sonido', 'ALS210303BB2', ACME);
    const staff = await json(await newPerson({ firstName: 'Irma', lastName: 'Solís', organizationId: gone.organization.id }, ACME), 201);
    const pv = await (await api(`${BASE}/organizations/merge/preview?winnerId=${kept.organization.id}&loserId=${gone.organization.id}`, direccion)).json();
    expect(pv.impact).toEqual({ relationsRelinked: 1, relationsCombined: 0, interactionsMoved: 0, contactsRepointed: 1 });
    const body = { winnerId: kept.organization.id, loserId: gone.organization.id, winnerVersion: pv.winner.version, loserVersion: pv.loser.version, fields: {} };
    const res = await api(`${BASE}/organizations/merge`, direccion, { body });
    await expectMatchesContract('post', '/api/v1/crm/organizations/merge', res);
    expect(res.status).toBe(200);
    // Acme's relation now names the surviving organisation, and so does its person.
    const acme = await (await api(`${BASE}/company-contacts/${gone.id}`, direccion, { company: ACME })).json();
    expect(acme).toMatchObject({ mergedIntoId: null, organization: { id: kept.organization.id } });
    const irma = await (await api(`${BASE}/contacts/${staff.contact.id}`, direccion)).json();
    expect(irma.organization).toEqual({ id: kept.organization.id, displayName: 'Luz y Sonido Aurora' });
  });

  it('refuses a merge that would move relations of a company where the administrator does not administer clients', async () => {
    const revoke = `DELETE FROM membership_permissions WHERE user_id = '${DEMO_IDS.direccion}' AND company_id = '${CAZL}' AND permission = 'crm:admin'`;
    database.sql(revoke);
    try {
      // 70 is a client of Costa Azul (and, since an earlier test, of Acme).
      const query = `winnerId=${person(10)}&loserId=${ONLY_CAZL}`;
      const preview = await api(`${BASE}/contacts/merge/preview?${query}`, direccion, { company: TSLP });
      expect(await json(preview, 403)).toMatchObject({ code: 'MERGE_SCOPE_INSUFFICIENT' });
      const body = { winnerId: person(10), loserId: ONLY_CAZL, winnerVersion: 1, loserVersion: 1, fields: {} };
      expect((await json(await api(`${BASE}/contacts/merge`, direccion, { body, company: TSLP }), 403)).code).toBe('MERGE_SCOPE_INSUFFICIENT');
      expect((await (await api(`${BASE}/contacts/${ONLY_CAZL}`, direccion, { company: CAZL })).json()).mergedIntoId).toBeNull();
    } finally {
      database.sql(`INSERT INTO membership_permissions (user_id, company_id, permission) VALUES ('${DEMO_IDS.direccion}', '${CAZL}', 'crm:admin')`);
    }
  });

  it('limits duplicate checks per person, generously', async () => {
    const body = { subjectType: 'contact', email: 'nadie@example.com' };
    let limited: Response | undefined;
    for (let round = 0; round < 20 && !limited; round++) {
      const answers = await Promise.all(Array.from({ length: 20 }, () => check(body, ACME, asistente)));
      expect(answers.filter((r) => r.status !== 200 && r.status !== 429)).toEqual([]);
      if (round < 10) expect(answers.every((r) => r.status === 200)).toBe(true);
      limited = answers.find((r) => r.status === 429);
    }
    expect(limited).toBeDefined();
    const error = await limited!.json();
    expect(error).toMatchObject({ code: 'RATE_LIMITED', retryAfterSeconds: expect.any(Number) });
    expect(error.retryAfterSeconds).toBeGreaterThan(0);
    // Another person is not held back.
    expect((await check(body, ACME, direccion)).status).toBe(200);
  });
});
