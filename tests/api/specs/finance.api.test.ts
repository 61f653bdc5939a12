// Receivables, payables and payments against the real server: balances in exact cents, per
// currency and never summed across currencies; idempotent payment recording; voids, approvals and
// the director's authorisation, each checked with the version the client read.
import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { freshDatabase, startServer, type RunningServer, type TestDatabase } from '../../e2e/support/server.ts';
import { apiOf, DEMO_ACCOUNTS, DEMO_IDS, login, sleep, type SessionAuth } from '../support/client.ts';
import { expectMatchesContract } from '../support/contract.ts';

const { tslp: TSLP, acme: ACME } = DEMO_IDS;
const BASE = '/api/v1/finance';
const LIST = `${BASE}/{kind}`;
const ONE = `${BASE}/{kind}/{id}`;
const PAY = `${BASE}/{kind}/{id}/payments`;

describe('finance', () => {
  let database: TestDatabase;
  let server: RunningServer;
  let direccion: SessionAuth;
  let asistente: SessionAuth;
  let equipo: SessionAuth;
  let contactId: string;
  beforeAll(async () => {
    database = freshDatabase();
    server = await startServer([], 0, {}, database);
    direccion = await login(server.baseURL, DEMO_ACCOUNTS.direccion);
    asistente = await login(server.baseURL, DEMO_ACCOUNTS.asistente);
    equipo = await login(server.baseURL, DEMO_ACCOUNTS.equipo);
    const page: any = await (await api(`${BASE}/receivables`, direccion, { company: TSLP })).json();
    contactId = page.items[0].contact.id;
  });
  afterAll(async () => {
    await server.stop();
    database.drop();
  });

  const api = apiOf(() => server.baseURL);
  async function json(res: Response, status: number) {
    expect(res.status, await res.clone().text()).toBe(status);
    return res.json();
  }
  const create = (kind: 'receivables' | 'payables', body: Record<string, unknown> = {}, auth = asistente) =>
    api(`${BASE}/${kind}`, auth, {
      company: TSLP,
      body: { companyContactId: contactId, concept: 'Servicio de prueba', amount: '1000', currency: 'MXN', dueOn: '2026-12-31', ...body },
    });
  const pay = (kind: string, id: string, body: Record<string, unknown> = {}, auth = asistente, company = TSLP) =>
    api(`${BASE}/${kind}/${id}/payments`, auth, {
      company,
      body: { idempotencyKey: randomUUID(), amount: '100', currency: 'MXN', paidOn: '2026-06-01', method: 'transfer', ...body },
    });
  const detail = async (kind: string, id: string, auth = asistente) =>
    json(await api(`${BASE}/${kind}/${id}`, auth, { company: TSLP }), 200);
  const command = (path: string, body: unknown, auth = direccion) => api(`${BASE}/${path}`, auth, { company: TSLP, body });

  describe('lists', () => {
    it('pages the demo receivables with the open total per currency, never summed', async () => {
      const page: any = await expectMatchesContract('get', LIST, await api(`${BASE}/receivables?pageSize=5`, asistente, { company: TSLP }));
      expect(page).toMatchObject({ page: 1, pageSize: 5, total: 12 });
      expect(page.items).toHaveLength(5);
      expect(Object.keys(page.outstandingByCurrency).sort()).toEqual(['MXN', 'USD']);
      // Open USD balances of the demo: 4200 − 1200, 9800 and 1500.
      expect(page.outstandingByCurrency.USD).toBe('14300.00');
      const dues = page.items.map((o: any) => o.dueOn);
      expect(dues).toEqual([...dues].sort());
      const second: any = await json(await api(`${BASE}/receivables?pageSize=5&page=3`, asistente, { company: TSLP }), 200);
      expect(second.items).toHaveLength(2);
      expect(second.outstandingByCurrency).toEqual(page.outstandingByCurrency);
    });

    it('filters by status, overdue, text and authorisation stage', async () => {
      const paid: any = await json(await api(`${BASE}/receivables?status=paid`, asistente, { company: TSLP }), 200);
      expect(paid.items.map((o: any) => o.status)).toEqual(['paid']);
      expect(paid.outstandingByCurrency).toEqual({});
      const overdue: any = await json(await api(`${BASE}/payables?overdue=true`, asistente, { company: TSLP }), 200);
      expect(overdue.total).toBeGreaterThan(0);
      expect(overdue.items.every((o: any) => o.overdue && o.balance !== '0.00')).toBe(true);
      const text: any = await json(await api(`${BASE}/payables?q=${encodeURIComponent('ILUMINACION')}`, asistente, { company: TSLP }), 200);
      expect(text.items.map((o: any) => o.concept)).toEqual(['Iluminación robótica']);
      const requested: any = await json(await api(`${BASE}/payables?approval=requested`, asistente, { company: TSLP }), 200);
      expect(requested.items.every((o: any) => o.approvalStatus === 'requested' && o.paymentStage === 'pending_authorization')).toBe(true);
    });

    it('refuses unknown filter values', async () => {
      for (const query of ['status=otro', 'status=open,', 'overdue=1', 'page=0', 'page=abc', 'pageSize=101', 'approval=requested']) {
        const res = await api(`${BASE}/receivables?${query}`, asistente, { company: TSLP });
        expect(res.status, query).toBe(400);
      }
      expect((await api(`${BASE}/payables?approval=otro`, asistente, { company: TSLP })).status).toBe(400);
      expect((await api(`${BASE}/payments?authorization=all`, asistente, { company: TSLP })).status).toBe(400);
    });

    it('covers every company in the corporate view and hides the module from those without access', async () => {
      const all: any = await json(await api(`${BASE}/receivables?status=open,partially_paid,paid,cancelled`, direccion), 200);
      expect(new Set(all.items.map((o: any) => o.company.id))).toEqual(new Set([TSLP, ACME, DEMO_IDS.cazl]));
      expect(all.total).toBeGreaterThanOrEqual(36);
      expect((await api(`${BASE}/receivables`, equipo, { company: ACME })).status).toBe(403);
    });

    it('exports the filter as a CSV file with its fixed name', async () => {
      const res = await api(`${BASE}/payables/export?status=open`, direccion, { company: TSLP });
      expect(res.status).toBe(200);
      expect(res.headers.get('content-disposition')).toContain('cuentas-por-pagar.csv');
      const text = await res.text();
      expect(text).toContain('Folio,Empresa');
      // The assistant has no export permission.
      expect((await api(`${BASE}/payables/export`, asistente, { company: TSLP })).status).toBe(403);
    });
  });

  describe('receivables and payments', () => {
    it('creates with the next folio and answers amounts with two decimals; refuses bad amounts', async () => {
      const created: any = await expectMatchesContract('post', LIST, await create('receivables', { amount: ' 1234.5 ' }));
      expect(created).toMatchObject({ amount: '1234.50', balance: '1234.50', paidAmount: '0.00', status: 'open', payments: [] });
      expect(created.folio).toMatch(/^CXC-\d{5}$/);
      for (const amount of ['0', '-1', '1,000.00', '1e3', '0.001', '', '12345678901234567', 12]) {
        const res: any = await json(await create('receivables', { amount }), 400);
        expect(res.issues.map((i: any) => i.path), String(amount)).toContain('amount');
      }
      const big: any = await json(await create('receivables', { amount: '9999999999999999.99' }), 201);
      expect(big.amount).toBe('9999999999999999.99');
      const bad: any = await json(await create('receivables', { currency: 'mx', companyContactId: null }), 400);
      expect(bad.issues.map((i: any) => i.path).sort()).toEqual(['companyContactId', 'currency']);
    });

    it('derives partial and full payment, refuses overpayment and records once per key', async () => {
      const r: any = await json(await create('receivables', { amount: '1000.00' }), 201);
      const key = randomUUID();
      const body = { idempotencyKey: key, amount: '400.10', currency: 'MXN', paidOn: '2026-06-01', method: 'cash' };
      const first: any = await expectMatchesContract('post', PAY, await api(`${BASE}/receivables/${r.id}/payments`, asistente, { company: TSLP, body }));
      expect(first.payment).toMatchObject({ amount: '400.10', authorizationStatus: 'not_required', receivableId: r.id, payableId: null });
      const again: any = await json(await api(`${BASE}/receivables/${r.id}/payments`, asistente, { company: TSLP, body }), 201);
      expect(again.payment.id).toBe(first.payment.id);
      const reused: any = await json(
        await api(`${BASE}/receivables/${r.id}/payments`, asistente, { company: TSLP, body: { ...body, amount: '1' } }),
        422,
      );
      expect(reused.code).toBe('IDEMPOTENCY_KEY_REUSED');
      const partial: any = await detail('receivables', r.id);
      expect(partial).toMatchObject({ status: 'partially_paid', paidAmount: '400.10', balance: '599.90' });
      expect(partial.payments).toHaveLength(1);

      const over: any = await json(await pay('receivables', r.id, { amount: '599.91' }), 422);
      expect(over.code).toBe('PAYMENT_EXCEEDS_BALANCE');
      expect((await json(await pay('receivables', r.id, { currency: 'USD' }), 422)).code).toBe('PAYMENT_CURRENCY_MISMATCH');
      expect((await pay('receivables', r.id, { method: 'advance' })).status).toBe(400);
      await json(await pay('receivables', r.id, { amount: '599.90' }), 201);
      expect(await detail('receivables', r.id)).toMatchObject({ status: 'paid', balance: '0.00', overdue: false });
      expect((await json(await pay('receivables', r.id, { amount: '0.01' }), 422)).code).toBe('OBLIGATION_PAID');
    });

    it('voids with a reason of three characters, restores the balance and keeps the row', async () => {
      const r: any = await json(await create('receivables', { amount: '500' }), 201);
      const { payment }: any = await json(await pay('receivables', r.id, { amount: '200' }), 201);
      const short: any = await json(await command(`payments/${payment.id}/void`, { reason: '  ab  ', version: payment.version }, asistente), 400);
      expect(short.issues[0].path).toBe('reason');
      const stale = await command(`payments/${payment.id}/void`, { reason: 'Error de captura', version: payment.version + 1 }, asistente);
      expect(stale.status).toBe(409);
      const voided: any = await expectMatchesContract(
        'post',
        `${BASE}/payments/{id}/void`,
        await command(`payments/${payment.id}/void`, { reason: ' Error de captura ', version: payment.version }, asistente),
      );
      expect(voided).toMatchObject({ voided: true, voidReason: 'Error de captura' });
      const after: any = await detail('receivables', r.id);
      expect(after).toMatchObject({ status: 'open', balance: '500.00', paidAmount: '0.00', hasPayments: true });
      expect(after.payments[0].voided).toBe(true);
      const twice: any = await json(await command(`payments/${payment.id}/void`, { reason: 'Otra vez', version: voided.version }, asistente), 422);
      expect(twice.code).toBe('PAYMENT_ALREADY_VOIDED');
      // Any payment row fixes the currency and forbids deleting.
      const currency: any = await json(await api(`${BASE}/receivables/${r.id}`, asistente, { company: TSLP, method: 'PATCH', body: { currency: 'USD', version: after.version } }), 422);
      expect(currency.code).toBe('CURRENCY_LOCKED');
      const del: any = await json(await api(`${BASE}/receivables/${r.id}?version=${after.version}`, asistente, { company: TSLP, method: 'DELETE' }), 422);
      expect(del.code).toBe('OBLIGATION_HAS_PAYMENTS');
    });

    it('edits only what is sent, checks the version and deletes an obligation without payments', async () => {
      const r: any = await json(await create('receivables', { notes: 'Original' }), 201);
      const edited: any = await expectMatchesContract(
        'patch',
        ONE,
        await api(`${BASE}/receivables/${r.id}`, asistente, { company: TSLP, method: 'PATCH', body: { notes: ' Nuevas ', version: r.version } }),
      );
      expect(edited).toMatchObject({ notes: 'Nuevas', concept: r.concept, amount: r.amount, version: r.version + 1 });
      const conflict: any = await json(await api(`${BASE}/receivables/${r.id}`, asistente, { company: TSLP, method: 'PATCH', body: { notes: 'x', version: r.version } }), 409);
      expect(conflict.code).toBe('VERSION_CONFLICT');
      await json(await api(`${BASE}/receivables/${r.id}`, asistente, { company: TSLP, method: 'PATCH', body: { currency: 'usd', version: edited.version } }), 200);
      const gone = await api(`${BASE}/receivables/${r.id}?version=${edited.version + 1}`, asistente, { company: TSLP, method: 'DELETE' });
      expect(gone.status).toBe(204);
      expect((await api(`${BASE}/receivables/${r.id}`, asistente, { company: TSLP })).status).toBe(404);
    });

    it('writes only in the obligation own company', async () => {
      const r: any = await json(await create('receivables'), 201);
      const none: any = await json(await api(`${BASE}/receivables/${r.id}/payments`, direccion, { body: { idempotencyKey: randomUUID(), amount: '1', currency: 'MXN', paidOn: '2026-06-01', method: 'cash' } }), 400);
      expect(none.code).toBe('COMPANY_REQUIRED');
      expect((await pay('receivables', r.id, {}, direccion, ACME)).status).toBe(404);
      expect((await api(`${BASE}/payables/${r.id}`, direccion, { company: TSLP })).status).toBe(404);
    });

    it('cancels with a reason; the rest stops counting and takes no payment', async () => {
      const r: any = await json(await create('receivables', { amount: '777', currency: 'EUR' }), 201);
      expect((await command(`receivables/${r.id}/cancel`, { reason: 'Ok', version: r.version }, asistente)).status).toBe(403);
      expect((await command(`receivables/${r.id}/cancel`, { reason: ' no ', version: r.version })).status).toBe(400);
      const cancelled: any = await json(await command(`receivables/${r.id}/cancel`, { reason: 'Cliente desistió', version: r.version }), 200);
      expect(cancelled).toMatchObject({ status: 'cancelled', cancelledReason: 'Cliente desistió' });
      const page: any = await json(await api(`${BASE}/receivables?status=cancelled`, asistente, { company: TSLP }), 200);
      expect(page.outstandingByCurrency.EUR).toBeUndefined();
      expect((await json(await pay('receivables', r.id, { currency: 'EUR' }), 422)).code).toBe('OBLIGATION_CANCELLED');
    });
    it('links a document of the payment company as its receipt, once, and never to a voided payment', async () => {
      const docs = async (company: string) => (await json(await api('/api/v1/documents?limit=5', direccion, { company }), 200)).items;
      const [doc] = await docs(TSLP);
      const [foreign] = await docs(ACME);
      const r: any = await json(await create('receivables', { amount: '100' }), 201);
      const { payment }: any = await json(await pay('receivables', r.id, { amount: '10' }), 201);
      const path = `payments/${payment.id}/receipt`;
      const patch = (body: unknown) => api(`${BASE}/${path}`, asistente, { company: TSLP, method: 'PATCH', body });
      expect((await json(await patch({ receiptDocumentId: foreign.id, version: payment.version }), 400)).issues[0].path).toBe('receiptDocumentId');
      const linked: any = await expectMatchesContract('patch', `${BASE}/payments/{id}/receipt`, await patch({ receiptDocumentId: doc.id, version: payment.version }));
      expect(linked.receipt).toEqual({ id: doc.id, title: doc.title });
      expect((await json(await patch({ receiptDocumentId: doc.id, version: linked.version }), 422)).code).toBe('RECEIPT_ALREADY_SET');
      const other: any = (await json(await pay('receivables', r.id, { amount: '10' }), 201)).payment;
      const voided: any = await json(await command(`payments/${other.id}/void`, { reason: 'Duplicado', version: other.version }, asistente), 200);
      const late = await api(`${BASE}/payments/${other.id}/receipt`, asistente, { company: TSLP, method: 'PATCH', body: { receiptDocumentId: doc.id, version: voided.version } });
      expect((await json(late, 422)).code).toBe('PAYMENT_ALREADY_VOIDED');
    });
  });

  describe('payables and authorisation', () => {
    it('keeps the assistant payment pending and reserving balance until the director decides', async () => {
      const p: any = await json(await create('payables', { amount: '1000' }), 201);
      expect(p).toMatchObject({ requiresApproval: true, approvalStatus: 'scheduled', paymentStage: 'scheduled' });
      const { payment }: any = await json(await pay('payables', p.id, { amount: '300' }), 201);
      expect(payment).toMatchObject({ authorizationStatus: 'pending', payableId: p.id });
      const reserved: any = await detail('payables', p.id);
      expect(reserved).toMatchObject({ pendingAmount: '300.00', balance: '1000.00', status: 'open', paymentStage: 'pending_authorization' });
      expect((await json(await pay('payables', p.id, { amount: '700.01' }), 422)).code).toBe('PAYMENT_EXCEEDS_BALANCE');

      expect((await command(`payments/${payment.id}/authorize`, { comment: null, version: payment.version }, asistente)).status).toBe(403);
      const rejectBlank: any = await json(await command(`payments/${payment.id}/reject`, { comment: '   ', version: payment.version }), 400);
      expect(rejectBlank.issues[0].path).toBe('comment');
      const authorized: any = await expectMatchesContract(
        'post',
        `${BASE}/payments/{id}/authorize`,
        await command(`payments/${payment.id}/authorize`, { comment: null, version: payment.version }),
      );
      expect(authorized.authorizationStatus).toBe('authorized');
      expect(await detail('payables', p.id)).toMatchObject({ pendingAmount: '0.00', paidAmount: '300.00', balance: '700.00', status: 'partially_paid' });
      const again: any = await json(await command(`payments/${payment.id}/reject`, { comment: 'x', version: authorized.version }), 422);
      expect(again.code).toBe('PAYMENT_NOT_PENDING');

      const second: any = (await json(await pay('payables', p.id, { amount: '50' }), 201)).payment;
      const rejected: any = await json(await command(`payments/${second.id}/reject`, { comment: 'x', version: second.version }), 200);
      expect(rejected).toMatchObject({ authorizationStatus: 'rejected', authorizationComment: 'x' });
      expect(await detail('payables', p.id)).toMatchObject({ pendingAmount: '0.00', balance: '700.00' });
    });

    it('moves the payable through its authorisation stages', async () => {
      let p: any = await json(await create('payables', { amount: '2000' }), 201);
      const step = async (path: string, auth: SessionAuth, status: number) => {
        const res = await command(`payables/${p.id}/${path}`, { comment: ' Revisado ', version: p.version }, auth);
        if (status !== 200) return json(res, status);
        p = await json(res, 200);
        return p;
      };
      expect((await step('withdraw-authorization', asistente, 422)).code).toBe('APPROVAL_STAGE_INVALID');
      expect(await step('request-authorization', asistente, 200)).toMatchObject({ approvalStatus: 'requested', paymentStage: 'pending_authorization' });
      expect(await step('withdraw-authorization', asistente, 200)).toMatchObject({ approvalStatus: 'scheduled' });
      await step('request-authorization', asistente, 200);
      expect((await step('authorize', asistente, 403)).code).toBe('FORBIDDEN');
      expect(await step('authorize', direccion, 200)).toMatchObject({
        approvalStatus: 'authorized',
        paymentStage: 'authorized',
        approvedByName: 'Mariana Ortega Ruiz',
        approvalComment: 'Revisado',
      });
      // Authorised: the assistant's payment counts at once.
      const { payment }: any = await json(await pay('payables', p.id, { amount: '500' }), 201);
      expect(payment.authorizationStatus).toBe('authorized');
      p = await detail('payables', p.id);
      expect(p).toMatchObject({ balance: '1500.00', paymentStage: 'partially_paid' });
      expect((await step('withdraw-authorization', asistente, 403)).code).toBe('FORBIDDEN');
      expect(await step('withdraw-authorization', direccion, 200)).toMatchObject({ approvalStatus: 'scheduled', approvedByName: null });
      expect((await json(await pay('payables', p.id, { amount: '1' }), 201)).payment.authorizationStatus).toBe('pending');
    });

    it('lets only the director lift the requirement, and lists pending payments', async () => {
      expect((await create('payables', { requiresApproval: false })).status).toBe(403);
      const free: any = await json(await create('payables', { requiresApproval: false }, direccion), 201);
      expect(free).toMatchObject({ requiresApproval: false, paymentStage: 'scheduled' });
      expect((await json(await pay('payables', free.id), 201)).payment.authorizationStatus).toBe('not_required');
      const pending: any = await expectMatchesContract('get', `${BASE}/payments`, await api(`${BASE}/payments?authorization=pending`, direccion, { company: TSLP }));
      expect(pending.total).toBeGreaterThan(0);
      expect(pending.items.every((p: any) => p.authorizationStatus === 'pending' && !p.voided && p.payableId)).toBe(true);
      const ranged: any = await json(await api(`${BASE}/payments?paidFrom=2026-06-01&paidTo=2026-06-01`, direccion, { company: TSLP }), 200);
      expect(ranged.items.every((p: any) => p.paidOn === '2026-06-01')).toBe(true);
      expect((await api(`${BASE}/payments?paidFrom=2026-13-01`, direccion, { company: TSLP })).status).toBe(400);
    });
  });

  describe('my day', () => {
    it('lists open obligations due within a week or overdue, with totals per company, kind and currency', async () => {
      const day: any = await expectMatchesContract('get', '/api/v1/my-day', await api('/api/v1/my-day', asistente, { company: TSLP }));
      const finance = day.sections.finance;
      expect(finance.status).toBe('ok');
      const week = new Date(Date.parse(`${day.date}T00:00:00Z`) + 7 * 86400000).toISOString().slice(0, 10);
      expect(finance.items.every((i: any) => i.dueOn <= week && i.companyId === TSLP)).toBe(true);
      expect(finance.items.find((i: any) => i.concept === 'Hospedaje del equipo técnico')).toMatchObject({ kind: 'payable', overdue: false });
      expect(finance.items.find((i: any) => i.concept === 'Catering para rodaje').approvalStatus).toBe('pending');
      expect(finance.items.find((i: any) => i.concept === 'Anticipo de gira de verano')).toMatchObject({ kind: 'receivable', overdue: true, approvalStatus: null });
      const keys = finance.totals.map((t: any) => `${t.companyId} ${t.kind} ${t.currency}`);
      expect(new Set(keys).size).toBe(keys.length);
      expect(keys).toContain(`${TSLP} payable USD`);
      expect(finance.total).toBeGreaterThanOrEqual(finance.items.length);
    });

    it('puts the day collections in the daily closure, per currency', async () => {
      const r: any = await json(await create('receivables', { concept: 'Cobro del cierre', amount: '300' }), 201);
      await json(await pay('receivables', r.id, { amount: '120.50', paidOn: '2026-03-03' }), 201);
      const voided: any = (await json(await pay('receivables', r.id, { amount: '10', paidOn: '2026-03-03' }), 201)).payment;
      await json(await command(`payments/${voided.id}/void`, { reason: 'Duplicado', version: voided.version }, asistente), 200);
      const res = await api('/api/v1/my-day/closures', asistente, { company: TSLP, body: { date: '2026-03-03' } });
      const [closure]: any = (await json(res, 200)).items;
      expect(closure.snapshot.payments).toMatchObject({
        status: 'ok',
        records: [{ concept: 'Cobro del cierre', amount: '120.50', currency: 'MXN', hasReceipt: false, reconciliationStatus: 'unreconciled' }],
        totals: [{ currency: 'MXN', amount: '120.50', count: 1 }],
      });
    });
  });
});

describe('finance step-up', () => {
  let server: RunningServer;
  afterAll(async () => server?.stop());

  it('asks the director to confirm again once the window has passed', async () => {
    server = await startServer(['--step-up-seconds', '1']);
    const api = apiOf(() => server.baseURL);
    const direccion = await login(server.baseURL, DEMO_ACCOUNTS.direccion);
    const page: any = await (await api(`${BASE}/payables?approval=requested`, direccion, { company: TSLP })).json();
    const p = page.items[0];
    await sleep(1500);
    const res = await api(`${BASE}/payables/${p.id}/authorize`, direccion, { company: TSLP, body: { comment: null, version: p.version } });
    expect((await expectMatchesContract('post', `${BASE}/payables/{id}/authorize`, res)).code).toBe('MFA_RECENT_REQUIRED');
  });
});
