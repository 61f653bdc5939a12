// Documents against the real server: the three-step upload with its checks on the way in, registration and
// versions, the confidentiality rule in every read, shares, the trash, download links and how files are served.
import { createHash } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { freshDatabase, startServer, type RunningServer, type TestDatabase } from '../../e2e/support/server.ts';
import { apiOf, DEMO_ACCOUNTS, DEMO_IDS, login, type SessionAuth } from '../support/client.ts';
import { expectMatchesContract } from '../support/contract.ts';

const { tslp: TSLP, acme: ACME, asistente: ASISTENTE } = DEMO_IDS;
const EQUIPO = 'b0000000-0000-4000-8000-000000000003';
const BASE = '/api/v1/documents';
const sha = (bytes: Buffer) => createHash('sha256').update(bytes).digest('hex');
const pdf = (text: string) => Buffer.from(`%PDF-1.4\n% ${text}\n%%EOF\n`);

describe('documents', () => {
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
    // The staff member of Acme reads its documents, without directing it.
    database.sql(
      `INSERT INTO membership_permissions (user_id, company_id, permission) VALUES ('${EQUIPO}', '${ACME}', 'documents:read');`,
    );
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
    return res.status === 204 ? null : res.json();
  }
  async function intent(bytes: Buffer, fileName: string, company = TSLP, auth = asistente, extra: Record<string, unknown> = {}) {
    const body = { purpose: 'new_document', fileName, mimeType: 'application/pdf', sizeBytes: bytes.length, sha256: sha(bytes), ...extra };
    const res = await api(`${BASE}/upload-intents`, auth, { body, company });
    expect(res.status, await res.clone().text()).toBe(201);
    return expectMatchesContract('post', `${BASE}/upload-intents`, res);
  }
  // The signed address is used the way a browser would: no cookie, no authorisation.
  const putSigned = (i: any, bytes: Buffer, headers: Record<string, string> = i.headers) =>
    fetch(i.url, { method: 'PUT', headers, body: new Uint8Array(bytes) });
  async function upload(bytes: Buffer, fileName: string, company = TSLP, auth = asistente, extra: Record<string, unknown> = {}) {
    const i = await intent(bytes, fileName, company, auth, extra);
    expect((await putSigned(i, bytes)).status).toBe(204);
    return i.uploadId as string;
  }
  async function register(uploadId: string, body: Record<string, unknown>, auth = asistente, company = TSLP) {
    const res = await api(BASE, auth, { company, body: { uploadId, category: 'other', confidentiality: 'normal', ...body } });
    expect([200, 201], await res.clone().text()).toContain(res.status);
    return expectMatchesContract('post', BASE, res);
  }
  async function newDocument(title: string, extra: Record<string, unknown> = {}, auth = asistente, company = TSLP) {
    const bytes = pdf(title);
    return register(await upload(bytes, `${title}.pdf`, company, auth), { title, ...extra }, auth, company);
  }
  const list = async (query: string, auth = asistente, company?: string) =>
    expectMatchesContract('get', BASE, await api(`${BASE}?${query}`, auth, { company }));
  async function fetchFile(documentId: string, versionId: string, auth = asistente, company = TSLP, disposition = 'attachment') {
    const link = await json(
      await api(`${BASE}/${documentId}/versions/${versionId}/download-link`, auth, { company, body: { disposition } }),
      200,
    );
    return { link, res: await api(`/api/v1/files/${link.token}`, auth) };
  }

  it('uploads through the signed address, registers once, and serves the same bytes under the uploaded name', async () => {
    const bytes = pdf('contrato firmado');
    const i = await intent(bytes, 'Contrato "final"\r\nX: y.pdf');
    expect(i).toMatchObject({ driver: 's3', headers: { 'Content-Type': 'application/octet-stream' } });
    expect(i.url).toContain(`/api/v1/files/signed/${i.uploadId}?`);
    expect((await putSigned(i, bytes)).status).toBe(204);

    const doc = await register(i.uploadId, { title: 'Contrato final', category: 'contract', keywords: 'audio, renta' });
    expect(doc).toMatchObject({ title: 'Contrato final', version: 2, canEdit: true, canManageShares: true, currentVersion: { versionNo: 1 } });
    expect(doc.versions).toMatchObject([{ versionNo: 1, isCurrent: true, mimeType: 'application/pdf', sizeBytes: bytes.length }]);
    // The same registration again answers the same document instead of a second one.
    const again = await register(i.uploadId, { title: 'Otro título' });
    expect(again.id).toBe(doc.id);

    const { res } = await fetchFile(doc.id, doc.versions[0].id);
    expect(res.status).toBe(200);
    expect(Buffer.from(await res.arrayBuffer()).equals(bytes)).toBe(true);
    expect(res.headers.get('x-content-type-options')).toBe('nosniff');
    expect(res.headers.get('content-type')).toBe('application/pdf');
    const disposition = res.headers.get('content-disposition')!;
    expect(disposition).not.toMatch(/[\r\n]/);
    expect(disposition).toBe(`attachment; filename="Contrato finalX: y.pdf"; filename*=UTF-8''Contrato%20finalX%3A%20y.pdf`);

    const found = await list('q=%20renta%20', asistente, TSLP);
    expect(found.items.map((d: any) => d.id)).toContain(doc.id);
  });

  it('refuses an upload for its company, size, type, bytes, signature, expiry or a second copy', async () => {
    const refused = async (res: Response, status: number, code: string) => expect((await json(res, status)).code).toBe(code);
    const bytes = pdf('x');
    const ask = (body: Record<string, unknown>, company?: string) =>
      api(`${BASE}/upload-intents`, asistente, {
        company,
        body: { purpose: 'new_document', fileName: 'a.pdf', sizeBytes: bytes.length, sha256: sha(bytes), ...body },
      });
    await refused(await ask({}), 400, 'COMPANY_REQUIRED');
    await refused(await ask({ sizeBytes: 60 * 1024 * 1024 }, TSLP), 413, 'FILE_TOO_LARGE');
    await refused(await ask({ fileName: 'programa.exe' }, TSLP), 422, 'FILE_TYPE_NOT_ALLOWED');
    await refused(await ask({}, DEMO_IDS.cazl), 403, 'COMPANY_FORBIDDEN');

    const exe = Buffer.concat([Buffer.from('MZ\x90\x00'), Buffer.alloc(200, 1)]);
    await refused(await putSigned(await intent(exe, 'contrato.pdf'), exe), 422, 'FILE_TYPE_NOT_ALLOWED');

    const altered = Buffer.from(bytes);
    altered[altered.length - 2] ^= 1;
    const i = await intent(bytes, 'cambiado.pdf');
    await refused(await putSigned(i, altered), 422, 'UPLOAD_MISMATCH');
    await refused(await putSigned(i, bytes.subarray(0, 10)), 422, 'UPLOAD_MISMATCH');
    // More than the signed size is cut off while it arrives.
    expect((await putSigned(i, Buffer.concat([bytes, Buffer.from('extra')]))).status).toBe(413);
    await refused(await fetch(i.url.replace(/signature=[0-9a-f]+/, `signature=${'0'.repeat(64)}`), { method: 'PUT', headers: i.headers, body: new Uint8Array(bytes) }), 403, 'UPLOAD_SIGNATURE_INVALID');
    await refused(await fetch(i.url.replace(/size=\d+/, 'size=5'), { method: 'PUT', headers: i.headers, body: new Uint8Array(bytes.subarray(0, 5)) }), 403, 'UPLOAD_SIGNATURE_INVALID');
    await refused(await putSigned(i, bytes, { 'Content-Type': 'text/plain' }), 403, 'UPLOAD_SIGNATURE_INVALID');
    expect((await putSigned(i, bytes)).status).toBe(204);
    await refused(await putSigned(i, bytes), 409, 'UPLOAD_ALREADY_RECEIVED');
    await refused(await api(`/api/v1/files/uploads/${i.uploadId}`, asistente, { method: 'PUT', body: bytes.toString('latin1') }), 409, 'UPLOAD_ALREADY_RECEIVED');

    // The direct route takes the caller's own uploads only (these bytes are plain ASCII, sent as they are).
    const direct = await intent(bytes, 'directo.pdf');
    const put = (auth: SessionAuth) =>
      api(`/api/v1/files/uploads/${direct.uploadId}`, auth, { method: 'PUT', body: bytes.toString('latin1') });
    expect((await put(direccion)).status).toBe(404);
    expect((await put(asistente)).status).toBe(204);

    const late = await intent(bytes, 'tarde.pdf');
    database.sql(`UPDATE document_uploads SET expires_at = 0 WHERE id = '${late.uploadId}';`);
    await refused(await api(`/api/v1/files/uploads/${late.uploadId}`, asistente, { method: 'PUT', body: 'x' }), 410, 'UPLOAD_EXPIRED');
    const pending = await intent(bytes, 'pendiente.pdf');
    await refused(await api(BASE, asistente, { company: TSLP, body: { uploadId: pending.uploadId, title: 'P', category: 'other', confidentiality: 'normal' } }), 409, 'UPLOAD_INCOMPLETE');
  });

  it('keeps a received version valid through a conflict and registers it as the newest without sending it again', async () => {
    const doc = await newDocument('Cotización con dos versiones');
    const first = pdf('v2 de la primera pestaña');
    const second = pdf('v2 de la segunda pestaña');
    const extra = { purpose: 'new_version', documentId: doc.id };
    const a = await upload(first, 'primera.pdf', TSLP, asistente, extra);
    const b = await upload(second, 'segunda.pdf', TSLP, asistente, extra);
    const addVersion = (uploadId: string, version: number) =>
      api(`${BASE}/${doc.id}/versions`, asistente, { company: TSLP, body: { uploadId, version, changeNote: ' Firmada ' } });
    await json(await addVersion(a, doc.version), 204);
    const conflict = await json(await addVersion(b, doc.version), 409);
    expect(conflict.code).toBe('VERSION_CONFLICT');
    await json(await addVersion(b, conflict.currentVersion), 204);
    await json(await addVersion(b, conflict.currentVersion), 204);
    const now = await expectMatchesContract('get', `${BASE}/{id}`, await api(`${BASE}/${doc.id}`, asistente, { company: TSLP }));
    expect(now.versions.map((v: any) => [v.versionNo, v.originalFilename, v.isCurrent, v.changeNote])).toEqual([
      [3, 'segunda.pdf', true, 'Firmada'],
      [2, 'primera.pdf', false, 'Firmada'],
      [1, 'Cotización con dos versiones.pdf', false, null],
    ]);
    // A new-document upload cannot become a version, nor a version upload of another document.
    const other = await upload(pdf('otro'), 'otro.pdf');
    expect((await json(await addVersion(other, now.version), 422)).code).toBe('UPLOAD_PURPOSE_MISMATCH');
  });

  it('applies one confidentiality rule to list, search, detail and links, and opens a document to the people it is shared with', async () => {
    const restricted = await newDocument('Acuerdo reservado Acme', { confidentiality: 'restricted' }, asistente, ACME);
    const visibleTo = async (auth: SessionAuth) => {
      const all = await list('limit=100', auth, ACME);
      const searched = await list('q=reservado', auth, ACME);
      const detail = await api(`${BASE}/${restricted.id}`, auth, { company: ACME });
      return [all.items.some((d: any) => d.id === restricted.id), searched.items.length > 0, detail.status];
    };
    expect(await visibleTo(equipo)).toEqual([false, false, 404]);
    expect(await visibleTo(direccion)).toEqual([true, true, 200]);
    expect((await list('view=shared_with_me', equipo, ACME)).items).toEqual([]);

    const share = (userId: string, body: Record<string, unknown>, auth = asistente) =>
      api(`${BASE}/${restricted.id}/shares/${userId}`, auth, { method: 'PUT', company: ACME, body });
    const candidates = await json(await api(`${BASE}/${restricted.id}/share-candidates`, asistente, { company: ACME }), 200);
    expect(candidates.items.map((c: any) => c.id)).toContain(EQUIPO);
    expect((await json(await share('b0000000-0000-4000-8000-000000000004', { access: 'read' }), 422)).code).toBe('SHARE_TARGET_NO_ACCESS');
    expect((await json(await share(EQUIPO, { access: 'read', expiresAt: '2020-01-01T00:00:00Z' }), 400)).issues[0].path).toBe('expiresAt');
    await json(await share(EQUIPO, { access: 'read', expiresAt: '2099-01-01T06:00:00.000Z' }), 204);
    expect(await visibleTo(equipo)).toEqual([true, true, 200]);
    const shared = await list('view=shared_with_me', equipo, ACME);
    expect(shared.items).toMatchObject([{ id: restricted.id, sharedWithMe: true }]);
    const seen = await json(await api(`${BASE}/${restricted.id}`, equipo, { company: ACME }), 200);
    expect(seen).toMatchObject({ canEdit: false, canManageShares: false });
    expect((await fetchFile(restricted.id, seen.versions[0].id, equipo, ACME)).res.status).toBe(200);
    const shares = await expectMatchesContract('get', `${BASE}/{id}/shares`, await api(`${BASE}/${restricted.id}/shares`, asistente, { company: ACME }));
    expect(shares.items).toMatchObject([{ userId: EQUIPO, access: 'read', expiresAt: '2099-01-01T06:00:00.000Z', active: true }]);

    // An expired share closes the document again.
    database.sql(`UPDATE document_shares SET expires_at = 1 WHERE user_id = '${EQUIPO}';`);
    expect(await visibleTo(equipo)).toEqual([false, false, 404]);

    // The director's private payroll is seen by its owner and the one person it is shared with, not by others.
    const payroll = 'd0000000-0000-4000-8000-000000000006';
    expect((await api(`${BASE}/${payroll}`, asistente, { company: TSLP })).status).toBe(200);
    database.sql(`UPDATE document_shares SET revoked_at = 1 WHERE document_id = '${payroll}';`);
    expect((await api(`${BASE}/${payroll}`, asistente, { company: TSLP })).status).toBe(404);
    expect((await api(`${BASE}/${payroll}`, direccion, { company: TSLP })).status).toBe(200);
    // Only the direction marks a document private.
    const tried = await api(BASE, asistente, {
      company: TSLP,
      body: { uploadId: await upload(pdf('p'), 'p.pdf'), title: 'P', category: 'other', confidentiality: 'director_private' },
    });
    expect((await json(tried, 400)).issues).toContainEqual({ path: 'confidentiality', message: 'Solo la Dirección puede marcar un documento como privado.' });
  });

  it('moves documents through the trash: restore within retention, refusal after it, deletion only by the direction', async () => {
    const doc = await newDocument('Borrador para la papelera');
    const act = (action: string, version: number, auth = asistente) =>
      api(`${BASE}/${doc.id}/${action}`, auth, { company: TSLP, body: { version } });
    const trashed = await json(await act('trash', doc.version), 200);
    expect(trashed.deletedAt).not.toBeNull();
    const trash = await list('view=trash', asistente, TSLP);
    expect(trash.trashRetentionDays).toBe(30);
    const row = trash.items.find((d: any) => d.id === doc.id);
    expect(Date.parse(row.purgeAfter) - Date.parse(trashed.deletedAt)).toBe(30 * 24 * 3600 * 1000);
    expect((await list('limit=100', asistente, TSLP)).items.some((d: any) => d.id === doc.id)).toBe(false);
    // In the trash nothing new is granted, and links are not given.
    expect((await json(await api(`${BASE}/${doc.id}/shares/${EQUIPO}`, asistente, { method: 'PUT', company: TSLP, body: { access: 'read' } }), 409)).code).toBe('DOCUMENT_IN_TRASH');
    const link = await api(`${BASE}/${doc.id}/versions/${doc.versions[0].id}/download-link`, asistente, { company: TSLP, body: {} });
    expect((await json(link, 409)).code).toBe('DOCUMENT_IN_TRASH');

    const restored = await json(await act('restore', trashed.version), 200);
    expect(restored.deletedAt).toBeNull();
    const again = await json(await act('trash', restored.version), 200);
    database.sql(`UPDATE documents SET purge_after = 1 WHERE id = '${doc.id}';`);
    const late = await json(await act('restore', again.version), 409);
    expect(late).toMatchObject({ code: 'RETENTION_EXPIRED', message: 'El periodo de recuperación terminó.' });

    const remove = (auth: SessionAuth, query = '') => api(`${BASE}/${doc.id}${query}`, auth, { method: 'DELETE', company: TSLP });
    expect((await json(await remove(asistente), 403)).code).toBe('FORBIDDEN');
    expect((await json(await remove(direccion, `?version=${again.version - 1}`), 409)).code).toBe('VERSION_CONFLICT');
    await json(await remove(direccion, `?version=${again.version}`), 204);
    expect((await api(`${BASE}/${doc.id}`, direccion, { company: TSLP })).status).toBe(404);
  });

  it('binds a download link to its session and five minutes, and serves only viewable types inline', async () => {
    const doc = await newDocument('Ficha técnica');
    const { link, res } = await fetchFile(doc.id, doc.versions[0].id, asistente, TSLP, 'inline');
    expect(link.disposition).toBe('inline');
    expect(res.headers.get('content-disposition')).toMatch(/^inline; /);
    const otherSession = await login(baseURL, DEMO_ACCOUNTS.asistente);
    expect((await api(`/api/v1/files/${link.token}`, otherSession)).status).toBe(404);
    const stale = await fetchFile(doc.id, doc.versions[0].id);
    await stale.res.arrayBuffer();
    database.sql(`UPDATE document_links SET expires_at = 1;`);
    expect((await json(await api(`/api/v1/files/${stale.link.token}`, asistente), 410)).code).toBe('FILE_LINK_EXPIRED');

    const csv = Buffer.from('a,b\n1,2\n');
    const sheet = await register(await upload(csv, 'datos.csv'), { title: 'Datos' });
    const asCsv = await fetchFile(sheet.id, sheet.versions[0].id, asistente, TSLP, 'inline');
    expect(asCsv.link.disposition).toBe('attachment');
    expect(asCsv.res.headers.get('content-type')).toBe('text/csv; charset=utf-8');
    expect(asCsv.res.headers.get('content-disposition')).toMatch(/^attachment; /);
  });

  it('validates filters, sort and cursor, searches from two characters and pages without repeats', async () => {
    for (const bad of ['view=todo', 'sort=nombre', 'category=template2', 'projectId=abc', 'cursor=zzz'])
      expect((await api(`${BASE}?${bad}`, asistente, { company: TSLP })).status).toBe(400);
    const one = await list('q=c', asistente, TSLP);
    const all = await list('limit=100', asistente, TSLP);
    expect(one.items.length).toBe(all.items.length);
    for (const sort of ['updated_desc', 'title_asc', 'relevance']) {
      const seen: string[] = [];
      let cursor: string | null = null;
      do {
        const page: any = await list(`limit=2&sort=${sort}&q=co${cursor ? `&cursor=${cursor}` : ''}`, asistente, TSLP);
        seen.push(...page.items.map((d: any) => d.id));
        cursor = page.nextCursor;
      } while (cursor);
      const whole = await list(`limit=100&sort=${sort}&q=co`, asistente, TSLP);
      expect(seen).toEqual(whole.items.map((d: any) => d.id));
    }
    const templates = await list('view=templates', asistente, TSLP);
    expect(templates.items).toMatchObject([{ title: 'Plantilla Contrato de servicios', category: 'template', brandName: 'Tesela Producciones' }]);
    const brands = await expectMatchesContract('get', '/api/v1/brands', await api('/api/v1/brands', asistente, { company: TSLP }));
    expect(brands.items.map((b: any) => b.name)).toEqual(['Tesela Live', 'Tesela Producciones']);
  });

  it('copies a template into a new document of its company and links documents to tasks of the same company', async () => {
    const template = 'd0000000-0000-4000-8000-000000000010';
    const made = await api(`${BASE}/${template}/instantiate`, asistente, {
      company: TSLP,
      key: crypto.randomUUID(),
      body: { title: 'Contrato de servicios — Festival', category: 'contract' },
    });
    expect(made.status, await made.clone().text()).toBe(201);
    const doc = await expectMatchesContract('post', `${BASE}/{id}/instantiate`, made);
    expect(doc).toMatchObject({ title: 'Contrato de servicios — Festival', category: 'contract', ownerUserId: ASISTENTE });
    const copy = await fetchFile(doc.id, doc.versions[0].id);
    const original = await fetchFile(template, (await json(await api(`${BASE}/${template}`, asistente, { company: TSLP }), 200)).versions[0].id);
    expect(Buffer.from(await copy.res.arrayBuffer()).equals(Buffer.from(await original.res.arrayBuffer()))).toBe(true);

    const task = '70000000-0000-4000-8000-000000000001';
    const link = (documentId: string) =>
      api(`/api/v1/tasks/${task}/attachments`, asistente, { company: TSLP, body: { documentId, purpose: 'attachment' } });
    const linked = await expectMatchesContract('post', '/api/v1/tasks/{id}/attachments', await link(doc.id));
    expect(linked.items).toMatchObject([{ documentId: doc.id, title: 'Contrato de servicios — Festival', purpose: 'attachment' }]);
    expect((await json(await link('d0000000-0000-4000-8000-000000000001'), 422)).code).toBe('DOCUMENT_NOT_LINKABLE');
  });

  it('files a document only under a live project of its own company', async () => {
    const projects = await json(await api('/api/v1/projects?limit=5', asistente, { company: TSLP }), 200);
    const own = projects.items[0].id as string;
    const acmeProject = '00000000-0000-4000-8000-000000007009';
    for (const projectId of [acmeProject, crypto.randomUUID()]) {
      const res = await api(BASE, asistente, {
        company: TSLP,
        body: { uploadId: await upload(pdf(projectId), 'p.pdf'), title: 'P', category: 'other', confidentiality: 'normal', projectId },
      });
      expect((await json(res, 422)).code, projectId).toBe('PROJECT_INVALID');
    }
    const filed = await newDocument('Rider técnico', { projectId: own });
    expect(filed.projectId).toBe(own);
    const moved = await api(`${BASE}/${filed.id}`, asistente, { method: 'PATCH', company: TSLP, body: { version: filed.version, projectId: acmeProject } });
    expect((await json(moved, 422)).code).toBe('PROJECT_INVALID');
  });

  // Last: it restarts the server, whose start empties the trash of what outlived its retention.
  it('deletes for good, when the server starts, the documents whose time in the trash ended', async () => {
    const draft = 'd0000000-0000-4000-8000-000000000009';
    const expired = await newDocument('Vencido en la papelera');
    await json(await api(`${BASE}/${expired.id}/trash`, asistente, { company: TSLP, body: { version: expired.version } }), 200);
    database.sql(`UPDATE documents SET purge_after = 1 WHERE id = '${expired.id}';`);
    await server.stop();
    server = await startServer([], 0, {}, database);
    baseURL = server.baseURL;
    asistente = await login(baseURL, DEMO_ACCOUNTS.asistente);
    expect((await api(`${BASE}/${expired.id}`, asistente, { company: TSLP })).status).toBe(404);
    expect((await api(`${BASE}/${draft}`, asistente, { company: TSLP })).status).toBe(200);
  });
});
