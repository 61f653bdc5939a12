// Quotes against the real server: the calculation's exact amounts rounded per line, strict figures
// with their issues at the line, rates that may not apply, costs only for people who may see them,
// and drafts with their numbers, versions, issuers, trash and copies.
import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { freshDatabase, startServer, type RunningServer, type TestDatabase } from '../../e2e/support/server.ts';
import { apiOf, DEMO_ACCOUNTS, DEMO_IDS, login, type SessionAuth } from '../support/client.ts';
import { expectMatchesContract } from '../support/contract.ts';

const { tslp: TSLP, acme: ACME, cazl: CAZL } = DEMO_IDS;
const QUOTES = '/api/v1/quotes';
const CALCULATE = `${QUOTES}/calculate`;
const rateId = (company: number, n: number) => `7a5e0000-0000-4000-8000-${String(company).padStart(6, '0')}${String(n).padStart(6, '0')}`;
const IVA16 = rateId(1, 1);
const IVA8 = rateId(1, 2);
const ISR = rateId(1, 3);

describe('quotes', () => {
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
  const calculate = (items: unknown[], auth = direccion, company = TSLP, currency = 'MXN') =>
    api(CALCULATE, auth, { body: { currency, items }, company });
  async function json(res: Response, status: number) {
    expect(res.status, await res.clone().text()).toBe(status);
    return res.json();
  }

  describe('calculate', () => {
    it('rounds each line half away from zero to the cent and adds the rounded amounts', async () => {
      const items = [
        { quantity: '3', unitPrice: '0.335', discountPct: '0', taxRateId: null, unitCost: '0.2' }, // 1.005
        { quantity: '1', unitPrice: '10.05', discountPct: '50', taxRateId: IVA16, unitCost: '4' }, // discount 5.025
        { quantity: '1', unitPrice: '3', discountPct: '', taxRateId: IVA8 }, // tax 0.24
        { quantity: '2.5', unitPrice: '1200.0050', discountPct: '12.5', taxRateId: IVA16, unitCost: '700.3333' },
      ];
      const answer: any = await expectMatchesContract('post', CALCULATE, await calculate(items));
      expect(answer.items.map((i: any) => i.lineTotal)).toEqual(['1.01', '5.02', '3.00', '2625.01']);
      expect(answer.items[1]).toEqual({ gross: '10.05', lineDiscount: '5.03', lineTotal: '5.02', lineTax: '0.80' });
      // 3000.0125 → 3000.01; 12.5 % → 375.00 (375.00125); tax 420.0016 → 420.00.
      expect(answer.items[3]).toEqual({ gross: '3000.01', lineDiscount: '375.00', lineTotal: '2625.01', lineTax: '420.00' });
      expect(answer.totals).toMatchObject({ subtotal: '3014.07', discountTotal: '380.03', taxTotal: '421.04', total: '3055.08' });
      // Costs 0.60 + 4.00 + 1750.83 (1750.83325); base 2634.04; one line has none.
      expect(answer.totals.costs).toEqual({
        costTotal: '1755.43',
        costsComplete: false,
        estimatedMargin: '878.61',
        estimatedMarginPct: '33.3560',
      });
    });

    it('gives no cost to people without cost permission and ignores the costs they send', async () => {
      const items = [{ quantity: '1', unitPrice: '100', discountPct: '0', taxRateId: IVA16, unitCost: '60' }];
      const answer: any = await expectMatchesContract('post', CALCULATE, await calculate(items, asistente));
      expect(answer.totals).toEqual({ subtotal: '100.00', discountTotal: '0.00', taxTotal: '16.00', total: '116.00' });
      // Not even a malformed cost of theirs is read.
      expect((await calculate([{ ...items[0], unitCost: 'abc' }], asistente)).status).toBe(200);
      const none: any = await json(await calculate([{ ...items[0], discountPct: '100', unitCost: '5' }]), 200);
      expect(none.totals.costs).toMatchObject({ estimatedMargin: '-5.00', estimatedMarginPct: null, costsComplete: true });
      const empty: any = await json(await calculate([]), 200);
      expect(empty).toEqual({ items: [], totals: { subtotal: '0.00', discountTotal: '0.00', taxTotal: '0.00', total: '0.00', costs: expect.objectContaining({ estimatedMarginPct: null }) } });
    });

    it('refuses figures out of form with every issue at its line and field', async () => {
      const line = { quantity: '1', unitPrice: '1', discountPct: '0', taxRateId: null };
      const cases: [Record<string, unknown>, string][] = [
        [{ quantity: '0' }, 'quantity'],
        [{ quantity: 2 }, 'quantity'],
        [{ quantity: '' }, 'quantity'],
        [{ quantity: '-1' }, 'quantity'],
        [{ quantity: '123456789012345' }, 'quantity'],
        [{ unitPrice: '1.00001' }, 'unitPrice'],
        [{ unitPrice: 1.5 }, 'unitPrice'],
        [{ unitPrice: '1e3' }, 'unitPrice'],
        [{ discountPct: '100.5' }, 'discountPct'],
        [{ discountPct: 10 }, 'discountPct'],
        [{ unitCost: '1,5' }, 'unitCost'],
        [{ taxRateId: rateId(2, 1) }, 'taxRateId'],
        [{ taxRateId: 'nada' }, 'taxRateId'],
      ];
      for (const [extra, field] of cases) {
        const body = await json(await calculate([line, { ...line, ...extra }]), 400);
        expect(body.code).toBe('VALIDATION_ERROR');
        expect(body.issues, JSON.stringify(extra)).toEqual([expect.objectContaining({ path: `items.1.${field}` })]);
      }
      const several = await json(await calculate([{ ...line, quantity: '0' }, { ...line, unitPrice: 'x', discountPct: '101' }]), 400);
      expect(several.issues.map((i: any) => i.path)).toEqual(['items.0.quantity', 'items.1.unitPrice', 'items.1.discountPct']);
      expect((await json(await calculate([line], direccion, TSLP, 'EUR'), 400)).issues[0].path).toBe('currency');
      expect((await api(CALCULATE, direccion, { body: { currency: 'MXN', items: {} }, company: TSLP })).status).toBe(400);
    });

    it('refuses an inactive rate or a withholding on a line, and amounts that do not fit', async () => {
      const line = { quantity: '1', unitPrice: '1', discountPct: '0', taxRateId: IVA16 };
      const withholding = await json(await calculate([line, { ...line, taxRateId: ISR }]), 422);
      expect(withholding).toMatchObject({ code: 'TAX_RATE_INACTIVE', issues: [{ path: 'items.1.taxRateId' }] });
      const created = await json(
        await api('/api/v1/catalog/tax-rates', direccion, { body: { name: 'Vieja', kind: 'transferred', rate: '0.15' }, company: TSLP }),
        201,
      );
      await json(await api(`/api/v1/catalog/tax-rates/${created.id}`, direccion, { method: 'PATCH', body: { isActive: false, version: 1 }, company: TSLP }), 200);
      expect((await json(await calculate([{ ...line, taxRateId: created.id }]), 422)).code).toBe('TAX_RATE_INACTIVE');
      const huge = { ...line, quantity: '99999999999999.9999', unitPrice: '99999999999999.9999' };
      expect((await json(await calculate([line, huge]), 400)).issues[0].path).toBe('items.1.quantity');
    });

    it('answers only in a company, to people who may read quotes', async () => {
      const line = { quantity: '1', unitPrice: '1', discountPct: '0', taxRateId: null };
      expect((await json(await api(CALCULATE, direccion, { body: { currency: 'MXN', items: [line] } }), 400)).code).toBe('COMPANY_REQUIRED');
      expect((await calculate([line], equipo, ACME)).status).toBe(403);
      expect((await calculate([line], asistente, DEMO_IDS.cazl)).status).toBe(403);
    });
  });

  describe('drafts', () => {
    let client: string;
    let otherClient: string;
    let brand: string;
    const mexicoDate = (offsetDays: number) =>
      new Date(Date.now() + offsetDays * 86_400_000).toLocaleDateString('en-CA', { timeZone: 'America/Mexico_City' });
    beforeAll(async () => {
      const clients = await json(await api('/api/v1/crm/company-contacts?limit=2', direccion, { company: TSLP }), 200);
      [client] = clients.items.map((c: any) => c.id);
      otherClient = (await json(await api('/api/v1/crm/company-contacts?limit=1', direccion, { company: ACME }), 200)).items[0].id;
      brand = (await json(await api('/api/v1/brands', direccion, { company: TSLP }), 200)).items[0].id;
    });
    const content = (extra: Record<string, unknown> = {}) => ({
      title: 'Cena de gala',
      companyContactId: client,
      brandId: brand,
      issuerLegalEntityId: null,
      currency: 'MXN',
      scopeText: null,
      termsText: '  Pago a 15 días.  ',
      internalNotes: null,
      items: [
        { catalogItemId: null, description: 'Sonido', unit: 'servicio', quantity: '1', unitPrice: '1000.005', discountPct: '', taxRateId: IVA16, unitCost: '600' },
        { catalogItemId: null, description: 'Sillas', unit: 'pieza', quantity: '100', unitPrice: '45', discountPct: '10', taxRateId: null, unitCost: null },
      ],
      ...extra,
    });
    async function create(body: Record<string, unknown>, auth = direccion, key = randomUUID()) {
      const res = await api(QUOTES, auth, { body, company: TSLP, key });
      expect(res.status, await res.clone().text()).toBe(201);
      return expectMatchesContract('post', QUOTES, res);
    }
    const get = async (id: string, auth = direccion) =>
      expectMatchesContract('get', `${QUOTES}/{id}`, await api(`${QUOTES}/${id}`, auth, { company: TSLP }));
    const save = (id: string, body: Record<string, unknown>, auth = direccion) =>
      api(`${QUOTES}/${id}/draft`, auth, { method: 'PUT', body, company: TSLP });

    it('lists the company issuers, one of them pending confirmation', async () => {
      const issuers = (await expectMatchesContract('get', `${QUOTES}/issuers`, await api(`${QUOTES}/issuers`, asistente, { company: TSLP }))).items as any[];
      expect(issuers.map((i) => [i.status, i.isDefault]).sort()).toEqual([['confirmed', true], ['pending_confirmation', false]]);
    });

    it('creates a draft once per key, numbered per company, with the amounts the server calculates', async () => {
      const key = randomUUID();
      const quote: any = await create(content(), direccion, key);
      expect(quote).toMatchObject({ status: 'draft', statusLabel: 'Borrador', version: 1, total: '5210.01', companyContactId: client });
      expect(quote.number).toMatch(/^COT-\d{4}$/);
      expect(quote.allowedActions).toEqual(['edit', 'preview_pdf', 'duplicate', 'trash']);
      const v = quote.currentVersion;
      expect(v).toMatchObject({ versionNo: 1, validUntil: mexicoDate(30), termsText: 'Pago a 15 días.', subtotal: '5500.01', discountTotal: '450.00', taxTotal: '160.00' });
      expect(v.items.map((i: any) => [i.quantity, i.unitPrice, i.discountPct, i.lineTotal, i.unitCost])).toEqual([
        ['1.0000', '1000.0050', '0.0000', '1000.01', '600.0000'],
        ['100.0000', '45.0000', '10.0000', '4050.00', null],
      ]);
      expect(v.costs).toMatchObject({ costTotal: '600.00', costsComplete: false, estimatedMargin: '4450.01' });
      const again: any = await create(content(), direccion, key);
      expect(again.id).toBe(quote.id);
      const reused = await json(await api(QUOTES, direccion, { body: content({ title: 'Otro' }), company: TSLP, key }), 422);
      expect(reused.code).toBe('IDEMPOTENCY_KEY_REUSED');
      const next: any = await create(content());
      expect(Number(next.number.slice(4))).toBe(Number(quote.number.slice(4)) + 1);
      const forAssistant: any = await get(quote.id, asistente);
      expect(forAssistant.currentVersion.costs).toBeUndefined();
      expect(forAssistant.currentVersion.items.every((i: any) => !('unitCost' in i))).toBe(true);
    });

    it('refuses a past validity, another company issuer, client or rate, and lines out of form', async () => {
      const [ownIssuer] = (await json(await api(`${QUOTES}/issuers`, direccion, { company: ACME }), 200)).items;
      const refusals: [Record<string, unknown>, number, string][] = [
        [{ validUntil: mexicoDate(-1) }, 422, 'VALID_UNTIL_PAST'],
        [{ issuerLegalEntityId: ownIssuer.id }, 422, 'ISSUER_NOT_ALLOWED'],
        [{ items: [{ description: 'X', unit: 'servicio', quantity: '1', unitPrice: '1', taxRateId: ISR }] }, 422, 'TAX_RATE_INACTIVE'],
        [{ companyContactId: otherClient }, 400, 'companyContactId'],
        [{ validUntil: '2026-02-30' }, 400, 'validUntil'],
        [{ title: ' ' }, 400, 'title'],
        [{ items: [{ description: '', unit: 'kilo', quantity: 1, unitPrice: '1' }] }, 400, 'items.0.description,items.0.unit,items.0.quantity'],
      ];
      for (const [extra, status, what] of refusals) {
        const body = await json(await api(QUOTES, direccion, { body: content(extra), company: TSLP, key: randomUUID() }), status);
        if (status === 422) expect(body.code).toBe(what);
        else expect(body.issues.map((i: any) => i.path).join(','), JSON.stringify(extra)).toBe(what);
      }
      expect((await create(content({ validUntil: mexicoDate(0) }))).currentVersion.validUntil).toBe(mexicoDate(0));
    });

    it('saves the draft by version, keeping costs the person may not edit', async () => {
      const quote: any = await create(content());
      const [sound, chairs] = quote.currentVersion.items;
      const lines = [
        { id: chairs.id, description: 'Sillas Tiffany', unit: 'pieza', quantity: '120', unitPrice: '45', discountPct: '0', taxRateId: IVA8, unitCost: '1' },
        { id: sound.id, description: 'Sonido', unit: 'servicio', quantity: '1', unitPrice: '1000', discountPct: '0', taxRateId: IVA16, unitCost: '1' },
        { description: 'Nueva', unit: 'hora', quantity: '2', unitPrice: '300', taxRateId: null },
      ];
      // The assistant may not edit costs: what they send is ignored and each line keeps its own.
      const saved: any = await expectMatchesContract('put', `${QUOTES}/{id}/draft`, await save(quote.id, { ...content({ items: lines }), version: 1, projectId: null }, asistente));
      expect(saved.version).toBe(2);
      expect(saved.currentVersion.items.map((i: any) => i.id).slice(0, 2)).toEqual([chairs.id, sound.id]);
      const seen: any = await get(quote.id);
      expect(seen.currentVersion.items.map((i: any) => i.unitCost)).toEqual([null, '600.0000', null]);
      expect(seen.currentVersion).toMatchObject({ subtotal: '7000.00', taxTotal: '592.00', total: '7592.00' });
      const stale = await json(await save(quote.id, { ...content(), version: 1 }), 409);
      expect(stale).toMatchObject({ code: 'VERSION_CONFLICT', currentVersion: 2, current: { title: 'Cena de gala', total: '7592.00' } });
      const withCost = await json(await save(quote.id, { ...content({ items: [{ ...lines[1], unitCost: '750.5' }] }), version: 2 }), 200);
      expect(withCost.currentVersion.items[0].unitCost).toBe('750.5000');
      const unknownProject = await json(await save(quote.id, { ...content(), projectId: DEMO_IDS.tslp, version: 3 }), 400);
      expect(unknownProject.issues[0].path).toBe('projectId');
      const [project] = (await json(await api('/api/v1/projects?limit=1', direccion, { company: TSLP }), 200)).items;
      const linked = await json(await save(quote.id, { ...content({ items: [lines[1]] }), projectId: project.id, version: 3 }), 200);
      expect(linked).toMatchObject({ projectId: project.id, version: 4 });
      const other: any = await create(content());
      const foreignLine = await json(await save(quote.id, { ...content({ items: [{ ...lines[0], id: other.currentVersion.items[0].id }] }), version: 4 }), 400);
      expect(foreignLine.issues[0].path).toBe('items.0.id');
    });

    it('prints a preview without costs or internal notes, warning of a pending issuer', async () => {
      const issuers = (await json(await api(`${QUOTES}/issuers`, direccion, { company: TSLP }), 200)).items as any[];
      const pending = issuers.find((i) => i.status === 'pending_confirmation');
      const items = [{ description: 'Iluminación (escénica)', unit: 'día', quantity: '2.5', unitPrice: '1234567.5', taxRateId: IVA16, unitCost: '98765.4321' }];
      const quote: any = await create(content({ issuerLegalEntityId: pending.id, internalNotes: 'Nota secreta', items }));
      const res = await api(`${QUOTES}/${quote.id}/preview.pdf`, asistente, { company: TSLP });
      expect(res.status).toBe(200);
      expect(res.headers.get('content-type')).toContain('application/pdf');
      const pdf = Buffer.from(await res.arrayBuffer()).toString('latin1');
      expect(pdf.startsWith('%PDF-1.4')).toBe(true);
      expect(pdf.trimEnd().endsWith('%%EOF')).toBe(true);
      for (const text of ['DATOS FISCALES POR CONFIRMAR', quote.number, 'Iluminación \\(escénica\\)', '3,086,418.75', 'Pago a 15 días.'])
        expect(pdf, text).toContain(text);
      expect(pdf).not.toContain('98765');
      expect(pdf).not.toContain('Nota secreta');
      const confirmed: any = await create(content({ issuerLegalEntityId: issuers.find((i) => i.isDefault).id }));
      const plain = Buffer.from(await (await api(`${QUOTES}/${confirmed.id}/preview.pdf`, direccion, { company: TSLP })).arrayBuffer()).toString('latin1');
      expect(plain).not.toContain('POR CONFIRMAR');
    });

    it('trashes a draft by version, copies one with its costs, and pages the list', async () => {
      const quote: any = await create(content());
      const copy: any = await expectMatchesContract('post', `${QUOTES}/{id}/duplicate`, await api(`${QUOTES}/${quote.id}/duplicate`, direccion, { body: {}, company: TSLP }));
      expect(copy.id).not.toBe(quote.id);
      expect(copy.number).not.toBe(quote.number);
      expect(copy.currentVersion.items.map((i: any) => [i.description, i.unitCost])).toEqual([['Sonido', '600.0000'], ['Sillas', null]]);
      expect(copy.total).toBe(quote.total);
      const trash = (version: number) => api(`${QUOTES}/${quote.id}?version=${version}`, direccion, { method: 'DELETE', company: TSLP });
      expect((await trash(7)).status).toBe(409);
      expect((await trash(1)).status).toBe(204);
      expect((await api(`${QUOTES}/${quote.id}`, direccion, { company: TSLP })).status).toBe(404);
      expect((await api(`${QUOTES}/${copy.id}`, direccion, { company: ACME })).status).toBe(404);
      const ids: string[] = [];
      let cursor: string | null = null;
      do {
        const page: any = await expectMatchesContract('get', QUOTES, await api(`${QUOTES}?limit=2${cursor ? `&cursor=${encodeURIComponent(cursor)}` : ''}`, asistente, { company: TSLP }));
        ids.push(...page.items.map((i: any) => i.id));
        cursor = page.nextCursor;
      } while (cursor);
      expect(ids).toContain(copy.id);
      expect(ids).not.toContain(quote.id);
      expect(new Set(ids).size).toBe(ids.length);
    });
  });

  describe('pricing lists', () => {
    const BUILDER = '/api/v1/quote-builder';
    const config = async (company = TSLP, auth = asistente) =>
      expectMatchesContract('get', `${BUILDER}/config`, await api(`${BUILDER}/config`, auth, { company })) as Promise<any>;
    const city = (extra: Record<string, unknown> = {}) => ({ name: 'Mérida', state: 'Yucatán', travelCost: '5400', perDiem: '1300.5', defaultDays: 2, ...extra });

    it('reads the conditions and cities with catalogue or quote permission, and no artists yet', async () => {
      const seeded = await config();
      expect(seeded.settings).toMatchObject({ advancePct: '50.0000', crewSize: 2, taxRateId: null, version: 1 });
      expect(seeded.cities.map((c: any) => c.name)).toEqual(['Cancún', 'Ciudad de México', 'Guadalajara']);
      expect(seeded.settings.baseCityId).toBe(seeded.cities.find((c: any) => c.name === 'Ciudad de México').id);
      expect(await json(await api(`${BUILDER}/talents`, asistente, { company: TSLP }), 200)).toEqual({ items: [] });
      expect((await api(`${BUILDER}/config`, equipo, { company: ACME })).status).toBe(403);
    });

    it('saves the conditions by version, checking what each field implies', async () => {
      const { settings: before, cities } = await config(ACME);
      const body = { taxRateId: rateId(2, 2), advancePct: '30.5', paymentTerms: null, baseCityId: cities[0].id, crewSize: 0, version: before.version };
      const put = (extra: Record<string, unknown>) => api(`${BUILDER}/settings`, direccion, { method: 'PUT', body: { ...body, ...extra }, company: ACME });
      for (const [extra, path] of [
        [{ advancePct: '100.5' }, 'advancePct'],
        [{ advancePct: 30 }, 'advancePct'],
        [{ crewSize: 201 }, 'crewSize'],
        [{ crewSize: '2' }, 'crewSize'],
        [{ baseCityId: (await config()).cities[0].id }, 'baseCityId'],
        [{ taxRateId: IVA16 }, 'taxRateId'],
      ] as [Record<string, unknown>, string][])
        expect((await json(await put(extra), 400)).issues[0].path, JSON.stringify(extra)).toBe(path);
      const saved = await expectMatchesContract('put', `${BUILDER}/settings`, await put({}));
      expect((saved as any).settings).toMatchObject({ advancePct: '30.5000', crewSize: 0, taxRateId: rateId(2, 2), version: before.version + 1 });
      const stale = await json(await put({ version: undefined }), 409);
      expect(stale.current).toMatchObject({ advancePct: '30.5000' });
      expect((await api(`${BUILDER}/settings`, asistente, { method: 'PUT', body, company: ACME })).status).toBe(403);
    });

    it('adds, edits and removes cities, never the base one', async () => {
      const made: any = await expectMatchesContract('post', `${BUILDER}/cities`, await api(`${BUILDER}/cities`, direccion, { body: city(), company: TSLP }));
      expect(made).toMatchObject({ travelCost: '5400.0000', perDiem: '1300.5000', currency: 'MXN', isActive: true, version: 1 });
      for (const [extra, path] of [
        [{ defaultDays: 0 }, 'defaultDays'],
        [{ defaultDays: 61 }, 'defaultDays'],
        [{ travelCost: 5400 }, 'travelCost'],
        [{ perDiem: '' }, 'perDiem'],
        [{ name: '' }, 'name'],
      ] as [Record<string, unknown>, string][])
        expect((await json(await api(`${BUILDER}/cities`, direccion, { body: city(extra), company: TSLP }), 400)).issues[0].path).toBe(path);
      expect((await api(`${BUILDER}/cities`, asistente, { body: city(), company: TSLP })).status).toBe(403);
      const path = `${BUILDER}/cities/${made.id}`;
      const off: any = await expectMatchesContract('patch', `${BUILDER}/cities/{id}`, await api(path, direccion, { method: 'PATCH', body: { ...city({ defaultDays: 4 }), isActive: false, version: 1 }, company: TSLP }));
      expect(off).toMatchObject({ isActive: false, defaultDays: 4, version: 2 });
      expect((await json(await api(path, direccion, { method: 'PATCH', body: { ...city(), version: 1 }, company: TSLP }), 409)).current.version).toBe(2);
      expect((await api(`${path}?version=1`, direccion, { method: 'DELETE', company: TSLP })).status).toBe(409);
      expect((await api(`${path}?version=2`, direccion, { method: 'DELETE', company: ACME })).status).toBe(404);
      expect((await api(`${path}?version=2`, direccion, { method: 'DELETE', company: TSLP })).status).toBe(204);
      const { settings: s, cities } = await config();
      const base = cities.find((c: any) => c.id === s.baseCityId);
      expect((await json(await api(`${BUILDER}/cities/${base.id}?version=${base.version}`, direccion, { method: 'DELETE', company: TSLP }), 409)).code).toBe('CITY_IS_BASE');
    });

    it('keeps price rules of each kind with only the fields their kind implies', async () => {
      const seeded = (await config(CAZL, direccion)).rules;
      expect(seeded.map((r: any) => r.kind).sort()).toEqual(['attendance', 'attendance', 'season', 'weekday']);
      const post = (body: Record<string, unknown>) => api(`${BUILDER}/rules`, direccion, { body, company: TSLP });
      const base = { name: 'Regla', appliesTo: 'all', factor: '1.1' };
      const season: any = await expectMatchesContract('post', `${BUILDER}/rules`, await post({ ...base, kind: 'season', startMd: '12-01', endMd: '01-06', weekdays: [1], minAttendees: 5 }));
      expect(season).toMatchObject({ factor: '1.1000', startMd: '12-01', endMd: '01-06', weekdays: null, minAttendees: null, version: 1 });
      expect((await json(await post({ ...base, kind: 'weekday', weekdays: [7, 5, 5] }), 201)).weekdays).toEqual([5, 7]);
      expect(await json(await post({ ...base, kind: 'attendance', maxAttendees: 80, factor: '0.95' }), 201)).toMatchObject({ minAttendees: null, maxAttendees: 80, factor: '0.9500' });
      for (const [extra, path] of [
        [{ kind: 'season', startMd: '02-30', endMd: '03-01' }, 'startMd'],
        [{ kind: 'season', startMd: '12-01' }, 'endMd'],
        [{ kind: 'weekday', weekdays: [] }, 'weekdays'],
        [{ kind: 'weekday', weekdays: [0, 8] }, 'weekdays'],
        [{ kind: 'attendance' }, 'minAttendees'],
        [{ kind: 'attendance', minAttendees: 100, maxAttendees: 50 }, 'maxAttendees'],
        [{ kind: 'weekday', weekdays: [1], factor: '0' }, 'factor'],
        [{ kind: 'weekday', weekdays: [1], factor: 1.2 }, 'factor'],
        [{ kind: 'cumpleaños' }, 'kind'],
      ] as [Record<string, unknown>, string][])
        expect((await json(await post({ ...base, ...extra }), 400)).issues.map((i: any) => i.path), JSON.stringify(extra)).toContain(path);
      const path = `${BUILDER}/rules/${season.id}`;
      const off = await json(await api(path, direccion, { method: 'PATCH', body: { ...base, kind: 'season', startMd: '11-15', endMd: '01-06', isActive: false, version: 1 }, company: TSLP }), 200);
      expect(off).toMatchObject({ startMd: '11-15', isActive: false, version: 2 });
      expect((await api(`${path}?version=1`, direccion, { method: 'DELETE', company: TSLP })).status).toBe(409);
      expect((await api(`${path}?version=2`, direccion, { method: 'DELETE', company: TSLP })).status).toBe(204);
      expect((await config()).rules.some((r: any) => r.id === season.id)).toBe(false);
    });

    it('keeps event types of active concepts, each once, and lets a retired concept stay', async () => {
      const concept = (n: number) => `ca7a0000-0000-4000-8000-000002${String(n).padStart(6, '0')}`;
      const seeded = (await config(ACME, direccion)).packages;
      expect(seeded.find((p: any) => p.name === 'Boda').items[1]).toMatchObject({ catalogItemName: 'Silla Tiffany', quantity: '10.0000', perAttendees: 10, unit: 'pieza' });
      const post = (body: Record<string, unknown>) => api(`${BUILDER}/packages`, direccion, { body, company: ACME });
      const made: any = await expectMatchesContract('post', `${BUILDER}/packages`, await post({ name: 'Graduación', description: null, items: [{ catalogItemId: concept(1), quantity: '1' }, { catalogItemId: concept(21), quantity: '1.5', perAttendees: 20 }] }));
      expect(made.items.map((i: any) => [i.catalogItemName, i.quantity, i.perAttendees])).toEqual([['Sonido para evento mediano', '1.0000', null], ['Silla Tiffany', '1.5000', 20]]);
      for (const [items, path] of [
        [[], 'items'],
        [[{ catalogItemId: concept(1), quantity: '1' }, { catalogItemId: concept(1), quantity: '2' }], 'items.1.catalogItemId'],
        [[{ catalogItemId: concept(1), quantity: '0' }], 'items.0.quantity'],
        [[{ catalogItemId: concept(1), quantity: 2 }], 'items.0.quantity'],
        [[{ catalogItemId: concept(1), quantity: '1', perAttendees: 0 }], 'items.0.perAttendees'],
        [[{ catalogItemId: concept(19), quantity: '1' }], 'items.0.catalogItemId'], // retired
        [[{ catalogItemId: 'ca7a0000-0000-4000-8000-000001000001', quantity: '1' }], 'items.0.catalogItemId'], // another company
      ] as [unknown[], string][])
        expect((await json(await post({ name: 'X', items }), 400)).issues.map((i: any) => i.path), JSON.stringify(items)).toContain(path);
      // The concept is retired after it joined: the event type keeps it, struck through in the list.
      await json(await api(`/api/v1/catalog/items/${concept(21)}`, direccion, { method: 'PATCH', body: { name: 'Silla Tiffany', unit: 'pieza', unitPrice: '45', isActive: false, version: 1 }, company: ACME }), 200);
      const path = `${BUILDER}/packages/${made.id}`;
      const edited = await json(await api(path, direccion, { method: 'PATCH', body: { name: 'Graduación', items: [{ catalogItemId: concept(21), quantity: '2' }], isActive: false, version: 1 }, company: ACME }), 200);
      expect(edited).toMatchObject({ isActive: false, version: 2, items: [{ isActive: false, quantity: '2.0000' }] });
      expect((await api(`${path}?version=1`, direccion, { method: 'DELETE', company: ACME })).status).toBe(409);
      expect((await api(`${path}?version=2`, direccion, { method: 'DELETE', company: ACME })).status).toBe(204);
    });
  });
});
