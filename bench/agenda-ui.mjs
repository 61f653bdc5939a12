// The agenda's week view with 2,000 events of one company in heavy overlaps, in headless Chromium
// against a real tesela-api: long main-thread tasks (over 50 ms) while it renders, while the hours
// scroll, and while moving to the next week and back.
import { openChromium, reportLongTasks as report, signIn, startSeededServer, takeLongTasks } from './support.mjs';
import { seedAgenda } from './seed-agenda.mjs';

const count = Number(process.env.BENCH_AGENDA_EVENTS ?? 2000);
const server = await startSeededServer(0);
seedAgenda(server.db, count, 7, '2030-01-07');
const browser = await openChromium();
const page = await browser.context.newPage();
const longTasks = () => takeLongTasks(page);

try {
  await signIn(page, server.base);
  await page.goto(`${server.base}/c/tesela-producciones/agenda?vista=semana&fecha=2030-01-08`);
  await page.locator('.agenda-card').first().waitFor();
  const cards = await page.locator('.agenda-card').count();
  report(`Agenda, semana con ${count} eventos (${cards} tarjetas), al abrir`, await longTasks());

  await page.evaluate(
    () =>
      new Promise((done) => {
        const el = document.querySelector('.agenda-grid__scroll');
        el.scrollTop = 0;
        const step = () => {
          el.scrollTop += 120;
          if (el.scrollTop + el.clientHeight >= el.scrollHeight - 1) done();
          else requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
  );
  report('Agenda, desplazamiento de las horas', await longTasks());

  await page.getByRole('button', { name: 'Semana siguiente' }).click();
  await page.getByText('Ningún calendario', { exact: false }).or(page.getByText('No hay eventos en esta semana')).first().waitFor();
  await page.getByRole('button', { name: 'Semana anterior' }).click();
  await page.locator('.agenda-card').first().waitFor();
  report('Agenda, a la semana siguiente y de regreso', await longTasks());
} finally {
  await browser.close();
  server.stop();
}
