// Documents attached in the direct channel: each member sees them by their own rights, in answers and
// on the stream; items take only documents the writer reads, of the item's own company.
import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startServer, type RunningServer } from '../../e2e/support/server.ts';
import { apiOf, DEMO_ACCOUNTS, DEMO_IDS, login, type SessionAuth } from '../support/client.ts';
import { expectMatchesContract } from '../support/contract.ts';
import { newDocument } from '../support/documents.ts';
import { Stream } from '../support/sse.ts';

const { tslp: TSLP, acme: ACME, cazl: CAZL, direccion: DIRECCION } = DEMO_IDS;
const MAIN = '80000000-0000-4000-8000-000000000001';
const CHANNEL = `/api/v1/channels/${MAIN}`;

describe('direct channel files', () => {
  let server: RunningServer;
  let baseURL: string;
  let direccion: SessionAuth;
  let asistente: SessionAuth;
  const streams: Stream[] = [];
  // Open to both members, restricted to direction in a shared company, and of a company the assistant is not in.
  let open: { id: string };
  let reserved: { id: string };
  let elsewhere: { id: string };
  beforeAll(async () => {
    server = await startServer();
    baseURL = server.baseURL;
    direccion = await login(baseURL, DEMO_ACCOUNTS.direccion);
    asistente = await login(baseURL, DEMO_ACCOUNTS.asistente);
    open = await newDocument(api, direccion, TSLP, 'Contrato abierto');
    reserved = await newDocument(api, direccion, ACME, 'Acuerdo reservado', { confidentiality: 'restricted' });
    elsewhere = await newDocument(api, direccion, CAZL, 'Plano Costa Azul');
  });
  afterAll(async () => {
    for (const s of streams) s.close();
    await server.stop();
  });

  const api = apiOf(() => baseURL);
  const send = (auth: SessionAuth, documentIds: string[]) =>
    api(`${CHANNEL}/messages`, auth, { body: { clientMessageId: randomUUID(), body: 'Te mando los archivos', documentIds } });

  it('shows a message\'s files to each member by their own rights, in pages, answers and the stream', async () => {
    const theirs = await Stream.open(baseURL, asistente);
    streams.push(theirs);
    await theirs.waitFor(() => theirs.of('ready').length === 1);
    const res = await send(direccion, [open.id, reserved.id, elsewhere.id]);
    expect(res.status, await res.clone().text()).toBe(201);
    const sent = await expectMatchesContract('post', '/api/v1/channels/{id}/messages', res);
    expect(sent.attachments.map((a: any) => [a.documentId, a.accessible])).toEqual([
      [open.id, true],
      [reserved.id, true],
      [elsewhere.id, true],
    ]);
    expect(sent.attachments[0]).toMatchObject({ title: 'Contrato abierto', fileName: 'Contrato abierto.pdf', companyId: TSLP });

    // The assistant: the restricted one listed without its title, the other company's one only counted.
    const expected = {
      attachments: [
        { documentId: open.id, accessible: true, title: 'Contrato abierto' },
        { documentId: reserved.id, accessible: false, title: null, fileName: null },
      ],
      hiddenAttachmentCount: 1,
    };
    const page = await expectMatchesContract('get', '/api/v1/channels/{id}/messages', await api(`${CHANNEL}/messages?limit=5`, asistente));
    expect(page.items.find((m: any) => m.id === sent.id)).toMatchObject(expected);
    await theirs.waitFor(() => theirs.of('message.created').some((e) => e.data.message.id === sent.id));
    const event = theirs.of('message.created').find((e) => e.data.message.id === sent.id)!;
    expect(event.data.message).toMatchObject(expected);
    expect(JSON.stringify(event.data)).not.toContain('Plano Costa Azul');
    expect(JSON.stringify(event.data)).not.toContain('Acuerdo reservado');
  });

  it('refuses documents the writer cannot read or that are in the trash, attaching nothing', async () => {
    const trashed = await newDocument(api, direccion, TSLP, 'Borrador viejo');
    const del = await api(`/api/v1/documents/${trashed.id}/trash`, direccion, { company: TSLP, body: { version: trashed.version } });
    expect(del.status, await del.clone().text()).toBe(200);
    for (const ids of [[reserved.id], [elsewhere.id], [open.id, randomUUID()], [trashed.id]]) {
      const res = await send(asistente, ids);
      expect(res.status, JSON.stringify(ids)).toBe(422);
      expect((await res.json()).code).toBe('DOCUMENT_INVALID');
    }
    const page = await (await api(`${CHANNEL}/messages?limit=3`, asistente)).json();
    expect(page.items.every((m: any) => m.attachments.length === 0 || m.attachments[0].documentId !== trashed.id)).toBe(true);
  });

  it('attaches to an item only documents of its company, and takes them off again', async () => {
    const created = await api(`${CHANNEL}/items`, asistente, {
      company: TSLP,
      body: { clientRequestId: randomUUID(), title: 'Revisar contrato', companyId: TSLP, assigneeIds: [DIRECCION] },
    });
    expect(created.status).toBe(201);
    const item = await created.json();
    const attach = (auth: SessionAuth, documentIds: unknown) =>
      api(`${CHANNEL}/items/${item.id}/attachments`, auth, { body: { documentIds } });

    for (const [auth, ids, status, code] of [
      [asistente, [], 400, 'VALIDATION_ERROR'],
      [direccion, [elsewhere.id], 422, 'DOCUMENT_INVALID'],
      [asistente, [reserved.id], 422, 'DOCUMENT_INVALID'],
    ] as const) {
      const res = await attach(auth, ids);
      expect(res.status).toBe(status);
      expect((await res.json()).code).toBe(code);
    }
    const res = await attach(asistente, [open.id, open.id]);
    expect(res.status, await res.clone().text()).toBe(201);
    const withFile = await expectMatchesContract('post', '/api/v1/channels/{id}/items/{itemId}/attachments', res);
    expect(withFile).toMatchObject({ attachmentCount: 1, hiddenAttachmentCount: 0 });
    expect(withFile.attachments).toMatchObject([{ documentId: open.id, accessible: true, removable: true }]);
    expect(withFile.recentActivity[0].summary).toContain('adjuntó un archivo.');
    // Attaching it again keeps one.
    expect((await (await attach(direccion, [open.id])).json()).attachmentCount).toBe(1);

    const attachmentId = withFile.attachments[0].id;
    expect((await api(`/api/v1/attachments/${attachmentId}`, asistente, { method: 'DELETE', company: TSLP })).status).toBe(404);
    const removed = await api(`${CHANNEL}/attachments/${attachmentId}`, direccion, { method: 'DELETE' });
    expect(removed.status, await removed.clone().text()).toBe(200);
    const after = await expectMatchesContract('delete', '/api/v1/channels/{id}/attachments/{attachmentId}', removed);
    expect(after).toMatchObject({ attachments: [], attachmentCount: 0 });
    expect((await api(`${CHANNEL}/attachments/${attachmentId}`, direccion, { method: 'DELETE' })).status).toBe(404);
    // The document stays in its library.
    expect((await api(`/api/v1/documents/${open.id}`, direccion, { company: TSLP })).status).toBe(200);
  });
});
