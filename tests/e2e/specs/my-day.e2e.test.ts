import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS, DEMO_TSLP } from '../support/demo.ts';
import { startServer, type RunningServer } from '../support/server.ts';
import { signIn } from '../support/session.ts';

let server: RunningServer;
let browser: Browser;

beforeAll(async () => {
  // Its own database: these tests change priorities.
  server = await startServer();
  browser = await openBrowser();
});
afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

async function as(email: string, path: string): Promise<Page> {
  await browser.context.clearCookies();
  const page = await browser.context.newPage();
  await signIn(page, server.baseURL, email, path);
  return page;
}

const priorityCard = (page: Page) => page.getByRole('region', { name: /^(Prioridades del día|Pendientes de preparar)/ });
const listTitles = async (page: Page) =>
  (await priorityCard(page).locator('.priority-row__text > span:first-child').allTextContents()).map((t) => t.trim());

describe('priorities', () => {
  it('keeps a new order after reload, per company in the corporate view', async () => {
    const page = await as(DEMO_ACCOUNTS.direccion, '/c/corporativo/mi-dia');
    await priorityCard(page).getByRole('button', { name: 'Subir prioridad 2' }).waitFor();
    const before = await listTitles(page);
    expect(before.slice(0, 2)).toEqual(['Cerrar el escenario del festival', 'Aprobar la cotización de Grupo Lumen']);
    // The last entry of one company cannot be moved into the next company's list.
    const boundary = before.indexOf('Llamar a Grupo Lumen') + 1;
    expect(await priorityCard(page).getByRole('button', { name: `Bajar prioridad ${boundary}` }).isDisabled()).toBe(true);

    await priorityCard(page).getByRole('button', { name: 'Subir prioridad 2' }).click();
    await expect.poll(() => listTitles(page)).toEqual([before[1], before[0], ...before.slice(2)]);

    await page.reload();
    await priorityCard(page).getByRole('button', { name: 'Subir prioridad 2' }).waitFor();
    expect(await listTitles(page)).toEqual([before[1], before[0], ...before.slice(2)]);
    await page.close();
  });

  it('carries yesterday over once', async () => {
    const page = await as(DEMO_ACCOUNTS.direccion, '/c/tesela-producciones/mi-dia');
    const carry = priorityCard(page).getByRole('button', { name: 'Traer pendientes de ayer' });
    await carry.click();
    await priorityCard(page).getByText('Se trajeron 1 pendientes de ayer.').waitFor();
    await priorityCard(page).getByText('Hablar con el abogado sobre la bodega').waitFor();
    await carry.click();
    await priorityCard(page).getByText('No había pendientes de ayer por traer.').waitFor();
    await page.close();
  });

  it('lets the proposer see a declined proposal and its reason', async () => {
    let page = await as(DEMO_ACCOUNTS.equipo, '/c/acme-eventos/mi-dia');
    await priorityCard(page).getByRole('button', { name: 'Agregar o proponer' }).click();
    const dialog = page.getByRole('dialog', { name: 'Nueva prioridad' });
    await expect.poll(() => dialog.getByLabel('Para').isEnabled()).toBe(true);
    await dialog.getByLabel('Para').selectOption({ label: 'Mariana Ortega Ruiz' });
    await dialog.getByText('Se enviará como propuesta; Mariana Ortega Ruiz decide si la acepta.').waitFor();
    await dialog.getByLabel('Prioridad *').fill('Revisar el plano del salón');
    await dialog.getByRole('button', { name: 'Proponer' }).click();
    await dialog.waitFor({ state: 'detached' });
    await priorityCard(page).getByText('Pendiente de Mariana Ortega Ruiz').waitFor();
    await page.close();

    page = await as(DEMO_ACCOUNTS.direccion, '/c/acme-eventos/mi-dia');
    await priorityCard(page).getByRole('button', { name: 'Declinar propuesta: Revisar el plano del salón' }).click();
    await priorityCard(page).getByLabel('Motivo para declinar Revisar el plano del salón').fill('  Ya lo revisó producción.  ');
    await priorityCard(page).getByRole('button', { name: 'Declinar', exact: true }).click();
    await priorityCard(page).getByText('Revisar el plano del salón').waitFor({ state: 'detached' });
    // The person who declined is told it went through.
    await page.getByText('Propuesta declinada').waitFor();
    await page.getByText('«Revisar el plano del salón»: quien la propuso verá tu motivo.').waitFor();
    await page.close();

    page = await as(DEMO_ACCOUNTS.equipo, '/c/acme-eventos/mi-dia');
    await priorityCard(page).getByText('Declinada por Mariana Ortega Ruiz').waitFor();
    await priorityCard(page).getByText('Motivo: Ya lo revisó producción.').waitFor();
    await page.close();
  });
});

describe('keyboard focus while reordering', () => {
  const focusedName = (page: Page) => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.tagName);

  it('stays on the moved entry\'s control, by button and by Alt+arrow, also at either end', async () => {
    const page = await as(DEMO_ACCOUNTS.direccion, '/c/tesela-producciones/mi-dia');
    const card = priorityCard(page);
    await card.getByRole('button', { name: 'Bajar prioridad 1' }).waitFor();
    const before = await listTitles(page);
    expect(before.length).toBeGreaterThanOrEqual(2);

    // Enter on "Bajar": the entry goes second, and focus is on its own "Bajar" button there.
    await card.getByRole('button', { name: 'Bajar prioridad 1' }).focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => listTitles(page)).toEqual([before[1], before[0], ...before.slice(2)]);
    await expect.poll(() => focusedName(page)).toBe('Bajar prioridad 2');

    // Alt+Up from that button: back to the top, where "Subir" is off, so its "Bajar" keeps focus.
    await page.keyboard.press('Alt+ArrowUp');
    await expect.poll(() => listTitles(page)).toEqual(before);
    await expect.poll(() => focusedName(page)).toBe('Bajar prioridad 1');

    // "Subir" on the second entry: at the top its "Subir" is off, so focus goes to its "Bajar".
    await card.getByRole('button', { name: 'Subir prioridad 2' }).focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => listTitles(page)).toEqual([before[1], before[0], ...before.slice(2)]);
    await expect.poll(() => focusedName(page)).toBe('Bajar prioridad 1');
    // Focus is still in the list after the server's answer is drawn: the keys keep working.
    await page.keyboard.press('Alt+ArrowDown');
    await expect.poll(() => listTitles(page)).toEqual(before);
    await expect.poll(() => focusedName(page)).toBe('Bajar prioridad 2');
    await page.close();
  });
});

describe('overdue wording and chosen states', () => {
  it('says «Vencida hoy» for a task late since earlier today', async () => {
    const page = await as(DEMO_ACCOUNTS.direccion, '/c/tesela-producciones/mi-dia');
    await priorityCard(page).waitFor();
    const today = await page.evaluate(() => new Intl.DateTimeFormat('en-CA', { timeZone: 'America/Mexico_City' }).format(new Date()));
    const csrf = (await browser.context.cookies()).find((c) => c.name === 'tsl_csrf')?.value ?? '';
    const created = await page.request.post(`${server.baseURL}/api/v1/tasks`, {
      headers: { 'X-Company-Id': DEMO_TSLP, 'X-CSRF-Token': csrf, 'Idempotency-Key': crypto.randomUUID() },
      data: { title: 'Confirmar el audio de la junta', priority: 'high', due: { date: today, time: '00:00' } },
    });
    expect(created.status()).toBe(201);
    await page.reload();
    const entry = page.getByRole('region', { name: /^Tareas/ }).getByRole('listitem').filter({ hasText: 'Confirmar el audio de la junta' });
    await entry.waitFor();
    expect(await entry.textContent()).toContain('Vencida hoy · ');
    expect(await entry.textContent()).not.toContain('vence hoy');
    await page.close();
  });

  it('marks the chosen tab and the «Hoy» button in words for assistive technology and in sight, in both themes', async () => {
    const page = await as(DEMO_ACCOUNTS.direccion, '/c/tesela-producciones/mi-dia');
    const tasks = page.getByRole('region', { name: /^Tareas/ });
    for (const theme of ['light', 'dark'] as const) {
      await page.evaluate((t) => localStorage.setItem('tsl.theme', t), theme);
      await page.reload();
      const overdue = tasks.getByRole('tab', { name: /^Vencidas/ });
      const dueToday = tasks.getByRole('tab', { name: /^Vencen hoy/ });
      await overdue.waitFor();
      const look = (el: Element) => {
        const s = getComputedStyle(el);
        return `${s.color} ${s.backgroundColor} ${s.borderBottomColor} ${s.fontWeight}`;
      };
      expect([await overdue.getAttribute('aria-selected'), await dueToday.getAttribute('aria-selected')]).toEqual(['true', 'false']);
      expect(await overdue.evaluate(look), theme).not.toBe(await dueToday.evaluate(look));
      await dueToday.click();
      expect([await overdue.getAttribute('aria-selected'), await dueToday.getAttribute('aria-selected')]).toEqual(['false', 'true']);
      expect(await dueToday.evaluate(look)).not.toBe(await overdue.evaluate(look));

      const todayButton = page.getByRole('button', { name: 'Hoy', exact: true });
      const dayBefore = page.getByRole('button', { name: 'Día anterior' });
      expect(await todayButton.getAttribute('aria-pressed')).toBe('true');
      expect(await todayButton.evaluate(look), theme).not.toBe(await dayBefore.evaluate(look));
      await dayBefore.click();
      await expect.poll(() => todayButton.getAttribute('aria-pressed')).toBe('false');
      expect(await todayButton.evaluate(look)).toBe(await dayBefore.evaluate(look));
      await todayButton.click();
    }
    await page.evaluate(() => localStorage.removeItem('tsl.theme'));
    await page.close();
  });
});

describe('the day field in a browser set to another language', () => {
  it('shows and takes the day as dd/mm/aaaa, typed or picked in the calendar', async () => {
    const english = await openBrowser({ locale: 'en-US', timezoneId: 'Asia/Tokyo' });
    try {
      const page = await english.context.newPage();
      await signIn(page, server.baseURL, DEMO_ACCOUNTS.equipo, '/c/acme-eventos/mi-dia');
      const field = page.getByRole('group', { name: 'Cambiar de día' }).getByLabel('Fecha');
      const today = await page.evaluate(() => new Intl.DateTimeFormat('en-CA', { timeZone: 'America/Mexico_City' }).format(new Date()));
      const [y, m, d] = today.split('-');
      await expect.poll(() => field.inputValue()).toBe(`${d}/${m}/${y}`);

      await field.fill('01/12/2026');
      await page.keyboard.press('Enter');
      await page.waitForURL((url) => url.searchParams.get('fecha') === '2026-12-01');
      await page.getByText('Mar 1 dic 2026').waitFor();

      // From the calendar: Page Up goes a month back, Home to that week's Monday.
      await page.getByRole('button', { name: 'Abrir calendario' }).click();
      const calendar = page.getByRole('dialog', { name: 'Elegir fecha' });
      await calendar.getByRole('heading', { name: 'diciembre de 2026' }).waitFor();
      await page.keyboard.press('PageUp');
      await page.keyboard.press('Home');
      await calendar.getByRole('heading', { name: 'octubre de 2026' }).waitFor();
      await page.keyboard.press('Enter');
      await page.waitForURL((url) => url.searchParams.get('fecha') === '2026-10-26');
      expect(await field.inputValue()).toBe('26/10/2026');

      // Not a day: nothing changes and the field says why.
      await field.fill('31/11/2026');
      await page.getByText('Escribe una fecha real con el formato dd/mm/aaaa.').waitFor();
      expect(new URL(page.url()).searchParams.get('fecha')).toBe('2026-10-26');
    } finally {
      await english.close();
    }
  });
});
