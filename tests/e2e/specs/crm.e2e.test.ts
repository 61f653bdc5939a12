import type { Page, Request } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS, DEMO_IDS } from '../support/demo.ts';
import { startServer, type RunningServer } from '../support/server.ts';
import { signIn } from '../support/session.ts';

const { tslp: TSLP, acme: ACME } = DEMO_IDS;
const TESELA = '/c/tesela-producciones';
const CRM = '/api/v1/crm';
/** Seeded people: 28 is a client of Tesela and Acme; 70 only of Costa Azul; 90 shares the phone of 63. */
const person = (n: number) => `40000000-0000-4000-8000-${String(10000 + n).padStart(12, '0')}`;
const ONLY_CAZL_EMAIL = 'veronica.rodriguez@hotmail.com';

let server: RunningServer;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  server = await startServer();
  // A machine in another zone: the history still follows Mexico City.
  browser = await openBrowser({ timezoneId: 'Asia/Tokyo' });
  // What the page sends, read before it leaves: the bodies of fetched Requests are not in the protocol.
  await browser.context.addInitScript(() => {
    const sent: { url: string; body: string }[] = [];
    (window as unknown as { __sent: typeof sent }).__sent = sent;
    const original = window.fetch.bind(window);
    window.fetch = async (input: RequestInfo | URL, init?: RequestInit) => {
      if (input instanceof Request && input.method !== 'GET') sent.push({ url: input.url, body: await input.clone().text() });
      return original(input, init);
    };
  });
  page = await browser.context.newPage();
  await signIn(page, server.baseURL, DEMO_ACCOUNTS.direccion);
});
afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

async function api(method: string, path: string, company: string, data?: unknown) {
  const csrf = (await browser.context.cookies()).find((c) => c.name === 'tsl_csrf')?.value ?? '';
  const response = await page.request.fetch(`${server.baseURL}${path}`, { method, headers: { 'X-Company-Id': company, 'X-CSRF-Token': csrf }, data });
  return { status: response.status(), body: response.status() === 204 ? null : await response.json() };
}

/** The relation of a seeded identity in one company. */
async function relationOf(identityId: string, company: string, q: string, deleted = false): Promise<{ id: string; version: number }> {
  const page1 = await api('GET', `${CRM}/company-contacts?q=${encodeURIComponent(q)}&limit=100&deleted=${deleted}`, company);
  for (const row of page1.body.items) {
    const full = await api('GET', `${CRM}/company-contacts/${row.id}`, company);
    if ((full.body.contact?.id ?? full.body.organization?.id) === identityId) return full.body;
  }
  throw new Error(`sin relación de ${identityId} en ${company}`);
}

const checks = (requests: Request[]) => requests.filter((r) => r.url().endsWith(`${CRM}/duplicates/check`));

/** The bodies the page sent to a path, oldest first. */
async function sentTo(path: string): Promise<Record<string, unknown>[]> {
  const sent = await page.evaluate(() => (window as unknown as { __sent: { url: string; body: string }[] }).__sent);
  return sent.filter((s) => new URL(s.url).pathname === path).map((s) => JSON.parse(s.body));
}
const lastSentTo = async (path: string) => (await sentTo(path)).at(-1);

async function openNewClient() {
  await page.goto(`${server.baseURL}${TESELA}/clientes`);
  await page.getByRole('button', { name: 'Nuevo cliente' }).click();
  return page.getByRole('dialog', { name: 'Nuevo cliente' });
}

describe('clients', () => {
  it('lists clients with filters in the address, pages of fifty and the company column in the corporate view', async () => {
    await page.goto(`${server.baseURL}/c/corporativo/clientes`);
    const table = page.getByRole('table', { name: 'Clientes' });
    await table.waitFor();
    expect(await table.getByRole('columnheader', { name: 'Empresa' }).count()).toBe(1);
    expect(await table.getAttribute('aria-rowcount')).toBe('51');
    await page.getByRole('button', { name: 'Cargar más' }).click();
    await expect.poll(() => table.getAttribute('aria-rowcount')).toBe('101');
    // Each client opens in its own company.
    const link = table.getByRole('link').first();
    expect(await link.getAttribute('href')).toMatch(/^\/c\/(tesela-producciones|acme-eventos|costa-azul-viajes)\/clientes\//);

    await page.goto(`${server.baseURL}${TESELA}/clientes`);
    await table.waitFor();
    expect(await table.getByRole('columnheader', { name: 'Empresa' }).count()).toBe(0);
    const entries = await page.evaluate(() => history.length);
    await page.getByRole('searchbox', { name: 'Buscar' }).fill('Daniela');
    await page.waitForURL((url) => url.searchParams.get('q') === 'Daniela');
    await table.getByRole('link', { name: 'Daniela Martínez Ruiz' }).waitFor();
    expect(await page.evaluate(() => history.length)).toBe(entries);
    await page.getByRole('searchbox', { name: 'Buscar' }).fill('zzzqqq');
    await page.getByText('Ningún cliente coincide con «zzzqqq»').waitFor();
    await page.getByRole('button', { name: 'Limpiar filtros' }).click();
    await page.waitForURL((url) => url.search === '');
    expect(await page.getByRole('searchbox', { name: 'Buscar' }).inputValue()).toBe('');
    await page.getByRole('checkbox', { name: 'Papelera' }).check();
    await page.waitForURL((url) => url.searchParams.get('papelera') === '1');
    await expect.poll(async () => (await table.getByText('En papelera', { exact: true }).count()) > 0).toBe(true);
    expect(await table.locator('tbody tr').count()).toBe(await table.getByText('En papelera', { exact: true }).count());
  });

  it('asks for duplicates only when the data carries a signal', async () => {
    const sent: Request[] = [];
    const onRequest = (r: Request) => void sent.push(r);
    page.on('request', onRequest);
    try {
      const dialog = await openNewClient();
      const settle = () => page.waitForTimeout(900);
      await dialog.getByLabel('Nombre', { exact: true }).fill('Ana');
      await dialog.getByLabel('Teléfono').fill('55 1234 567');
      await settle();
      expect(checks(sent)).toHaveLength(0);
      await dialog.getByLabel('Teléfono').fill('(55) 1234-5678');
      await expect.poll(() => checks(sent).length).toBe(1);
      expect((await sentTo(`${CRM}/duplicates/check`))[0]).toMatchObject({ subjectType: 'contact', phone: '(55) 1234-5678', firstName: 'Ana' });

      await dialog.getByRole('radio', { name: 'Organización' }).click();
      await dialog.getByLabel('RFC').fill('GHP980312AB');
      await settle();
      expect(checks(sent)).toHaveLength(1);
      await dialog.getByLabel('Razón social').fill('ABC');
      await expect.poll(() => checks(sent).length).toBe(2);
      expect((await sentTo(`${CRM}/duplicates/check`))[1]).toMatchObject({ subjectType: 'organization', legalName: 'ABC', rfc: 'GHP980312AB' });
      // What was typed in each form stays when switching back.
      await dialog.getByRole('radio', { name: 'Persona' }).click();
      expect(await dialog.getByLabel('Nombre', { exact: true }).inputValue()).toBe('Ana');
    } finally {
      page.off('request', onRequest);
    }
  });

  it('refuses to register again an e-mail of another company’s client, even after the box was ticked', async () => {
    const dialog = await openNewClient();
    // The same name as a client of Tesela: a weak match, the box may be ticked.
    await dialog.getByLabel('Nombre', { exact: true }).fill('Daniela');
    await dialog.getByLabel('Apellidos').fill('Martínez Ruiz');
    const box = dialog.getByRole('checkbox', { name: 'No es la misma persona: registrar de todos modos' });
    await box.check();
    expect(await box.isChecked()).toBe(true);
    await dialog.getByLabel('Correo').fill(ONLY_CAZL_EMAIL);
    const suggestions = dialog.getByRole('region', { name: 'Posibles coincidencias' });
    await suggestions.getByText('mismo correo').waitFor();
    expect(await dialog.locator('[aria-live="polite"]').getByRole('region', { name: 'Posibles coincidencias' }).count()).toBe(1);
    await expect.poll(() => box.isDisabled()).toBe(true);
    expect(await box.isChecked()).toBe(false);
    await dialog.getByText('No disponible: ese correo ya pertenece a otro contacto.').waitFor();
    // Linked nowhere in Tesela: offered to link, not to open.
    await suggestions.getByRole('button', { name: 'Vincular a Tesela Producciones' }).waitFor();

    const request = page.waitForRequest((r) => r.url().endsWith(`${CRM}/contacts`) && r.method() === 'POST');
    await dialog.getByRole('button', { name: 'Guardar' }).click();
    await request;
    expect(await lastSentTo(`${CRM}/contacts`)).toMatchObject({ email: ONLY_CAZL_EMAIL, confirmNotDuplicate: false });
    await dialog.getByText('Ese correo ya pertenece a otro contacto.', { exact: true }).waitFor();
    // Nothing was created and nothing typed was lost.
    expect((await api('GET', `${CRM}/company-contacts?q=${ONLY_CAZL_EMAIL}`, TSLP)).body.items).toEqual([]);
    expect(await dialog.getByLabel('Apellidos').inputValue()).toBe('Martínez Ruiz');

    // The existing person is linked to Tesela instead, with the relation typed here.
    await dialog.getByLabel('Origen').fill('Feria de bodas');
    await page.getByRole('region', { name: 'Posibles coincidencias' }).getByRole('button', { name: 'Vincular a Tesela Producciones' }).click();
    await page.waitForURL(new RegExp(`${TESELA}/clientes/[0-9a-f-]{36}$`));
    await page.getByRole('heading', { name: /Verónica Rodríguez/ }).waitFor();
    await page.getByText('Feria de bodas', { exact: true }).waitFor();
  });

  it('registers an organisation with a web address of http or https only, and tags split at commas', async () => {
    const dialog = await openNewClient();
    await dialog.getByRole('radio', { name: 'Organización' }).click();
    await dialog.getByLabel('Razón social').fill('Carpas y Toldos del Norte e2e, S.A.');
    await dialog.getByLabel('Sitio web').fill('javascript:alert(1)');
    await dialog.getByLabel('Etiquetas').fill(' boda, , 2027 ');
    await dialog.getByRole('button', { name: 'Guardar' }).click();
    await dialog.getByText('Escribe una dirección que empiece con http:// o https://.').waitFor();
    expect(await sentTo(`${CRM}/organizations`)).toEqual([]);
    await dialog.getByLabel('Sitio web').fill('https://carpasdelnorte.mx');
    await dialog.getByRole('button', { name: 'Guardar' }).click();
    await page.waitForURL(new RegExp(`${TESELA}/clientes/[0-9a-f-]{36}$`));
    expect(await lastSentTo(`${CRM}/organizations`)).toMatchObject({ website: 'https://carpasdelnorte.mx', relation: { tags: ['boda', '2027'] } });
    await page.getByRole('tab', { name: 'Datos compartidos' }).click();
    expect(await page.getByRole('link', { name: 'https://carpasdelnorte.mx' }).getAttribute('href')).toBe('https://carpasdelnorte.mx');
  });

  it('files a late-evening activity under its Mexico City day', async () => {
    const client = await relationOf(person(28), TSLP, 'Daniela Martínez');
    await page.goto(`${server.baseURL}${TESELA}/clientes/${client.id}`);
    const tabs = page.getByRole('tablist', { name: 'Secciones del cliente' });
    // The tabs move by keyboard.
    await tabs.getByRole('tab', { name: 'Resumen' }).focus();
    await page.keyboard.press('ArrowRight');
    expect(await tabs.getByRole('tab', { name: 'Historial' }).getAttribute('aria-selected')).toBe('true');
    const composer = page.getByRole('form', { name: 'Registrar actividad' });
    await composer.getByLabel('Resumen').fill('Llamada nocturna de e2e');
    await composer.getByLabel('Fecha', { exact: true }).fill('12/11/2026');
    await composer.getByLabel('Hora', { exact: true }).fill('23:30');
    await composer.getByLabel('Hora', { exact: true }).press('Tab');
    const request = page.waitForRequest((r) => r.url().endsWith(`/company-contacts/${client.id}/interactions`) && r.method() === 'POST');
    await composer.getByRole('button', { name: 'Registrar actividad' }).click();
    await request;
    expect(await lastSentTo(`${CRM}/company-contacts/${client.id}/interactions`)).toMatchObject({ kind: 'call', summary: 'Llamada nocturna de e2e', body: null, occurredAt: '2026-11-13T05:30:00.000Z' });
    const day = page.locator('.crm-timeline__day').filter({ hasText: 'Llamada nocturna de e2e' });
    await day.waitFor();
    expect(await day.getByRole('heading').textContent()).toBe('jue 12 nov 2026');
    expect(await day.locator('.crm-entry', { hasText: 'Llamada nocturna de e2e' }).locator('.crm-entry__time').textContent()).toBe('23:30');
    // The composer is ready for the next one.
    expect(await composer.getByLabel('Resumen').inputValue()).toBe('');
  });

  it('keeps notes and history of one company out of another that has the same client', async () => {
    const tesela = await relationOf(person(28), TSLP, 'Daniela Martínez');
    const acme = await relationOf(person(28), ACME, 'Daniela Martínez');
    await page.goto(`${server.baseURL}${TESELA}/clientes/${tesela.id}`);
    await page.getByRole('button', { name: 'Editar', exact: true }).click();
    const edit = page.getByRole('dialog', { name: 'Editar cliente en Tesela Producciones' });
    await edit.getByLabel('Notas').fill('Solo para Tesela: prefiere WhatsApp.');
    await edit.getByRole('button', { name: 'Guardar' }).click();
    await edit.waitFor({ state: 'detached' });
    await page.getByText('Solo para Tesela: prefiere WhatsApp.').waitFor();
    await page.getByRole('tab', { name: 'Historial' }).click();
    const composer = page.getByRole('form', { name: 'Registrar actividad' });
    await composer.getByLabel('Resumen').fill('Visita privada de Tesela');
    await composer.getByRole('button', { name: 'Registrar actividad' }).click();
    await page.locator('.crm-timeline').getByText('Visita privada de Tesela', { exact: true }).waitFor();

    await page.goto(`${server.baseURL}/c/acme-eventos/clientes/${acme.id}`);
    await page.getByText('Notas de Acme Eventos', { exact: true }).waitFor();
    expect(await page.getByRole('tabpanel').textContent()).not.toContain('Solo para Tesela');
    await page.getByRole('tab', { name: 'Historial' }).click();
    await page.getByText('Solo ves la actividad de Acme Eventos. Otras empresas llevan su propio historial.').waitFor();
    await page.locator('.crm-timeline').waitFor();
    const history = await page.getByRole('tabpanel').textContent();
    expect(history).not.toContain('Visita privada de Tesela');
    expect(history).not.toContain('Llamada nocturna de e2e');
  });

  it('shows a conflict when the relation changed while editing, keeping what was typed', async () => {
    const client = await relationOf(person(28), TSLP, 'Daniela Martínez');
    await page.goto(`${server.baseURL}${TESELA}/clientes/${client.id}`);
    await page.getByRole('button', { name: 'Editar', exact: true }).click();
    const edit = page.getByRole('dialog', { name: 'Editar cliente en Tesela Producciones' });
    await edit.getByLabel('Origen').fill('Mi origen');
    const fresh = await api('GET', `${CRM}/company-contacts/${client.id}`, TSLP);
    expect((await api('PATCH', `${CRM}/company-contacts/${client.id}`, TSLP, { source: 'Origen de otra persona', version: fresh.body.version })).status).toBe(200);
    await edit.getByRole('button', { name: 'Guardar' }).click();
    await edit.getByText('Alguien más modificó este registro mientras editabas.').waitFor();
    expect(await edit.getByRole('row', { name: /Origen/ }).textContent()).toBe('OrigenMi origenOrigen de otra persona');
    expect(await edit.getByRole('button', { name: 'Guardar' }).isDisabled()).toBe(true);
    await edit.getByRole('button', { name: 'Recargar conservando mi texto' }).click();
    expect(await edit.getByLabel('Origen').inputValue()).toBe('Mi origen');
    await edit.getByRole('button', { name: 'Guardar' }).click();
    await edit.waitFor({ state: 'detached' });
    await page.getByText('Mi origen', { exact: true }).waitFor();
  });

  it('unlinks, and refuses a restore beside another active relation with its sentence', async () => {
    const identity = person(5);
    const client = await relationOf(identity, TSLP, 'Miguel García');
    await page.goto(`${server.baseURL}${TESELA}/clientes/${client.id}`);
    await page.getByRole('button', { name: 'Desvincular' }).click();
    await page.getByRole('group').getByRole('button', { name: 'Desvincular' }).click();
    await page.getByText('En papelera', { exact: true }).waitFor();
    await page.getByText(/^Desvinculado de Tesela Producciones el .*\. No aparece en listas ni búsquedas\.$/).waitFor();
    // Registered again while the old relation sits in the trash.
    expect((await api('POST', `${CRM}/contacts/${identity}/links`, TSLP, {})).status).toBe(201);
    await page.getByRole('button', { name: 'Restaurar' }).click();
    await page.getByText('Ya hay otro registro activo de este cliente en Tesela Producciones.').waitFor();
    expect((await api('GET', `${CRM}/company-contacts/${client.id}`, TSLP)).body.deletedAt).not.toBeNull();
  });

  it('merges a suspected pair: the loser’s activities and relation move and its page points to the survivor', async () => {
    const winner = await relationOf(person(63), TSLP, 'Jorge Rodríguez');
    const loser = await relationOf(person(90), TSLP, 'Beto');
    expect(
      (await api('POST', `${CRM}/company-contacts/${loser.id}/interactions`, TSLP, { kind: 'note', summary: 'Nota de Beto antes de fusionar', body: null })).status,
    ).toBe(201);

    await page.goto(`${server.baseURL}${TESELA}/clientes/duplicados`);
    await page.getByRole('button', { name: 'Revisar y fusionar «Beto Rodríguez Peña» en «Jorge Rodríguez Peña»' }).click();
    const dialog = page.getByRole('dialog', { name: 'Fusionar contactos' });
    await dialog.getByText('Impacto:').waitFor();
    expect(await dialog.getByText(/se combina/).textContent()).toMatch(/^Impacto: 0 relaciones se reasignan, 1 se combina, \d+ actividades se mueven\.$/);
    // The choice of a row by keyboard: the loser's first name.
    await dialog.getByRole('radio', { name: 'Jorge', exact: true }).focus();
    await page.keyboard.press('ArrowRight');
    expect(await dialog.getByRole('radio', { name: 'Beto', exact: true }).isChecked()).toBe(true);
    await dialog.getByRole('button', { name: 'Fusionar', exact: true }).click();
    const request = page.waitForRequest((r) => r.url().endsWith(`${CRM}/contacts/merge`));
    await dialog.getByRole('button', { name: 'Sí, fusionar' }).click();
    await request;
    expect(await lastSentTo(`${CRM}/contacts/merge`)).toMatchObject({ winnerId: person(63), loserId: person(90), fields: { firstName: 'loser' } });
    await page.getByText('Se fusionó «Beto Rodríguez Peña» en «Jorge Rodríguez Peña».').waitFor();

    await page.goto(`${server.baseURL}${TESELA}/clientes/${loser.id}`);
    await page.getByText('Este registro se fusionó con otro').waitFor();
    expect(await page.getByRole('button', { name: 'Editar', exact: true }).count()).toBe(0);
    await page.getByRole('link', { name: 'Ver el registro vigente' }).click();
    await page.waitForURL(`**${TESELA}/clientes/${winner.id}`);
    await page.getByRole('tab', { name: 'Historial' }).click();
    await page.locator('.crm-timeline').getByText('Nota de Beto antes de fusionar', { exact: true }).waitFor();
    await page.locator('.crm-timeline').getByText('Se fusionó «Beto Rodríguez Peña» en este registro.', { exact: true }).waitFor();
  });

  it('shows the corporate view read-only, and writes nothing without a connection', async () => {
    const client = await relationOf(person(28), TSLP, 'Daniela Martínez');
    await page.goto(`${server.baseURL}/c/corporativo/clientes/${client.id}`);
    await page.getByText('Vista Corporativo: solo lectura. Abre la ficha en su empresa para hacer cambios.').waitFor();
    const actions = page.locator('.crm-head__actions');
    expect(await actions.getByRole('link').allTextContents()).toEqual(['Abrir en Tesela Producciones']);
    expect(await actions.getByRole('button').count()).toBe(0);
    await page.getByRole('tab', { name: 'Historial' }).click();
    await page.locator('.crm-timeline').waitFor();
    expect(await page.getByRole('form', { name: 'Registrar actividad' }).count()).toBe(0);
    expect(await page.locator('.crm-timeline').getByRole('button').count()).toBe(0);
    await actions.getByRole('link', { name: 'Abrir en Tesela Producciones' }).click();
    await page.waitForURL(`**${TESELA}/clientes/${client.id}`);

    await page.getByRole('button', { name: 'Editar', exact: true }).waitFor();
    await browser.context.setOffline(true);
    try {
      await page.getByText('Sin conexión: no se pueden hacer cambios en Clientes hasta reconectar.').waitFor();
      expect(await page.getByRole('button', { name: 'Editar', exact: true }).isDisabled()).toBe(true);
      expect(await page.getByRole('button', { name: 'Desvincular' }).isDisabled()).toBe(true);
      await page.getByRole('tab', { name: 'Historial' }).click();
      const composer = page.getByRole('form', { name: 'Registrar actividad' });
      await composer.getByLabel('Resumen').fill('Escrita sin conexión');
      expect(await composer.getByRole('button', { name: 'Registrar actividad' }).isDisabled()).toBe(true);
    } finally {
      await browser.context.setOffline(false);
    }
  });
});
