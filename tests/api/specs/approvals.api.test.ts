// Approvals against the real server: requests bound to the exact content reviewed, the order of a
// decision's checks, self-approval, who withdraws and who removes evidence, policies with their
// versions and matching, the inbox's paging and filters, and My Day's approval sections.
import { createHash, randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { freshDatabase, startServer, type RunningServer, type TestDatabase } from '../../e2e/support/server.ts';
import { apiOf, DEMO_ACCOUNTS, DEMO_IDS, login, totp, type SessionAuth } from '../support/client.ts';
import { expectMatchesContract } from '../support/contract.ts';

const { tslp: TSLP, acme: ACME, asistente: ASISTENTE } = DEMO_IDS;
const BASE = '/api/v1/approvals';
const POLICIES = '/api/v1/approval-policies';

/** The documented canonical form: keys sorted at every level, no whitespace. */
function canonical(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
  if (value && typeof value === 'object') {
    const keys = Object.keys(value).sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
    return `{${keys.map((k) => `${JSON.stringify(k)}:${canonical((value as Record<string, unknown>)[k])}`).join(',')}}`;
  }
  return JSON.stringify(value);
}

const payment = (amount: string, extra: Record<string, unknown> = {}) => ({
  subjectType: 'payment',
  title: `Pago de prueba ${amount}`,
  summary: 'Anticipo del proveedor.',
  amount,
  currency: 'MXN',
  idempotencyKey: randomUUID(),
  proposal: { payee: 'Proveedor', concept: 'Anticipo', dueOn: '2027-01-10', method: 'transfer' },
  ...extra,
});

describe('approvals', () => {
  let database: TestDatabase;
  let server: RunningServer;
  let baseURL: string;
  let direccion: SessionAuth;
  let asistente: SessionAuth;
  let finanzas: SessionAuth;
  beforeAll(async () => {
    database = freshDatabase();
    server = await startServer([], 0, {}, database);
    baseURL = server.baseURL;
    // The coordination account decides as Director de Finanzas. Deciding needs two-step verification, which
    // this account has not set up in the demo: it is given the demo app secret, as if it had enrolled.
    database.sql(
      `UPDATE users SET totp_secret_enc = (SELECT totp_secret_enc FROM users WHERE email = '${DEMO_ACCOUNTS.direccion}'), ` +
        `mfa_enrolled_at = 1 WHERE email = '${DEMO_ACCOUNTS.nuevo}';`,
    );
    direccion = await login(baseURL, DEMO_ACCOUNTS.direccion);
    asistente = await login(baseURL, DEMO_ACCOUNTS.asistente);
    finanzas = await login(baseURL, DEMO_ACCOUNTS.nuevo, { totpCode: totp() });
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
  async function create(body: Record<string, unknown>, auth = asistente, company = TSLP) {
    const res = await api(BASE, auth, { body, company });
    expect(res.status, await res.clone().text()).toBe(201);
    return expectMatchesContract('post', BASE, res);
  }
  const detail = async (id: string, auth = direccion, company = TSLP) =>
    expectMatchesContract('get', `${BASE}/{id}`, await api(`${BASE}/${id}`, auth, { company }));
  const act = (id: string, action: string, body: Record<string, unknown>, auth = direccion, company = TSLP) =>
    api(`${BASE}/${id}/${action}`, auth, { body, company });
  const approveBody = (r: any, extra: Record<string, unknown> = {}) => ({
    version: r.version,
    subjectVersion: r.subjectVersion,
    subjectHash: r.subjectHash,
    ...extra,
  });
  async function page(auth: SessionAuth, query: string, company?: string) {
    const res = await api(`${BASE}?${query}`, auth, { company });
    expect(res.status, await res.clone().text()).toBe(200);
    return expectMatchesContract('get', BASE, res);
  }

  it('creates once per idempotency key, recomputes the discount and fingerprints the canonical subject', async () => {
    const body = {
      subjectType: 'discount',
      title: 'Descuento "especial" para Ñandú',
      summary: 'Dos eventos\nen la misma fecha.',
      currency: 'MXN',
      discountPct: ' 15 ',
      idempotencyKey: randomUUID(),
      proposal: { baseAmount: '1000', discountAmount: '1.00', finalAmount: '999.00', counterparty: 'Ñandú', reason: 'Cliente frecuente' },
      evidence: [{ kind: 'link', label: 'Propuesta', url: 'https://docs.example.mx/p/1' }],
    };
    const first = await create(body);
    expect(first).toMatchObject({
      status: 'pending',
      amount: '150.00',
      discountPct: '15.0000',
      subjectVersion: 1,
      hashAlgorithm: 'sha256',
      version: 1,
      evidenceCount: 1,
      proposal: { baseAmount: '1000.00', discountAmount: '150.00', finalAmount: '850.00' },
      policy: { name: 'Descuentos a clientes' },
      approverRole: { name: 'Director General' },
      can: { withdraw: true, approve: false },
      subjectState: { isCurrent: true },
    });
    const subject = {
      subjectType: first.subjectType, title: first.title, summary: first.summary, amount: first.amount,
      currency: first.currency, discountPct: first.discountPct, proposal: first.proposal,
    };
    expect(first.subjectHash).toBe(createHash('sha256').update(canonical(subject)).digest('hex'));

    const again = await api(BASE, asistente, { body, company: TSLP });
    expect(again.status).toBe(201);
    expect(again.headers.get('Idempotency-Replayed')).toBe('true');
    expect((await again.json()).id).toBe(first.id);
    const reused = await api(BASE, asistente, { body: { ...body, title: 'Otro' }, company: TSLP });
    expect((await json(reused, 422)).code).toBe('IDEMPOTENCY_KEY_REUSED');
  });

  it('refuses bad money, percentages and links with the Spanish issue of each field', async () => {
    const cases: [Record<string, unknown>, string, string][] = [
      [payment('1,000'), 'amount', 'Monto inválido (hasta 2 decimales).'],
      [payment('12345678901234567'), 'amount', 'Monto inválido (hasta 2 decimales).'],
      [payment('10.001'), 'amount', 'Monto inválido (hasta 2 decimales).'],
      [payment('10', { title: '   ' }), 'title', 'Escribe un título.'],
      [payment('10', { evidence: [{ kind: 'link', label: 'x', url: 'http://ejemplo.mx' }] }), 'evidence[0].url', 'Los enlaces deben empezar con https://'],
      [payment('10', { evidence: [{ kind: 'link', url: 'https://ejemplo.mx' }] }), 'evidence[0].label', 'Ponle nombre al enlace.'],
      [{ ...payment('10'), subjectType: 'discount', discountPct: '0', proposal: { baseAmount: '100', counterparty: 'A', reason: 'B' } }, 'discountPct', 'Porcentaje entre 0 y 100.'],
      [{ ...payment('10'), subjectType: 'discount', discountPct: '100.0001', proposal: { baseAmount: '100', counterparty: 'A', reason: 'B' } }, 'discountPct', 'Porcentaje entre 0 y 100.'],
      [{ ...payment('10'), subjectType: 'contract', proposal: { counterparty: 'A', keyTerms: ['  ', ''] } }, 'proposal.keyTerms', 'Agrega al menos un término clave.'],
    ];
    for (const [body, path, message] of cases) {
      const err = await json(await api(BASE, asistente, { body, company: TSLP }), 400);
      expect(err.issues, JSON.stringify(body)).toContainEqual({ path, message });
    }
    const quote = await api(BASE, asistente, { body: { ...payment('10'), subjectType: 'quote_version' }, company: TSLP });
    expect((await json(quote, 422)).code).toBe('SUBJECT_TYPE_NOT_DIRECT');
  });

  it('checks an approval in order: not pending, old version, then stale content, whose invalidation stays', async () => {
    const made = await create(payment('12000'));
    // Evidence added meanwhile raises the version: a decision on the old one is a conflict and changes nothing,
    // even with a wrong fingerprint.
    await json(await act(made.id, 'evidence', { version: 1, kind: 'note', note: 'Factura adjunta por correo.' }, asistente), 201);
    const conflict = await json(await act(made.id, 'approve', approveBody(made, { subjectHash: 'f'.repeat(64) })), 409);
    expect(conflict).toMatchObject({ code: 'VERSION_CONFLICT', currentVersion: 2 });
    expect((await detail(made.id)).status).toBe('pending');

    const current = await detail(made.id);
    const stale = await json(await act(made.id, 'approve', approveBody(current, { subjectHash: 'f'.repeat(64) })), 409);
    expect(stale).toMatchObject({ code: 'APPROVAL_STALE', invalidatedReason: 'hash_mismatch' });
    expect(await detail(made.id)).toMatchObject({ status: 'invalidated', invalidatedReason: 'hash_mismatch', can: { approve: false } });
    const after = await json(await act(made.id, 'approve', approveBody(current)), 409);
    expect(after).toMatchObject({ code: 'APPROVAL_NOT_PENDING', current: { status: 'invalidated', decidedBy: null } });

    const other = await create(payment('13000'));
    const older = await json(await act(other.id, 'approve', approveBody(other, { subjectVersion: 2 })), 409);
    expect(older).toMatchObject({ code: 'APPROVAL_STALE', invalidatedReason: 'content_changed' });

    // Content changed behind the server's back no longer matches its own fingerprint.
    const tampered = await create(payment('14000'));
    database.sql(`UPDATE approval_requests SET amount = '1.00' WHERE id = '${tampered.id}';`);
    expect((await detail(tampered.id)).subjectState.isCurrent).toBe(false);
    const refused = await json(await act(tampered.id, 'approve', approveBody(tampered)), 409);
    expect(refused).toMatchObject({ code: 'APPROVAL_STALE', invalidatedReason: 'hash_mismatch' });

    const good = await create(payment('15000'));
    const approved = await json(await act(good.id, 'approve', approveBody(good, { comment: '  Adelante.  ' })), 200);
    expect(approved).toMatchObject({ status: 'approved', decisionComment: 'Adelante.', selfApproved: false, version: 2, decidedBy: { displayName: 'Mariana Ortega Ruiz' } });
    const twice = await json(await act(good.id, 'approve', approveBody(approved)), 409);
    expect(twice).toMatchObject({ code: 'APPROVAL_NOT_PENDING', current: { status: 'approved', decidedBy: { displayName: 'Mariana Ortega Ruiz' }, decidedAt: approved.decidedAt } });
  });

  it('lets the requester decide only under a policy that allows self-approval, and only the role decides', async () => {
    const discount = await create({
      subjectType: 'discount', title: 'Descuento propio', summary: 'Cliente nuevo.', currency: 'MXN', discountPct: '10',
      idempotencyKey: randomUUID(), proposal: { baseAmount: '5000', counterparty: 'UVC', reason: 'Primer evento' },
    }, direccion);
    expect(discount.can).toMatchObject({ approve: true, withdraw: true });
    expect(await json(await act(discount.id, 'approve', approveBody(discount)), 200)).toMatchObject({ status: 'approved', selfApproved: true });

    const own = await create(payment('8000'), direccion);
    expect(own).toMatchObject({ policy: null, can: { approve: false, reject: false, withdraw: true } });
    expect((await json(await act(own.id, 'approve', approveBody(own)), 403)).code).toBe('SELF_APPROVAL_NOT_ALLOWED');

    const large = await create(payment('60000'));
    expect(large).toMatchObject({ policy: { name: 'Pagos grandes' }, approverRole: { name: 'Director de Finanzas' }, assignedTo: { displayName: 'Andrés Castillo Vega' } });
    expect((await detail(large.id, direccion)).can.approve).toBe(false);
    expect((await json(await act(large.id, 'approve', approveBody(large)), 403)).code).toBe('FORBIDDEN');
    const small = await create(payment('7000'));
    expect((await json(await act(small.id, 'approve', approveBody(small), finanzas), 403)).code).toBe('FORBIDDEN');
    expect(await json(await act(large.id, 'approve', approveBody(large), finanzas), 200)).toMatchObject({ status: 'approved' });
  });

  it('lets only the requester withdraw, only the author remove evidence, and needs a comment to reject', async () => {
    const r = await create(payment('9000'));
    expect((await json(await act(r.id, 'withdraw', { version: 1 }), 403)).code).toBe('FORBIDDEN');

    const link = await json(await act(r.id, 'evidence', { version: 1, kind: 'link', label: 'Contrato', url: 'https://docs.example.mx/c' }), 201);
    const theirs = link.evidence.find((e: any) => e.url === 'https://docs.example.mx/c');
    expect(theirs.createdBy.displayName).toBe('Mariana Ortega Ruiz');
    const removeTheirs = await api(`${BASE}/${r.id}/evidence/${theirs.id}?version=${link.version}`, asistente, { method: 'DELETE', company: TSLP });
    expect((await json(removeTheirs, 403)).code).toBe('FORBIDDEN');
    const unknownDoc = await act(r.id, 'evidence', { version: link.version, kind: 'document', documentVersionId: 'x', label: 'Acta' }, asistente);
    expect((await json(unknownDoc, 404)).code).toBe('NOT_FOUND');
    // A version of another company's library (Acme's signed menu) is refused for a Tesela request.
    const acmeVersion = 'd0000000-0000-4000-8000-000000000102';
    const otherDoc = await act(r.id, 'evidence', { version: link.version, kind: 'document', documentVersionId: acmeVersion, label: 'Menú' }, asistente);
    expect((await json(otherDoc, 422)).code).toBe('DOCUMENT_OTHER_COMPANY');
    const removed = await api(`${BASE}/${r.id}/evidence/${theirs.id}?version=${link.version}`, direccion, { method: 'DELETE', company: TSLP });
    expect(await json(removed, 200)).toMatchObject({ version: link.version + 1, evidenceCount: 0 });

    const short = await json(await act(r.id, 'reject', { version: link.version + 1, comment: ' no ' }), 400);
    expect(short.issues).toContainEqual({ path: 'comment', message: 'Escribe un comentario de al menos 3 caracteres para rechazar.' });

    const withdrawn = await json(await act(r.id, 'withdraw', { version: link.version + 1, reason: 'Ya no hace falta.' }, asistente), 200);
    expect(withdrawn).toMatchObject({ status: 'withdrawn', withdrawnReason: 'Ya no hace falta.', can: { withdraw: false, addEvidence: false } });
    expect((await json(await act(r.id, 'withdraw', { version: withdrawn.version }, asistente), 409)).code).toBe('APPROVAL_NOT_PENDING');

    const other = await create(payment('9100'));
    expect(await json(await act(other.id, 'reject', { version: 1, comment: 'No hay presupuesto.' }), 200)).toMatchObject({ status: 'rejected', decisionComment: 'No hay presupuesto.' });
  });

  it('creates and edits policies by version, refuses inverted bounds and keeps requests on what they copied', async () => {
    const input = {
      name: 'Contratos grandes', description: null, subjectType: 'contract', minAmount: '100000', maxAmount: null, currency: 'MXN',
      minDiscountPct: null, requiresApproval: true, approverRoleId: null as string | null, allowSelfApproval: false, priority: 15, isActive: true,
    };
    const roles = await expectMatchesContract('get', `${POLICIES}/approver-roles`, await api(`${POLICIES}/approver-roles`, direccion));
    const general = roles.items.find((r: any) => r.key === 'director_general');
    const finance = roles.items.find((r: any) => r.name === 'Director de Finanzas');
    expect(general && finance).toBeTruthy();
    input.approverRoleId = general.id;

    const refusals: [Record<string, unknown>, string, string][] = [
      [{ minAmount: '1000', maxAmount: '1000' }, 'maxAmount', '«Monto desde» debe ser menor que «Monto menor a».'],
      [{ minAmount: '2000', maxAmount: '1000.50' }, 'maxAmount', '«Monto desde» debe ser menor que «Monto menor a».'],
      [{ priority: 0 }, 'priority', 'La prioridad va de 1 a 1000.'],
      [{ priority: 2.5 }, 'priority', 'La prioridad va de 1 a 1000.'],
      [{ approverRoleId: null }, 'approverRoleId', 'Elige el rol que decide.'],
      [{ subjectType: 'quote_version', requiresApproval: false }, 'requiresApproval', 'Una cotización siempre requiere aprobación.'],
    ];
    for (const [patch, path, message] of refusals) {
      const err = await json(await api(POLICIES, direccion, { body: { ...input, ...patch }, company: TSLP }), 400);
      expect(err.issues, JSON.stringify(patch)).toContainEqual({ path, message });
    }
    expect((await json(await api(POLICIES, asistente, { body: input, company: TSLP }), 403)).code).toBe('FORBIDDEN');

    const res = await api(POLICIES, direccion, { body: input, company: TSLP });
    expect(res.status, await res.clone().text()).toBe(201);
    const policy = await expectMatchesContract('post', POLICIES, res);
    expect(policy).toMatchObject({ version: 1, minAmount: '100000.00', currency: 'MXN', approverRole: { key: 'director_general' } });

    const request = await create({ subjectType: 'contract', title: 'Gira 2027', summary: 'Diez fechas.', amount: '150000', currency: 'MXN', idempotencyKey: randomUUID(), proposal: { counterparty: 'Marea', keyTerms: ['Diez fechas'] } });
    expect(request.policy.name).toBe('Contratos grandes');

    const edited = await json(await api(`${POLICIES}/${policy.id}`, direccion, { method: 'PATCH', body: { ...input, name: 'Contratos mayores', approverRoleId: finance.id, version: 1 }, company: TSLP }), 200);
    expect(edited).toMatchObject({ version: 2, name: 'Contratos mayores', approverRole: { name: 'Director de Finanzas' } });
    const conflict = await json(await api(`${POLICIES}/${policy.id}`, direccion, { method: 'PATCH', body: { ...input, version: 1 }, company: TSLP }), 409);
    expect(conflict).toMatchObject({ code: 'VERSION_CONFLICT', currentVersion: 2, current: { name: 'Contratos mayores' } });
    expect(await detail(request.id)).toMatchObject({ policy: { name: 'Contratos grandes' }, approverRole: { name: 'Director General' } });

    // A policy that says no approval is needed stops the request and is named.
    await json(await api(POLICIES, direccion, { body: { ...input, name: 'Pagos menores', subjectType: 'payment', minAmount: null, maxAmount: '100', requiresApproval: false, approverRoleId: null, priority: 5 }, company: TSLP }), 201);
    const notNeeded = await json(await api(BASE, asistente, { body: payment('50'), company: TSLP }), 422);
    expect(notNeeded).toMatchObject({ code: 'APPROVAL_NOT_REQUIRED', message: 'La política «Pagos menores» indica que esta solicitud no requiere aprobación.' });
  });

  it('evaluates which policy applies and lists policies read-only across companies', async () => {
    const evaluate = async (body: Record<string, unknown>) => {
      const res = await api(`${POLICIES}/evaluate`, asistente, { body, company: TSLP });
      expect(res.status, await res.clone().text()).toBe(200);
      return expectMatchesContract('post', `${POLICIES}/evaluate`, res);
    };
    const large = await evaluate({ subjectType: 'payment', amount: '60000', currency: 'MXN' });
    expect(large).toMatchObject({ requiresApproval: true, policy: { name: 'Pagos grandes' }, approverRole: { name: 'Director de Finanzas' } });
    expect(large.reason).toBe('Requiere aprobación de Director de Finanzas según la política «Pagos grandes».');
    const below = await evaluate({ subjectType: 'payment', amount: '40000', currency: 'MXN' });
    expect(below).toMatchObject({ policy: null, approverRole: { key: 'director_general' }, reason: 'Sin política aplicable: decide Director General (regla por omisión).' });
    expect((await evaluate({ subjectType: 'payment', amount: '60000', currency: 'USD' })).policy).toBeNull();
    const bad = await json(await api(`${POLICIES}/evaluate`, asistente, { body: { subjectType: 'payment', amount: '6,0000' }, company: TSLP }), 400);
    expect(bad.issues[0].path).toBe('amount');

    const list = async (query: string, company?: string) =>
      expectMatchesContract('get', POLICIES, await api(`${POLICIES}${query}`, direccion, { company }));
    const corporate = await list('');
    expect(corporate.items.map((p: any) => p.name)).toContain('Pagos grandes');
    expect(corporate.items.every((p: any) => p.isActive)).toBe(true);
    expect((await list('?includeInactive=true')).items.map((p: any) => p.name)).toContain('Contratos de patrocinio');
    expect((await list('', ACME)).items.every((p: any) => p.companyId === ACME)).toBe(true);
    const write = await api(POLICIES, direccion, { body: { name: 'x' } });
    expect((await json(write, 400)).code).toBe('COMPANY_REQUIRED');
  });

  it('pages the inbox oldest first for the decider and refuses filters outside its lists', async () => {
    const summary = await expectMatchesContract('get', `${BASE}/summary`, await api(`${BASE}/summary`, direccion, { company: TSLP }));
    const seen: any[] = [];
    let cursor: string | null = null;
    do {
      const p: any = await page(direccion, `view=to_decide&limit=2${cursor ? `&cursor=${cursor}` : ''}`, TSLP);
      seen.push(...p.items);
      cursor = p.nextCursor;
    } while (cursor);
    expect(seen.length).toBe(summary.toDecide);
    expect(seen.length).toBeGreaterThan(2);
    expect(new Set(seen.map((r) => r.id)).size).toBe(seen.length);
    expect(seen.every((r) => r.status === 'pending' && r.companyId === TSLP)).toBe(true);
    const times = seen.map((r) => r.requestedAt);
    expect([...times].sort()).toEqual(times);

    const mine = await page(asistente, 'view=mine&limit=100', TSLP);
    expect(mine.items.length).toBeGreaterThan(0);
    expect(mine.items.every((r: any) => r.requestedBy.id === ASISTENTE)).toBe(true);
    const approved = await page(direccion, 'status=approved&subjectType=payment&limit=100', TSLP);
    expect(approved.items.length).toBeGreaterThan(0);
    expect(approved.items.every((r: any) => r.status === 'approved' && r.subjectType === 'payment')).toBe(true);

    for (const query of ['sort=title', 'view=todo', 'status=open', 'subjectType=invoice', 'view=all&companyId=x']) {
      const err = await json(await api(`${BASE}?${query}`, direccion, { company: TSLP }), 400);
      expect(err.code, query).toBe('VALIDATION_ERROR');
    }
    expect((await json(await api(`${BASE}?view=to_decide`, asistente, { company: TSLP }), 403)).code).toBe('FORBIDDEN');
  });

  it('fills My Day with the requests to decide and the person\'s own of the last week', async () => {
    const day = async (auth: SessionAuth, company?: string) => {
      const res = await api('/api/v1/my-day', auth, { company });
      expect(res.status).toBe(200);
      return expectMatchesContract('get', '/api/v1/my-day', res);
    };
    const toDecide = (await (await api(`${BASE}/summary`, direccion)).json()).toDecide;
    const direction = await day(direccion);
    expect(direction.sections.approvalsInbox).toMatchObject({ status: 'ok', total: toDecide });
    expect(direction.counts.approvalsPending).toBe(toDecide);
    const first = direction.sections.approvalsInbox.items[0];
    expect(first.summary).toBe((await detail(first.id, direccion, first.companyId)).title);

    const assistant = await day(asistente, TSLP);
    expect(assistant.sections.approvalsInbox.status).toBe('not_permitted');
    const own = assistant.sections.myApprovalRequests;
    expect(own.status).toBe('ok');
    expect(own.items.length).toBeGreaterThan(0);
    const weekAgo = Date.now() - 7 * 86_400_000;
    for (const item of own.items) {
      expect(item.companyId).toBe(TSLP);
      if (item.status === 'approved' || item.status === 'rejected') expect(Date.parse(item.decidedAt)).toBeGreaterThanOrEqual(weekAgo);
    }
    expect(own.items.map((i: any) => i.status)).toContain('pending');
  });
});
