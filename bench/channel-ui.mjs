// The direct channel with 20,000 messages, in headless Chromium against a real tesela-api: long
// main-thread tasks (over 50 ms) while the conversation opens and while paging back to its first
// message with «Cargar anteriores», and how long each takes.
import { spawnSync } from 'node:child_process';
import { openChromium, signIn, startSeededServer, takeLongTasks } from './support.mjs';

const CHANNEL = '80000000-0000-4000-8000-000000000001';
const DIRECCION = 'b0000000-0000-4000-8000-000000000001';
const ASISTENTE = 'b0000000-0000-4000-8000-000000000002';
const count = Number(process.env.BENCH_MESSAGES ?? 20000);
// Paging cost grows with every page shown; past this the run stops and says how far it got.
const limitMs = Number(process.env.BENCH_PAGING_SECONDS ?? 600) * 1000;

/** `count` text messages after the channel's own, over the last four months up to now. */
function seedMessages(db) {
  const now = Date.now();
  const step = Math.floor((120 * 86400000) / count);
  // Runs of one to four messages per author, so rows group as in a real conversation; the demo's
  // messages keep their own dates and stay first, as they already have the lowest sequences.
  const run = spawnSync('sqlite3', [db], {
    input: `PRAGMA busy_timeout = 5000;
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count}),
     base(s) AS (SELECT last_seq FROM channels WHERE id = '${CHANNEL}')
INSERT INTO channel_messages (id, channel_id, seq, kind, author_id, body, company_id, mentions, created_at, version)
SELECT printf('d%07x-0000-4000-8000-000000000001', i), '${CHANNEL}', s + i, 'text',
       CASE (i / (1 + i % 4)) % 2 WHEN 0 THEN '${DIRECCION}' ELSE '${ASISTENTE}' END,
       CASE i % 5
         WHEN 0 THEN 'Mensaje de carga ' || i || '.'
         WHEN 1 THEN 'Revisé el avance del proyecto ' || (i % 37) || ' y quedan pendientes los permisos del recinto.'
         WHEN 2 THEN 'Confirmado, lo vemos mañana a las ' || (9 + i % 9) || ':00.'
         WHEN 3 THEN 'Te dejo el enlace del presupuesto: https://ejemplo.mx/presupuestos/' || i
         ELSE 'Anotado. Le pido al proveedor la cotización actualizada con el ajuste de fechas y el anticipo del ' || (10 + i % 40) || ' %.'
       END,
       NULL, '[]', ${now} - (${count} - i) * ${step} - 60000, 1
FROM n, base;
UPDATE channels SET last_seq = (SELECT max(seq) FROM channel_messages WHERE channel_id = '${CHANNEL}') WHERE id = '${CHANNEL}';
COMMIT;
SELECT last_seq FROM channels WHERE id = '${CHANNEL}';`,
  });
  if (run.status !== 0) throw new Error(String(run.stderr));
  return Number(String(run.stdout).trim().split('\n').pop());
}

const server = await startSeededServer(0);
const lastSeq = seedMessages(server.db);
const browser = await openChromium();
const page = await browser.context.newPage();
const longTasks = () => takeLongTasks(page);
const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`;

function report(what, durations) {
  const over = durations.filter((d) => d > 50);
  console.log(
    `${what}: ${over.length} tareas de más de 50 ms (máx. ${Math.round(Math.max(0, ...durations))} ms) (presupuesto: 0 tareas largas de más de 50 ms)`,
  );
}

try {
  await signIn(page, server.base);

  const firstSeq = () => page.evaluate(() => Number(document.querySelector('.channel-messages [data-seq]')?.getAttribute('data-seq') ?? 0));
  const older = page.getByRole('button', { name: 'Cargar anteriores' });

  let started = performance.now();
  await page.goto(`${server.base}/c/corporativo/canal/${CHANNEL}`);
  await page.locator(`.channel-messages [data-seq="${lastSeq}"]`).waitFor();
  await older.waitFor();
  const opened = performance.now() - started;
  // Work the view starts right after showing (stream, read mark, cache) still belongs to opening.
  await page.waitForTimeout(1000);
  console.log(`Canal directo con ${count + 21} mensajes: abierto en ${seconds(opened)}`);
  report('Canal, al abrir', await longTasks());

  started = performance.now();
  let pages = 0;
  let slowest = 0;
  let stopped = false;
  while ((await older.count()) > 0) {
    if (performance.now() - started > limitMs) {
      stopped = true;
      break;
    }
    const before = await firstSeq();
    const clicked = performance.now();
    await older.click();
    // A page has arrived once an older message heads the list.
    await page.waitForFunction(
      (seq) => Number(document.querySelector('.channel-messages [data-seq]')?.getAttribute('data-seq') ?? seq) < seq,
      before,
      { timeout: 60000, polling: 'raf' },
    );
    slowest = Math.max(slowest, performance.now() - clicked);
    pages++;
  }
  const paged = performance.now() - started;
  const shown = await page.locator('.channel-messages [data-seq]').count();
  if (stopped) {
    console.log(
      `Canal, hacia el principio: detenido tras ${seconds(paged)} en ${pages} páginas con «Cargar anteriores», sin llegar al primer mensaje (la más lenta ${Math.round(slowest)} ms; ${shown} de ${count + 21} mensajes en pantalla)`,
    );
  } else {
    // Only rows near the view are drawn: the first message shows once the view is at the top.
    await page.evaluate(() => (document.querySelector('.channel-messages').scrollTop = 0));
    await page.waitForFunction(() => document.querySelector('.channel-messages [data-seq]')?.getAttribute('data-seq') === '1', null, { timeout: 10000 }).catch(() => undefined);
    if ((await firstSeq()) !== 1) throw new Error(`la conversación no llegó al primer mensaje (${await firstSeq()})`);
    console.log(
      `Canal, hasta el principio: ${pages} páginas con «Cargar anteriores» en ${seconds(paged)} (la más lenta ${Math.round(slowest)} ms; ${shown} mensajes en pantalla)`,
    );
  }
  report('Canal, al cargar cada página anterior', await longTasks());
} finally {
  await browser.close();
  server.stop();
}
