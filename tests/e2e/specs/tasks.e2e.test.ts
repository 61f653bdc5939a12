import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, type Browser } from '../support/browser.ts';
import { DEMO_ACCOUNTS, DEMO_IDS, DEMO_TSLP as TSLP } from '../support/demo.ts';
import { startServer, type RunningServer } from '../support/server.ts';
import { signIn } from '../support/session.ts';
import { UUID_RE } from '../../../apps/web/src/lib/search.ts';

// The demo week of Tesela Producciones.
const PLAN_TASK = '70000000-0000-4000-8000-000000000004'; // pending, one open subtask
const HOTEL_TASK = '70000000-0000-4000-8000-000000000005';

let server: RunningServer;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  // Its own database: these tests change tasks.
  server = await startServer();
  browser = await openBrowser();
  page = await browser.context.newPage();
  await signIn(page, server.baseURL, DEMO_ACCOUNTS.direccion);
});
afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

const live = () => page.getByTestId('board-live');
const card = (title: string) => page.getByRole('listitem', { name: new RegExp(`^${title}, `) });
const column = (label: string) => page.getByRole('list', { name: new RegExp(`^Columna ${label}, `) });

async function drag(title: string, label: string) {
  const from = (await card(title).boundingBox())!;
  const to = (await column(label).boundingBox())!;
  await page.mouse.move(from.x + from.width - 30, from.y + from.height - 6);
  await page.mouse.down();
  await page.mouse.move(from.x + from.width - 20, from.y + from.height, { steps: 4 });
  await page.mouse.move(to.x + to.width / 2, to.y + 20, { steps: 12 });
  await page.mouse.up();
}

async function api(method: string, path: string, body?: unknown) {
  const csrf = (await browser.context.cookies()).find((c) => c.name === 'tsl_csrf')?.value ?? '';
  const response = await page.request.fetch(`${server.baseURL}${path}`, {
    method,
    headers: { 'X-Company-Id': TSLP, 'X-CSRF-Token': csrf, 'Content-Type': 'application/json' },
    data: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: response.status(), body: await response.json() };
}

describe('tasks board', () => {
  it('follows the move rules and says what happened', async () => {
    // Tall enough that every card and column is on screen for the pointer.
    await page.setViewportSize({ width: 1366, height: 2400 });
    await page.goto(`${server.baseURL}/c/tesela-producciones/tareas?view=board`);
    await column('Bloqueada').waitFor();

    await drag('Revisar contrato de renta de bodega', 'Terminada');
    await expect.poll(() => live().textContent()).toBe('Primero desbloquea la tarea.');

    await drag('Actualizar catálogo de servicios', 'Pendiente');
    await expect.poll(() => live().textContent()).toBe('Ese movimiento no está disponible para esta tarea.');

    await drag('Revisar contrato de renta de bodega', 'Pendiente');
    await expect.poll(() => live().textContent()).toBe('«Revisar contrato de renta de bodega» pasó a Pendiente.');
    await column('Pendiente').getByRole('listitem', { name: /^Revisar contrato de renta de bodega, Pendiente/ }).waitFor();

    // Completion asks for a responsible person before anything is sent.
    const dialog = page.getByRole('dialog', { name: 'Terminar «Ideas para la campaña de redes»' });
    // The board may still be re-rendering after the last move; a drop that missed changed nothing.
    await expect
      .poll(async () => {
        if (!(await dialog.isVisible())) await drag('Ideas para la campaña de redes', 'Terminada');
        return dialog.isVisible();
      }, { timeout: 20_000 })
      .toBe(true);
    await dialog.getByRole('button', { name: 'Terminar' }).click();
    await dialog.getByText('Elige quién es responsable.').waitFor();
    await dialog.getByRole('button', { name: 'Volver' }).click();
    expect((await api('GET', `/api/v1/tasks/70000000-0000-4000-8000-000000000011`)).body.status).toBe('pending');

    // Alt+Down moves a card one place within its column.
    const first = column('Pendiente').getByRole('listitem').first();
    const title = (await first.getAttribute('aria-label'))!.split(', ')[0]!;
    await first.focus();
    await page.keyboard.press('Alt+ArrowDown');
    await expect.poll(() => live().textContent()).toBe(`«${title}» cambió de lugar.`);
    await expect.poll(async () => (await column('Pendiente').getByRole('listitem').nth(1).getAttribute('aria-label'))?.split(', ')[0]).toBe(title);
    // Focus stays on the moved card once the server's order is drawn, so the keys go on moving it.
    const focused = () => page.evaluate(() => document.activeElement?.getAttribute('aria-label')?.split(', ')[0]);
    await expect.poll(focused).toBe(title);
    await page.keyboard.press('Alt+ArrowDown');
    await expect.poll(async () => (await column('Pendiente').getByRole('listitem').nth(2).getAttribute('aria-label'))?.split(', ')[0]).toBe(title);
    await expect.poll(focused).toBe(title);
    await page.keyboard.press('Alt+ArrowUp');
    await expect.poll(async () => (await column('Pendiente').getByRole('listitem').nth(1).getAttribute('aria-label'))?.split(', ')[0]).toBe(title);
    await expect.poll(focused).toBe(title);
  });

  it('shows a column past its first hundred cards a page at a time', async () => {
    const cazl = DEMO_IDS.cazl;
    const csrf = (await browser.context.cookies()).find((c) => c.name === 'tsl_csrf')?.value ?? '';
    const before = await (await page.request.get(`${server.baseURL}/api/v1/tasks/board`, { headers: { 'X-Company-Id': cazl } })).json();
    const existing = before.columns[0].total as number;
    const wanted = 130 - existing;
    for (let i = 0; i < wanted; i += 10) {
      await Promise.all(
        Array.from({ length: Math.min(10, wanted - i) }, (_, j) =>
          page.request.post(`${server.baseURL}/api/v1/tasks`, {
            headers: { 'X-Company-Id': cazl, 'X-CSRF-Token': csrf, 'Idempotency-Key': crypto.randomUUID() },
            data: { title: `Carga de columna ${i + j}` },
          }),
        ),
      );
    }
    await page.setViewportSize({ width: 1366, height: 900 });
    await page.goto(`${server.baseURL}/c/costa-azul-viajes/tareas?view=board`);
    const pending = page.locator('.board__column[data-drop-status="pending"]');
    await expect.poll(() => pending.getByRole('listitem').count()).toBe(100);
    expect(await pending.getByText('+30 anteriores').count()).toBe(1);
    await pending.getByRole('button', { name: 'Cargar más' }).click();
    await expect.poll(() => pending.getByRole('listitem').count()).toBe(130);
    expect(await pending.getByText(/anteriores/).count()).toBe(0);
    expect(await pending.getByRole('button', { name: 'Cargar más' }).count()).toBe(0);
    // The whole column is there once, in board order: the newest first.
    const names = await pending.getByRole('listitem').evaluateAll((items) => items.map((li) => li.getAttribute('aria-label')));
    expect(new Set(names).size).toBe(130);
    expect(names[0]).toMatch(/^Carga de columna /);
  });
});

describe('task list and board in the window', () => {
  const WIDTHS = [1024, 1366, 1920];
  const taskList = (url: URL) => url.pathname === '/api/v1/tasks';

  /** The list answered with 10,000 tasks made from the real ones: every fourth low, some overdue or needing evidence. */
  async function tenThousandTasks() {
    await page.route(
      taskList,
      async (route) => {
        const real = await (await route.fetch()).json();
        const priorities = ['urgent', 'high', 'medium', 'low'];
        const items = Array.from({ length: 10_000 }, (_, i) => ({
          ...real.items[i % real.items.length],
          id: `71000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
          title: `Tarea de prueba ${i}`,
          priority: priorities[i % 4],
          isOverdue: i % 3 === 0,
          requiresEvidence: i % 5 === 0,
          dueAt: '2026-12-12T00:00:00Z',
          dueAllDay: false,
        }));
        await route.fulfill({ json: { ...real, items, nextCursor: null } });
      },
    );
  }

  async function openList(width: number, height: number) {
    await page.setViewportSize({ width, height });
    await page.goto(`${server.baseURL}/c/tesela-producciones/tareas?view=list`);
    await page.locator('.task-list').waitFor();
    // The same address again comes back where it was left: start from the top.
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.getByRole('button', { name: 'Tarea de prueba 0', exact: true }).waitFor();
  }

  it('fills the window with rows, scrolls once with the page and keeps only the rows in view, at 10,000 tasks', async () => {
    await tenThousandTasks();
    try {
      for (const width of WIDTHS) {
        await openList(width, 1080);
        const shape = await page.evaluate(() => {
          const list = document.querySelector<HTMLElement>('.task-list')!;
          const rows = [...list.querySelectorAll('tbody tr')];
          return {
            innerScroll: list.scrollHeight > list.clientHeight + 1,
            pageHeight: document.scrollingElement!.scrollHeight,
            rowsBottom: Math.max(...rows.map((r) => r.getBoundingClientRect().bottom)),
            rendered: rows.length,
          };
        });
        // One scroll, the page's: no box of its own inside it, and rows down to the window's foot.
        expect(shape.innerScroll, `${width} px`).toBe(false);
        expect(shape.pageHeight, `${width} px`).toBeGreaterThan(10_000 * 40);
        expect(shape.rowsBottom, `${width} px: ${JSON.stringify(shape)}`).toBeGreaterThanOrEqual(1080);
        expect(shape.rendered, `${width} px`).toBeLessThan(200);

        // The last row of the low group, reached by scrolling the page alone.
        await page.evaluate(() => window.scrollTo(0, document.scrollingElement!.scrollHeight));
        const last = page.getByRole('button', { name: 'Tarea de prueba 9999', exact: true });
        await last.waitFor();
        expect(await last.isVisible()).toBe(true);
        expect(await page.locator('.task-list tbody tr').count()).toBeLessThan(200);
      }
    } finally {
      await page.unroute(taskList);
    }
  });

  it('shows the due day, the overdue word, the marks and the names whole', async () => {
    await tenThousandTasks();
    try {
      for (const width of WIDTHS) {
        await openList(width, 800);
        const cut = await page.evaluate(() => {
          const found: string[] = [];
          for (const row of document.querySelectorAll('.task-list tbody tr')) {
            const cells = [...row.querySelectorAll('td')];
            cells.forEach((td, i) => {
              // The title may end in an ellipsis (it is whole in its tooltip); nothing else may.
              if (i !== 1 && td.scrollWidth > td.clientWidth) found.push(td.textContent ?? '');
              // Neither may a name, a date or a mark inside its own line.
              for (const line of td.querySelectorAll<HTMLElement>('.cell-main:not(.task-title), .cell-wrap'))
                if (line.scrollWidth > line.clientWidth || line.scrollHeight > line.clientHeight + 1) found.push(line.textContent ?? '');
              const box = td.getBoundingClientRect();
              for (const mark of td.querySelectorAll('.mark, .text-danger')) {
                const r = mark.getBoundingClientRect();
                if (r.right > box.right + 0.5 || r.bottom > box.bottom + 0.5) found.push(mark.textContent ?? '');
              }
            });
          }
          return found;
        });
        expect(cut, `${width} px`).toEqual([]);
        await page.getByText('(vencida)').first().waitFor();
        await page.getByText('Exige evidencia').first().waitFor();
      }
    } finally {
      await page.unroute(taskList);
    }
  });

  it('fits the five board columns from 1280 px and scrolls the board as a whole below', async () => {
    for (const width of [1024, 1280, 1366, 1920]) {
      await page.setViewportSize({ width, height: 900 });
      await page.goto(`${server.baseURL}/c/tesela-producciones/tareas?view=board`);
      await column('Cancelada').waitFor();
      const fit = await page.evaluate(() => {
        const board = document.querySelector<HTMLElement>('.board')!;
        const columns = [...board.querySelectorAll<HTMLElement>('.board__column')];
        const right = Math.min(board.getBoundingClientRect().right, window.innerWidth);
        return {
          allShown: columns.every((c) => c.getBoundingClientRect().right <= right + 0.5),
          boardScrolls: board.scrollWidth > board.clientWidth,
          pageScrolls: document.documentElement.scrollWidth > window.innerWidth,
        };
      });
      expect(fit.pageScrolls, `${width} px`).toBe(false);
      if (width >= 1280) expect(fit, `${width} px`).toMatchObject({ allShown: true, boardScrolls: false });
      else {
        expect(fit).toMatchObject({ allShown: false, boardScrolls: true });
        await page.evaluate(() => document.querySelector('.board')!.scrollBy(10_000, 0));
        expect(await page.evaluate(() => {
          const board = document.querySelector('.board')!.getBoundingClientRect();
          const last = [...document.querySelectorAll('.board__column')].at(-1)!.getBoundingClientRect();
          return last.right <= board.right + 0.5 && last.left >= board.left;
        })).toBe(true);
      }
    }
  });
});

describe('due dates in a browser set to another language and zone', () => {
  it('types, picks and shows the due day as dd/mm/aaaa and the time on a 24-hour clock', async () => {
    const english = await openBrowser({ locale: 'en-US', timezoneId: 'America/New_York' });
    try {
      const tab = await english.context.newPage();
      await tab.setViewportSize({ width: 1366, height: 900 });
      await signIn(tab, server.baseURL, DEMO_ACCOUNTS.direccion, '/c/tesela-producciones/tareas');
      await tab.getByRole('button', { name: 'Nueva tarea' }).first().click();
      const create = tab.getByRole('dialog', { name: 'Nueva tarea' });
      await create.getByLabel('Título').fill('Montaje de luces del ensayo');
      const day = create.getByLabel('Vence');
      const time = create.getByLabel('Hora (opcional)');
      expect([await day.getAttribute('placeholder'), await time.getAttribute('placeholder')]).toEqual(['dd/mm/aaaa', 'hh:mm']);
      // Digits alone: the slashes and the colon come by themselves.
      await day.pressSequentially('15122026');
      expect(await day.inputValue()).toBe('15/12/2026');
      await time.pressSequentially('1830');
      expect(await time.inputValue()).toBe('18:30');
      await create.getByRole('button', { name: 'Crear tarea' }).click();

      const sheet = tab.getByRole('dialog', { name: 'Montaje de luces del ensayo' });
      const sheetDay = sheet.getByLabel('Vence');
      await expect.poll(() => sheetDay.inputValue()).toBe('15/12/2026');
      expect(await sheet.getByLabel('Hora (opcional)').inputValue()).toBe('18:30');
      const id = new URL(tab.url()).searchParams.get('task')!;
      const read = async () => (await tab.request.get(`${server.baseURL}/api/v1/tasks/${id}`, { headers: { 'X-Company-Id': TSLP } })).json();
      // 18:30 in Mexico City, whatever the zone of the computer.
      expect((await read()).dueAt).toMatch(/^2026-12-16T00:30:00(\.000)?Z$/);

      // The calendar: a month on with Page Down, a day on with the right arrow, Enter picks.
      await sheet.getByRole('button', { name: 'Abrir calendario' }).click();
      const calendar = tab.getByRole('dialog', { name: 'Elegir fecha' });
      await calendar.getByRole('heading', { name: 'diciembre de 2026' }).waitFor();
      expect(await tab.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('martes, 15 de diciembre de 2026');
      await tab.keyboard.press('PageDown');
      await tab.keyboard.press('ArrowRight');
      await calendar.getByRole('heading', { name: 'enero de 2027' }).waitFor();
      await tab.keyboard.press('Enter');
      await calendar.waitFor({ state: 'detached' });
      expect(await sheetDay.inputValue()).toBe('16/01/2027');
      // Escape closes the calendar alone and gives focus back to its button.
      await sheet.getByRole('button', { name: 'Abrir calendario' }).click();
      await calendar.waitFor();
      await tab.keyboard.press('Escape');
      await calendar.waitFor({ state: 'detached' });
      expect(await sheet.isVisible()).toBe(true);
      expect(await tab.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Abrir calendario');

      await sheet.getByRole('button', { name: 'Guardar cambios' }).click();
      await sheet.getByText('Cambios guardados.').waitFor();
      expect((await read()).dueAt).toMatch(/^2027-01-17T00:30:00(\.000)?Z$/);

      // A day that does not exist is refused, never sent as another one or dropped.
      await sheetDay.fill('31/02/2027');
      await sheet.getByText('Escribe una fecha real con el formato dd/mm/aaaa.').first().waitFor();
      await sheet.getByRole('button', { name: 'Guardar cambios' }).click();
      await expect.poll(() => sheet.getByRole('alert').filter({ hasText: 'Escribe una fecha real' }).count()).toBe(1);
      expect((await read()).dueAt).toMatch(/^2027-01-17T00:30:00(\.000)?Z$/);

      await tab.keyboard.press('Escape');
      await tab.getByRole('button', { name: 'Montaje de luces del ensayo', exact: true }).waitFor();
      expect(await tab.locator('.task-list tr', { hasText: 'Montaje de luces del ensayo' }).textContent()).toContain('16 ene, 18:30');
    } finally {
      await english.close();
    }
  });
});

describe('task detail', () => {
  it('opens a seeded task and lists its people under real UUIDs, the form the addresses accept', async () => {
    await page.goto(`${server.baseURL}/c/tesela-producciones/tareas`);
    await page.getByRole('button', { name: 'Plan de producción del concierto de junio', exact: true }).click();
    const sheet = page.getByRole('dialog', { name: 'Plan de producción del concierto de junio' });
    const responsible = sheet.getByLabel('Responsable');
    await responsible.waitFor();
    expect(new URL(page.url()).searchParams.get('task')).toMatch(UUID_RE);
    const people = await responsible.locator('option').evaluateAll((options) => options.map((o) => (o as HTMLOptionElement).value).filter(Boolean));
    expect(people.length).toBeGreaterThan(0);
    for (const id of people) expect(id).toMatch(UUID_RE);
    await page.keyboard.press('Escape');
  });

  it('refuses completion with an open subtask and the task stays pending', async () => {
    await page.setViewportSize({ width: 1366, height: 800 });
    await page.goto(`${server.baseURL}/c/tesela-producciones/tareas?task=${PLAN_TASK}`);
    const sheet = page.getByRole('dialog', { name: 'Plan de producción del concierto de junio' });
    await sheet.getByRole('button', { name: 'Terminar' }).click();
    const dialog = page.getByRole('dialog', { name: 'Terminar «Plan de producción del concierto de junio»' });
    await dialog.getByText('1 subtarea abierta. Termínalas o cancélalas primero.').waitFor();
    // Said once, and the completion cannot be sent while the subtask is open.
    expect(await dialog.getByRole('alert').count()).toBe(1);
    expect(await dialog.getByRole('button', { name: 'Terminar' }).isDisabled()).toBe(true);
    await dialog.getByRole('button', { name: 'Volver' }).click();

    await page.reload();
    await page.getByRole('dialog', { name: 'Plan de producción del concierto de junio' }).getByText('Pendiente', { exact: true }).first().waitFor();
    expect((await api('GET', `/api/v1/tasks/${PLAN_TASK}`)).body.status).toBe('pending');
  });
});

describe('tasks without a connection', () => {
  it('sends a task created and edited twice offline as one task with both edits', async () => {
    await page.goto(`${server.baseURL}/c/tesela-producciones/tareas`);
    await page.getByRole('button', { name: 'Nueva tarea' }).first().waitFor();
    await browser.context.setOffline(true);

    await page.getByRole('button', { name: 'Nueva tarea' }).first().click();
    const create = page.getByRole('dialog', { name: 'Nueva tarea' });
    await create.getByLabel('Título').fill('Guion del ensayo general');
    await create.getByRole('button', { name: 'Crear tarea' }).click();
    await create.waitFor({ state: 'detached' });

    await page.getByRole('button', { name: 'Editar «Guion del ensayo general»' }).click();
    let edit = page.getByRole('dialog', { name: 'Editar tarea por enviar' });
    await edit.getByLabel('Título').fill('Guion del ensayo general con luces');
    await edit.getByRole('button', { name: 'Guardar cambios' }).click();
    await edit.waitFor({ state: 'detached' });

    await page.getByRole('button', { name: 'Editar «Guion del ensayo general con luces»' }).click();
    edit = page.getByRole('dialog', { name: 'Editar tarea por enviar' });
    await edit.getByRole('radio', { name: 'Urgente' }).click();
    await edit.getByRole('button', { name: 'Guardar cambios' }).click();
    await edit.waitFor({ state: 'detached' });

    await browser.context.setOffline(false);
    await page.getByRole('heading', { name: 'Tareas por enviar' }).waitFor({ state: 'detached', timeout: 30_000 });
    const found = await api('GET', `/api/v1/tasks?q=${encodeURIComponent('Guion del ensayo')}`);
    expect(found.body.items.map((t: { title: string; priority: string; version: number }) => [t.title, t.priority])).toEqual([
      ['Guion del ensayo general con luces', 'urgent'],
    ]);
  });

  // Renames the task offline while someone else renames it online, then reconnects with the sheet open.
  async function conflictingRename(from: string, mine: string, theirs: string) {
    await page.goto(`${server.baseURL}/c/tesela-producciones/tareas?task=${HOTEL_TASK}`);
    const sheet = page.getByRole('dialog', { name: from });
    await sheet.getByLabel('Título').waitFor();
    await browser.context.setOffline(true);
    await sheet.getByLabel('Título').fill(mine);
    await sheet.getByRole('button', { name: 'Guardar cambios' }).click();
    // The sheet shows the edit at once, title included.
    await page.getByRole('dialog', { name: mine }).getByText('Guardado en este equipo: se enviará al reconectar.').waitFor();

    const current = (await api('GET', `/api/v1/tasks/${HOTEL_TASK}`)).body;
    const other = await api('PATCH', `/api/v1/tasks/${HOTEL_TASK}`, { title: theirs, version: current.version });
    expect(other.status).toBe(200);
    await browser.context.setOffline(false);
    return { sheet, theirVersion: other.body.version as number };
  }

  async function openPending(mine: string, theirs: string) {
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: /Ver cambios pendientes/ }).click();
    const pending = page.getByRole('dialog', { name: 'Cambios pendientes' });
    await pending.locator('p', { hasText: `Tuyo: ${mine} · Vigente: ${theirs}` }).waitFor({ timeout: 30_000 });
    return pending;
  }

  it('shows an offline edit that met an online one with mine and the current value, and applies or discards mine', async () => {
    const first = await conflictingRename('Reservar hotel para el equipo técnico', 'Reservar hotel cerca del foro', 'Reservar hotel en el centro');
    let pending = await openPending('Reservar hotel cerca del foro', 'Reservar hotel en el centro');
    await pending.getByRole('button', { name: 'Aplicar mi cambio sobre la versión vigente' }).click();
    await pending.getByText('No hay cambios pendientes.').waitFor({ timeout: 30_000 });
    const applied = (await api('GET', `/api/v1/tasks/${HOTEL_TASK}`)).body;
    expect([applied.title, applied.version]).toEqual(['Reservar hotel cerca del foro', first.theirVersion + 1]);
    await page.keyboard.press('Escape');

    const second = await conflictingRename('Reservar hotel cerca del foro', 'Reservar hotel junto al aeropuerto', 'Reservar hotel con estacionamiento');
    pending = await openPending('Reservar hotel junto al aeropuerto', 'Reservar hotel con estacionamiento');
    await pending.getByRole('button', { name: 'Descartar mi cambio' }).click();
    await pending.getByText('No hay cambios pendientes.').waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: /Ver cambios pendientes/ }).waitFor({ state: 'detached' });
    const kept = (await api('GET', `/api/v1/tasks/${HOTEL_TASK}`)).body;
    expect([kept.title, kept.version]).toEqual(['Reservar hotel con estacionamiento', second.theirVersion]);
  });

  it('shows the conflict on the open task sheet, not «saved on this device», and resolves it there', async () => {
    const mine = 'Reservar hotel con desayuno';
    const { theirVersion } = await conflictingRename('Reservar hotel con estacionamiento', mine, 'Reservar hotel con alberca');
    // The sheet's name follows the title, which the other edit changes.
    const sheet = page.getByRole('dialog');
    await sheet.getByText('Alguien más modificó este registro mientras no había conexión.').waitFor({ timeout: 30_000 });
    expect(await sheet.getByText('Guardado en este equipo: se enviará al reconectar.').count()).toBe(0);
    await sheet.getByRole('button', { name: 'Aplicar mi cambio sobre la versión vigente' }).click();
    await page.getByRole('dialog', { name: mine }).getByRole('button', { name: 'Guardar cambios' }).waitFor({ timeout: 30_000 });
    // The sheet takes the title at once; the write reaches the server just after.
    await expect.poll(async () => {
      const applied = (await api('GET', `/api/v1/tasks/${HOTEL_TASK}`)).body;
      return [applied.title, applied.version];
    }, { timeout: 30_000 }).toEqual([mine, theirVersion + 1]);
  });
});
