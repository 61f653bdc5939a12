// The projects list with 2,000 projects and 50,000 tasks in one company, in headless Chromium
// against a real tesela-api: long main-thread tasks (over 50 ms) while loading its pages and while
// scrolling.
import { openChromium, reportLongTasks as report, signIn, startSeededServer, takeLongTasks } from './support.mjs';
import { seedProjects } from './seed-projects.mjs';

const count = Number(process.env.BENCH_PROJECTS ?? 2000);
const server = await startSeededServer(Number(process.env.BENCH_TASKS ?? 50000));
seedProjects(server.db, count);
const browser = await openChromium();
const page = await browser.context.newPage();
const longTasks = () => takeLongTasks(page);

try {
  await signIn(page, server.base);
  await page.goto(`${server.base}/c/tesela-producciones/proyectos`);
  const table = page.locator('.projects-table');
  await table.waitFor();
  report('Proyectos, primera página', await longTasks());

  const started = Date.now();
  const more = page.getByRole('button', { name: 'Cargar más' });
  let pages = 1;
  while ((await more.count()) > 0) {
    const before = Number(await table.getAttribute('aria-rowcount'));
    await more.click();
    // A click lost to a re-render is simply repeated.
    const grew = await page
      .waitForFunction((n) => Number(document.querySelector('.projects-table')?.getAttribute('aria-rowcount')) > n, before, { timeout: 10000 })
      .then(() => true, () => false);
    if (!grew) break;
    pages++;
  }
  console.log(`Proyectos: ${pages} páginas de 100 cargadas en ${((Date.now() - started) / 1000).toFixed(1)} s`);
  report('Proyectos, al cargar cada página', await longTasks());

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
  report(`Proyectos, desplazamiento de principio a fin (${count} proyectos)`, await longTasks());
} finally {
  await browser.close();
  server.stop();
}
