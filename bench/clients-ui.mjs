// The clients list with 10,000 clients in one company, in headless Chromium against a real
// tesela-api: long main-thread tasks (over 50 ms) while loading its pages and while scrolling.
import { openChromium, reportLongTasks as report, signIn, startSeededServer, takeLongTasks } from './support.mjs';
import { seedClients } from './seed-clients.mjs';

const count = Number(process.env.BENCH_CLIENTS ?? 10000);
const server = await startSeededServer(0);
seedClients(server.db, count);
const browser = await openChromium();
const page = await browser.context.newPage();
const longTasks = () => takeLongTasks(page);

try {
  await signIn(page, server.base);
  await page.goto(`${server.base}/c/tesela-producciones/clientes`);
  const table = page.locator('.crm-table');
  await table.waitFor();
  report('Clientes, primera página', await longTasks());

  const started = Date.now();
  const more = page.getByRole('button', { name: 'Cargar más' });
  let pages = 1;
  while ((await more.count()) > 0) {
    const before = Number(await table.getAttribute('aria-rowcount'));
    await more.click();
    // A click lost to a re-render is simply repeated.
    const grew = await page
      .waitForFunction((n) => Number(document.querySelector('.crm-table')?.getAttribute('aria-rowcount')) > n, before, { timeout: 10000 })
      .then(() => true, () => false);
    if (!grew) break;
    pages++;
  }
  console.log(`Clientes: ${pages} páginas de 50 cargadas en ${((Date.now() - started) / 1000).toFixed(1)} s`);
  report('Clientes, al cargar cada página', await longTasks());

  await page.evaluate(
    () =>
      new Promise((done) => {
        window.scrollTo(0, 0);
        const step = () => {
          window.scrollBy(0, 900);
          if (window.scrollY + window.innerHeight >= document.documentElement.scrollHeight - 1) done();
          else requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
  );
  report(`Clientes, desplazamiento de principio a fin (${count} clientes)`, await longTasks());
} finally {
  await browser.close();
  server.stop();
}
