// Documents in real browsers against the real server: what is refused before and during an upload,
// two tabs adding a version at once, confidentiality across list, search and address, a share expiry
// typed on a machine in another zone, downloads with identical bytes, and the trash's retention.
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS, DEMO_IDS } from '../support/demo.ts';
import { startServer, type RunningServer } from '../support/server.ts';
import { signIn } from '../support/session.ts';

const { tslp: TSLP, acme: ACME } = DEMO_IDS;
const EQUIPO = 'b0000000-0000-4000-8000-000000000003';
const TESELA = '/c/tesela-producciones';
const ACME_PATH = '/c/acme-eventos';

let server: RunningServer;
let assistance: Browser;
let staff: Browser;
let a: Page;
let files: string;

beforeAll(async () => {
  server = await startServer();
  // The staff member of Acme reads its documents without directing it.
  server.database.sql(`INSERT INTO membership_permissions (user_id, company_id, permission) VALUES ('${EQUIPO}', '${ACME}', 'documents:read');`);
  assistance = await openBrowser();
  staff = await openBrowser();
  a = await assistance.context.newPage();
  await signIn(a, server.baseURL, DEMO_ACCOUNTS.asistente);
  files = mkdtempSync(join(tmpdir(), 'tesela-docs-'));
}, 120_000);

afterAll(async () => {
  await assistance?.close();
  await staff?.close();
  await server?.stop();
  if (files) rmSync(files, { recursive: true, force: true });
});

const pdf = (text: string) => Buffer.from(`%PDF-1.4\n% ${text}\n%%EOF\n`);

async function api(page: Page, method: string, path: string, company: string, data?: unknown) {
  const csrf = (await page.context().cookies()).find((c) => c.name === 'tsl_csrf')?.value ?? '';
  const response = await page.request.fetch(`${server.baseURL}${path}`, { method, headers: { 'X-Company-Id': company, 'X-CSRF-Token': csrf }, data });
  const text = await response.text();
  return { status: response.status(), body: text ? JSON.parse(text) : null };
}

async function openUpload(page: Page, path = `${TESELA}/documentos`) {
  await page.goto(`${server.baseURL}${path}`);
  await page.getByRole('button', { name: 'Subir documento' }).first().click();
  expect(new URL(page.url()).searchParams.get('subir')).toBe('1');
  const dialog = page.getByRole('dialog');
  await dialog.waitFor();
  return dialog;
}

async function uploadThroughDialog(page: Page, name: string, bytes: Buffer, options: { title?: string; level?: string } = {}) {
  const dialog = await openUpload(page, options.level ? `${ACME_PATH}/documentos` : `${TESELA}/documentos`);
  await dialog.getByLabel('Archivo').setInputFiles({ name, mimeType: 'application/pdf', buffer: bytes });
  if (options.title) await dialog.getByLabel('Título *').fill(options.title);
  if (options.level) await dialog.getByLabel(options.level).check();
  await dialog.getByRole('button', { name: 'Subir', exact: true }).click();
  await page.waitForURL(/\/documentos\/[0-9a-f-]{36}$/);
  return page.url().split('/').pop()!;
}

describe('uploads', () => {
  it('refuses a 60 MB file before any request, a renamed program with its reason, and bytes changed on the way', async () => {
    const calls: string[] = [];
    a.on('request', (r) => r.url().includes('/upload-intents') && calls.push(r.url()));
    const big = join(files, 'video-grande.mp4');
    writeFileSync(big, '');
    truncateSync(big, 60 * 1024 * 1024);
    let dialog = await openUpload(a);
    await dialog.getByLabel('Archivo').setInputFiles(big);
    await expect.poll(() => dialog.getByRole('alert').textContent()).toBe('El archivo supera el máximo de 50 MB.');
    expect(await dialog.getByRole('button', { name: 'Subir', exact: true }).isDisabled()).toBe(true);
    expect(calls).toEqual([]);

    const program = Buffer.concat([Buffer.from('MZ\x90\x00\x03'), Buffer.alloc(4000, 7)]);
    await dialog.getByLabel('Archivo').setInputFiles({ name: 'contrato.pdf', mimeType: 'application/pdf', buffer: program });
    await dialog.getByRole('button', { name: 'Subir', exact: true }).click();
    await dialog.getByText('No se pudo subir el archivo').waitFor();
    await dialog.getByText('Este tipo de archivo no está permitido. Usa PDF, imágenes, Office, OpenDocument, texto o CSV.').waitFor();
    await dialog.getByRole('button', { name: 'Elegir otro archivo' }).waitFor();
    await a.keyboard.press('Escape');

    // Something between the browser and the server changes one byte of the body.
    await a.route('**/api/v1/files/signed/**', async (route) => {
      const body = route.request().postDataBuffer()!;
      body[body.length - 3] ^= 1;
      await route.continue({ postData: body });
    });
    dialog = await openUpload(a);
    await dialog.getByLabel('Archivo').setInputFiles({ name: 'cotizacion.pdf', mimeType: 'application/pdf', buffer: pdf('cotización') });
    await dialog.getByRole('button', { name: 'Subir', exact: true }).click();
    await dialog.getByText('El archivo cambió o se dañó durante la subida. Elige el archivo de nuevo.').waitFor();
    await a.unroute('**/api/v1/files/signed/**');
  });

  it('lets a second tab register its new version as v3 without sending the file again', async () => {
    const id = await uploadThroughDialog(a, 'Contrato de sonido.pdf', pdf('v1'));
    const b = await assistance.context.newPage();
    await b.goto(`${server.baseURL}${TESELA}/documentos/${id}`);
    const puts: string[] = [];
    b.on('request', (r) => r.method() === 'PUT' && puts.push(r.url()));
    for (const [page, text] of [[a, 'v2 de A'], [b, 'v2 de B']] as const) {
      await page.getByRole('button', { name: 'Nueva versión' }).click();
      await page.getByRole('dialog').getByLabel('Archivo').setInputFiles({ name: `${text}.pdf`, mimeType: 'application/pdf', buffer: pdf(text) });
    }
    await a.getByRole('button', { name: 'Subir versión' }).click();
    await a.getByRole('dialog').waitFor({ state: 'detached' });
    await b.getByRole('button', { name: 'Subir versión' }).click();
    await b.getByText('Alguien subió otra versión mientras tanto').waitFor();
    await b.getByText('Tu archivo ya se recibió; puedes registrarlo como la versión más reciente.').waitFor();
    expect(puts).toHaveLength(1);
    await b.getByRole('button', { name: 'Subir de todos modos' }).click();
    await b.getByRole('dialog').waitFor({ state: 'detached' });
    expect(puts).toHaveLength(1);
    const doc = await api(a, 'GET', `/api/v1/documents/${id}`, TSLP);
    expect(doc.body.versions.map((v: any) => [v.versionNo, v.originalFilename])).toEqual([
      [3, 'v2 de B.pdf'],
      [2, 'v2 de A.pdf'],
      [1, 'Contrato de sonido.pdf'],
    ]);
    await b.close();
  });
});

describe('reading and sharing', () => {
  it('keeps a restricted document out of another person’s list, search and address until shared, expiring at the Mexico City instant', async () => {
    const id = await uploadThroughDialog(a, 'acuerdo-reservado.pdf', pdf('reservado'), { title: 'Acuerdo reservado', level: 'Restringido' });
    const s = await staff.context.newPage();
    await signIn(s, server.baseURL, DEMO_ACCOUNTS.equipo, `${ACME_PATH}/documentos`);
    await s.getByRole('heading', { name: 'Documentos' }).waitFor();
    await s.getByText('Logotipo Acme Bodas').waitFor();
    expect(await s.getByText('Acuerdo reservado').count()).toBe(0);
    await s.getByLabel('Buscar', { exact: true }).fill('reservado');
    await s.getByText('Ningún documento coincide con estos filtros').waitFor();
    await s.goto(`${server.baseURL}${ACME_PATH}/documentos/${id}`);
    await s.getByText('Este registro no existe o no tienes acceso.').waitFor();

    // The owner shares it until 18:30 Mexico City time on a given day.
    await a.getByRole('button', { name: 'Compartir' }).first().click();
    const dialog = a.getByRole('dialog', { name: 'Compartir documento' });
    await dialog.getByLabel('Persona').selectOption({ label: 'Sofía Ramírez Luna' });
    await dialog.getByLabel('Caduca (opcional)').fill('15/03/2030');
    await dialog.getByLabel('Hora').fill('18:30');
    await dialog.getByRole('button', { name: 'Compartir', exact: true }).click();
    await dialog.getByText(/Sofía Ramírez Luna · Leer · hasta/).waitFor();
    const shares = await api(a, 'GET', `/api/v1/documents/${id}/shares`, ACME);
    expect(shares.body.items[0].expiresAt).toBe('2030-03-16T00:30:00.000Z');

    await s.goto(`${server.baseURL}${ACME_PATH}/documentos?vista=compartidos`);
    await s.getByRole('link', { name: 'Acuerdo reservado' }).waitFor();
    await s.close();
  });

  it('types a share expiry on a machine in another zone as Mexico City time', async () => {
    const tokyo = await openBrowser({ timezoneId: 'Asia/Tokyo' });
    try {
      const s = await tokyo.context.newPage();
      await signIn(s, server.baseURL, DEMO_ACCOUNTS.asistente, `${TESELA}/documentos/d0000000-0000-4000-8000-000000000003`);
      await s.getByRole('button', { name: 'Compartir' }).first().click();
      const dialog = s.getByRole('dialog', { name: 'Compartir documento' });
      await dialog.getByLabel('Persona').selectOption({ label: 'Mariana Ortega Ruiz' });
      await dialog.getByLabel('Caduca (opcional)').fill('01/07/2030');
      await dialog.getByLabel('Hora').fill('09:00');
      await dialog.getByRole('button', { name: 'Compartir', exact: true }).click();
      await dialog.getByText(/Mariana Ortega Ruiz · Leer · hasta/).waitFor();
      const shares = await api(s, 'GET', '/api/v1/documents/d0000000-0000-4000-8000-000000000003/shares', TSLP);
      // 09:00 in Mexico City (UTC−6) is 15:00 UTC, not Tokyo's 00:00 UTC.
      expect(shares.body.items.find((x: any) => x.userName === 'Mariana Ortega Ruiz').expiresAt).toBe('2030-07-01T15:00:00.000Z');
    } finally {
      await tokyo.close();
    }
  });

  it('saves "Descargar v1" under the uploaded name with identical bytes', async () => {
    const bytes = pdf('comprobante original');
    const id = await uploadThroughDialog(a, 'Comprobante de pago «marzo».pdf', bytes);
    const [download] = await Promise.all([a.waitForEvent('download'), a.getByRole('button', { name: 'Descargar v1' }).click()]);
    expect(download.suggestedFilename()).toBe('Comprobante de pago «marzo».pdf');
    const saved = join(files, 'descargado.pdf');
    await download.saveAs(saved);
    expect(createHash('sha256').update(readFileSync(saved)).digest('hex')).toBe(createHash('sha256').update(bytes).digest('hex'));
    expect(id).toMatch(/[0-9a-f-]{36}/);
  });
});

describe('templates', () => {
  it('creates a document from a template with its title and a copy of its file', async () => {
    await a.goto(`${server.baseURL}${TESELA}/documentos`);
    await a.getByRole('button', { name: 'Usar plantilla' }).click();
    const dialog = a.getByRole('dialog', { name: 'Usar plantilla' });
    await dialog.getByLabel('Plantilla *').selectOption({ label: 'Plantilla Contrato de servicios — Tesela Producciones' });
    expect(await dialog.getByLabel('Título del documento nuevo *').inputValue()).toBe('Contrato de servicios');
    await dialog.getByLabel('Categoría').selectOption({ label: 'Contrato' });
    await dialog.getByRole('button', { name: 'Crear documento' }).click();
    await a.waitForURL(/\/documentos\/[0-9a-f-]{36}$/);
    await a.getByRole('heading', { name: 'Contrato de servicios' }).waitFor();
    const made = await api(a, 'GET', `/api/v1/documents/${a.url().split('/').pop()}`, TSLP);
    expect(made.body).toMatchObject({ category: 'contract', isTemplate: false, versions: [{ originalFilename: 'plantilla-contrato-servicios.docx' }] });
  });
});

describe('download links', () => {
  it('refuses a link reused after its five minutes', async () => {
    const doc = await api(a, 'GET', '/api/v1/documents/d0000000-0000-4000-8000-000000000003', TSLP);
    const link = await api(a, 'POST', `/api/v1/documents/${doc.body.id}/versions/${doc.body.versions[0].id}/download-link`, TSLP, { disposition: 'attachment' });
    const first = await a.request.get(`${server.baseURL}/api/v1/files/${link.body.token}`);
    expect(first.status()).toBe(200);
    // Five minutes later, as far as the link is concerned.
    server.database.sql(`UPDATE document_links SET expires_at = expires_at - 300001;`);
    const again = await a.request.get(`${server.baseURL}/api/v1/files/${link.body.token}`);
    expect(again.status()).toBe(410);
    expect((await again.json()).code).toBe('FILE_LINK_EXPIRED');
  });
});

describe('trash', () => {
  it('shows that the recovery period ended when restoring too late', async () => {
    const id = await uploadThroughDialog(a, 'borrador-viejo.pdf', pdf('viejo'));
    await a.getByRole('button', { name: 'Enviar a la papelera' }).click();
    await a.getByText('Este documento está en la papelera').waitFor();
    server.database.sql(`UPDATE documents SET purge_after = 1 WHERE id = '${id}';`);
    await a.reload();
    await a.getByRole('button', { name: 'Restaurar' }).click();
    await a.getByText('El periodo de recuperación terminó.').waitFor();
  });
});

describe('task attachments', () => {
  it('attaches a document of the task’s company from the picker as evidence', async () => {
    const task = '70000000-0000-4000-8000-000000000001';
    await a.goto(`${server.baseURL}${TESELA}/tareas?task=${task}`);
    const sheet = a.getByRole('dialog', { name: 'Confirmar escenario del festival de primavera' });
    await sheet.getByRole('button', { name: 'Adjuntar documento existente' }).click();
    const picker = a.getByRole('dialog', { name: 'Adjuntar documento' });
    await picker.getByLabel('Buscar').fill('plano');
    await picker.getByLabel(/Plano del escenario principal/).check();
    await picker.getByLabel('Cuenta como evidencia de la tarea').check();
    await picker.getByRole('button', { name: 'Vincular' }).click();
    await picker.waitFor({ state: 'detached' });
    await sheet.getByText('Plano del escenario principal (evidencia)').waitFor();
    const linked = await api(a, 'GET', `/api/v1/tasks/${task}/attachments`, TSLP);
    expect(linked.body.items).toMatchObject([{ documentId: 'd0000000-0000-4000-8000-000000000004', purpose: 'evidence' }]);
  });
});
