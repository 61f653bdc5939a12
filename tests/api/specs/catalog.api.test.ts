// The catalogue and tax rates against the real server: company scope, paging and search, cost
// privacy by permission, versions with the current record on conflict, and the one default rate.
import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { freshDatabase, startServer, type RunningServer, type TestDatabase } from '../../e2e/support/server.ts';
import { apiOf, DEMO_ACCOUNTS, DEMO_IDS, login, type SessionAuth } from '../support/client.ts';
import { expectMatchesContract } from '../support/contract.ts';

const { tslp: TSLP, acme: ACME } = DEMO_IDS;
const ITEMS = '/api/v1/catalog/items';
const RATES = '/api/v1/catalog/tax-rates';
const rateId = (company: number, n: number) => `7a5e0000-0000-4000-8000-${String(company).padStart(6, '0')}${String(n).padStart(6, '0')}`;
const IVA16 = rateId(1, 1);
const IVA8 = rateId(1, 2);
const ISR = rateId(1, 3);

describe('catalog', () => {
  let database: TestDatabase;
  let server: RunningServer;
  let baseURL: string;
  let direccion: SessionAuth;
  let asistente: SessionAuth;
  beforeAll(async () => {
    database = freshDatabase();
    server = await startServer([], 0, {}, database);
    baseURL = server.baseURL;
    direccion = await login(baseURL, DEMO_ACCOUNTS.direccion);
    asistente = await login(baseURL, DEMO_ACCOUNTS.asistente);
  });
  afterAll(async () => {
    await server.stop();
    database.drop();
  });

  const api = apiOf(() => baseURL);
  async function json(res: Response, status: number) {
    expect(res.status, await res.clone().text()).toBe(status);
    return res.json();
  }
  const newItem = (extra: Record<string, unknown> = {}) => ({
    sku: null,
    name: `Concepto ${randomUUID().slice(0, 8)}`,
    description: null,
    unit: 'servicio',
    unitPrice: '1500.5',
    defaultTaxRateId: IVA16,
    ...extra,
  });
  async function create(body: Record<string, unknown>, auth = direccion) {
    const res = await api(ITEMS, auth, { body, company: TSLP });
    expect(res.status, await res.clone().text()).toBe(201);
    return expectMatchesContract('post', ITEMS, res);
  }

  describe('concepts', () => {
    it('pages the company catalogue by name, with costs only for people who may see them', async () => {
      const seen: any[] = [];
      let cursor: string | null = null;
      do {
        const query: string = `?limit=15${cursor ? `&cursor=${encodeURIComponent(cursor)}` : ''}`;
        const page: any = await expectMatchesContract('get', ITEMS, await api(`${ITEMS}${query}`, direccion, { company: ACME }));
        expect(page.items.length).toBeLessThanOrEqual(15);
        seen.push(...page.items);
        cursor = page.nextCursor;
      } while (cursor);
      expect(seen).toHaveLength(40);
      expect(new Set(seen.map((i) => i.id)).size).toBe(40);
      expect(new Set(seen.map((i) => i.unit))).toEqual(
        new Set(['servicio', 'hora', 'día', 'pieza', 'evento', 'mes', 'proyecto', 'canción']),
      );
      const drone = seen.find((i) => i.sku === 'DRN-01');
      expect(drone.cost).toBeNull();
      const chair = seen.find((i) => i.sku === 'MOB-01');
      expect(chair).toMatchObject({ unitPrice: '45.0000', currency: 'MXN', cost: { unitCost: '22.0000', version: 1 } });

      const assistant = await json(await api(`${ITEMS}?limit=100`, asistente, { company: ACME }), 200);
      expect(assistant.items.every((i: any) => i.cost === null)).toBe(true);
    });

    it('filters by text without case or accents, by state and by currency', async () => {
      const cases: [string, (items: any[]) => void][] = [
        ['search=ILUMINACION', (items) => expect(items.map((i) => i.sku).sort()).toEqual(['ILU-01', 'ILU-02', 'STA-03'])],
        ['search=aud-0', (items) => expect(items).toHaveLength(2)],
        ['search=100%25', (items) => expect(items).toHaveLength(0)],
        ['active=false', (items) => expect(items.map((i) => i.sku).sort()).toEqual(['BOD-01', 'MUS-02'])],
        ['currency=USD', (items) => expect(items).toHaveLength(0)],
      ];
      for (const [query, check] of cases) check((await json(await api(`${ITEMS}?${query}`, direccion, { company: TSLP }), 200)).items);
      for (const query of ['active=si', 'currency=EUR', 'cursor=zz', 'limit=0'])
        expect((await api(`${ITEMS}?${query}`, direccion, { company: TSLP })).status, query).toBe(400);
      const noCompany = await json(await api(ITEMS, direccion), 400);
      expect(noCompany.code).toBe('COMPANY_REQUIRED');
    });

    it('creates a concept, with its cost only for people who may set costs', async () => {
      const item: any = await create(newItem({ sku: 'NEW-01', cost: { unitCost: '800.125' } }));
      expect(item).toMatchObject({ unitPrice: '1500.5000', isActive: true, version: 1, cost: { unitCost: '800.1250' } });
      const plain: any = await create(newItem({ defaultTaxRateId: null }), asistente);
      expect(plain.cost).toBeNull();
      expect((await api(ITEMS, asistente, { body: newItem({ cost: { unitCost: '1' } }), company: TSLP })).status).toBe(403);
      const taken = await json(await api(ITEMS, direccion, { body: newItem({ sku: 'new-01' }), company: TSLP }), 409);
      expect(taken.code).toBe('CATALOG_SKU_TAKEN');
    });

    it('refuses figures that are not exact decimal strings and units or taxes that do not apply', async () => {
      const cases: [Record<string, unknown>, string][] = [
        [{ unitPrice: 1500 }, 'unitPrice'],
        [{ unitPrice: '1.23456' }, 'unitPrice'],
        [{ unitPrice: '123456789012345' }, 'unitPrice'],
        [{ unitPrice: '-1' }, 'unitPrice'],
        [{ unit: 'kilo' }, 'unit'],
        [{ name: '  ' }, 'name'],
        [{ cost: { unitCost: 10 } }, 'cost.unitCost'],
        [{ defaultTaxRateId: rateId(2, 1) }, 'defaultTaxRateId'],
        [{ defaultTaxRateId: ISR }, 'defaultTaxRateId'],
      ];
      for (const [extra, path] of cases) {
        const body = await json(await api(ITEMS, direccion, { body: newItem(extra), company: TSLP }), 400);
        expect(body.code).toBe('VALIDATION_ERROR');
        expect(body.issues.map((i: any) => i.path), JSON.stringify(extra)).toContain(path);
      }
    });

    it('edits by version, answering the current name and price on a conflict', async () => {
      const item: any = await create(newItem({ cost: { unitCost: '100' } }));
      const path = `${ITEMS}/${item.id}`;
      const edited = await expectMatchesContract(
        'patch',
        `${ITEMS}/{id}`,
        await api(path, asistente, { method: 'PATCH', body: { ...newItem({ name: 'Renombrado', unitPrice: '99.99' }), version: 1 }, company: TSLP }),
      );
      expect(edited).toMatchObject({ name: 'Renombrado', unitPrice: '99.9900', version: 2, cost: null });
      const conflict = await json(
        await api(path, direccion, { method: 'PATCH', body: { ...newItem({ name: 'Tarde' }), version: 1 }, company: TSLP }),
        409,
      );
      expect(conflict).toMatchObject({ code: 'VERSION_CONFLICT', currentVersion: 2, current: { name: 'Renombrado', unitPrice: '99.9900' } });
      // The assistant's conflict carries no cost either.
      const theirs = await json(await api(path, asistente, { method: 'PATCH', body: { ...newItem(), version: 1 }, company: TSLP }), 409);
      expect(theirs.current.cost).toBeNull();
      // Editing the concept left its cost as it was.
      const list = await json(await api(`${ITEMS}?search=renombrado`, direccion, { company: TSLP }), 200);
      expect(list.items[0].cost).toMatchObject({ unitCost: '100.0000', version: 1 });
      const other = await api(path, direccion, { method: 'PATCH', body: { ...newItem(), version: 2 }, company: ACME });
      expect(other.status).toBe(404);
      const off = await json(await api(path, direccion, { method: 'PATCH', body: { ...newItem(), isActive: false, version: 2 }, company: TSLP }), 200);
      expect(off.isActive).toBe(false);
    });

    it('saves the private cost by its own version and permission', async () => {
      const item: any = await create(newItem());
      const path = `${ITEMS}/${item.id}/cost`;
      const put = (auth: SessionAuth, body: Record<string, unknown>) => api(path, auth, { method: 'PUT', body, company: TSLP });
      expect((await put(asistente, { unitCost: '10' })).status).toBe(403);
      // No cost yet: a version is a stale view of one.
      expect((await put(direccion, { unitCost: '10', version: 1 })).status).toBe(409);
      const first: any = await expectMatchesContract('put', `${ITEMS}/{id}/cost`, await put(direccion, { unitCost: '10' }));
      expect(first.cost).toMatchObject({ unitCost: '10.0000', version: 1 });
      expect(first.version).toBe(1);
      const stale = await json(await put(direccion, { unitCost: '11' }), 409);
      expect(stale.current.cost.unitCost).toBe('10.0000');
      const second = await json(await put(direccion, { unitCost: '12.5', version: 1 }), 200);
      expect(second.cost).toMatchObject({ unitCost: '12.5000', version: 2 });
      expect((await json(await put(direccion, { unitCost: 12, version: 2 }), 400)).issues[0].path).toBe('unitCost');
    });
  });

  describe('tax rates', () => {
    const rates = async (company = TSLP) =>
      (await expectMatchesContract('get', RATES, await api(RATES, direccion, { company }))).items as any[];
    const patch = (id: string, body: Record<string, unknown>, auth = direccion) =>
      api(`${RATES}/${id}`, auth, { method: 'PATCH', body, company: TSLP });

    it('lists the company rates and creates transferred ones from a six-decimal fraction', async () => {
      const before = await rates();
      expect(before.find((r) => r.id === IVA16)).toMatchObject({ name: 'IVA 16 %', rate: '0.160000', isDefault: true });
      expect(before.find((r) => r.id === ISR)).toMatchObject({ kind: 'withholding' });
      expect((await rates(ACME)).map((r) => r.name).sort()).toEqual(['IVA 16 %', 'IVA 8 %']);
      const half = await expectMatchesContract('post', RATES, await api(RATES, direccion, { body: { name: 'Medio', kind: 'transferred', rate: '0.005' }, company: TSLP }));
      expect(half).toMatchObject({ rate: '0.005000', isActive: true, isDefault: false, version: 1 });
      for (const body of [
        { name: 'X', kind: 'transferred', rate: '1.5' },
        { name: 'X', kind: 'transferred', rate: 0.16 },
        { name: 'X', kind: 'transferred', rate: '0.1234567' },
        { name: 'X', kind: 'withholding', rate: '0.1' },
        { name: '', kind: 'transferred', rate: '0.1' },
      ])
        expect((await api(RATES, direccion, { body, company: TSLP })).status, JSON.stringify(body)).toBe(400);
      expect((await api(RATES, asistente, { body: { name: 'X', kind: 'transferred', rate: '0.1' }, company: TSLP })).status).toBe(403);
      expect((await api(RATES, asistente, { company: TSLP })).status).toBe(200);
    });

    it('keeps one default, only among active transferred rates', async () => {
      const made = await json(await patch(IVA8, { isDefault: true, version: 1 }), 200);
      expect(made).toMatchObject({ isDefault: true, version: 2 });
      const after = await rates();
      expect(after.filter((r) => r.isDefault).map((r) => r.id)).toEqual([IVA8]);
      expect((await json(await patch(ISR, { isDefault: true, version: 1 }), 422)).code).toBe('TAX_RATE_INACTIVE');
      const stale = await json(await patch(IVA8, { isActive: false, version: 1 }), 409);
      expect(stale.current).toMatchObject({ id: IVA8, isDefault: true });
      // Deactivating the default leaves the company without one.
      const off = await json(await patch(IVA8, { isActive: false, version: 2 }), 200);
      expect(off).toMatchObject({ isActive: false, isDefault: false });
      expect((await rates()).some((r) => r.isDefault)).toBe(false);
      expect((await json(await patch(IVA8, { isDefault: true, version: 3 }), 422)).code).toBe('TAX_RATE_INACTIVE');
      expect((await patch(IVA8, { isDefault: false, version: 3 })).status).toBe(400);
      expect((await patch(IVA8, { isActive: true, version: 3 }, asistente)).status).toBe(403);
      const back = await json(await patch(IVA16, { isDefault: true, version: (await rates()).find((r) => r.id === IVA16).version }), 200);
      expect(back.isDefault).toBe(true);
      const acme = await api(`${RATES}/${rateId(2, 1)}`, direccion, { method: 'PATCH', body: { isActive: false, version: 1 }, company: TSLP });
      expect(acme.status).toBe(404);
    });
  });
});
