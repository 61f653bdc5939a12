// The tasks list and board with 10,000 tasks in one company, in headless Chromium against a real
// tesela-api: long main-thread tasks (over 50 ms) while loading pages and while scrolling.
import { loadWholeList, openChromium, reportLongTasks as report, signIn, startSeededServer, takeLongTasks } from './support.mjs';

const count = Number(process.env.BENCH_TASKS ?? 10000);
const server = await startSeededServer(count);
const browser = await openChromium();
const page = await browser.context.newPage();
const base = server.base;
const longTasks = () => takeLongTasks(page);

try {
  await signIn(page, base);

  const all = 'pending,in_progress,blocked,done,cancelled';
  await page.goto(`${base}/c/tesela-producciones/tareas?view=list&status=${all}`);
  await page.locator('.task-list').waitFor();
  report('Lista, primera página', await longTasks());
  const started = Date.now();
  const pages = await loadWholeList(page);
  const rows = await page.evaluate(() => document.querySelector('.task-list > div')?.getBoundingClientRect().height ?? 0);
  console.log(`Lista: ${pages} páginas de 50 cargadas en ${((Date.now() - started) / 1000).toFixed(1)} s (alto virtual ${Math.round(rows)} px)`);
  report('Lista, al cargar cada página', await longTasks());

  await page.evaluate(
    () =>
      new Promise((done) => {
        // The page scrolls as a whole, not the list.
        const step = () => {
          window.scrollBy(0, 900);
          if (window.scrollY + window.innerHeight >= document.documentElement.scrollHeight - 1) done();
          else requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
  );
  report(`Lista, desplazamiento de principio a fin (${count} tareas)`, await longTasks());

  await page.getByRole('radio', { name: 'Tablero' }).click();
  await page.locator('.board').waitFor();
  report('Tablero, al abrir', await longTasks());
  await page.evaluate(async () => {
    for (const list of document.querySelectorAll('.board__cards')) {
      await new Promise((done) => {
        const step = () => {
          list.scrollTop += 400;
          if (list.scrollTop + list.clientHeight >= list.scrollHeight - 1) done();
          else requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      });
    }
  });
  report('Tablero, desplazamiento de las cinco columnas', await longTasks());
} finally {
  await browser.close();
  server.stop();
}
