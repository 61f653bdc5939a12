// Puts a small real PDF into a company's library through the three-step upload, as the interface does.
import { createHash } from 'node:crypto';
import { expect } from 'vitest';
import type { SessionAuth } from './client.ts';

type Api = (path: string, auth: SessionAuth, options?: { method?: string; body?: unknown; company?: string }) => Promise<Response>;

export async function newDocument(api: Api, auth: SessionAuth, company: string, title: string, extra: Record<string, unknown> = {}) {
  const bytes = Buffer.from(`%PDF-1.4\n% ${title}\n%%EOF\n`);
  const sha256 = createHash('sha256').update(bytes).digest('hex');
  const body = { purpose: 'new_document', fileName: `${title}.pdf`, mimeType: 'application/pdf', sizeBytes: bytes.length, sha256 };
  const intent = await api('/api/v1/documents/upload-intents', auth, { body, company });
  expect(intent.status, await intent.clone().text()).toBe(201);
  const i = await intent.json();
  expect((await fetch(i.url, { method: 'PUT', headers: i.headers, body: new Uint8Array(bytes) })).status).toBe(204);
  const doc = await api('/api/v1/documents', auth, {
    company,
    body: { uploadId: i.uploadId, title, category: 'other', confidentiality: 'normal', ...extra },
  });
  expect(doc.status, await doc.clone().text()).toBe(201);
  return (await doc.json()) as { id: string; companyId: string; title: string; version: number };
}
