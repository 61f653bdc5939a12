// The direct channel's pending items with 5,000 of them, in headless Chromium against a real
// tesela-api: long main-thread tasks (over 50 ms) while the pane opens, while it filters and while
// an item is dragged; and GET …/items at one connection beside its floor (the same SQL run straight
// on the database, plus JSON encoding of the same body, plus GET /health).
import { spawnSync } from 'node:child_process';
import { company, openChromium, reportLongTasks, signIn, startSeededServer, takeLongTasks } from './support.mjs';

const CHANNEL = '80000000-0000-4000-8000-000000000001';
const DIRECCION = 'b0000000-0000-4000-8000-000000000001';
const ASISTENTE = 'b0000000-0000-4000-8000-000000000002';
const count = Number(process.env.BENCH_ITEMS ?? 5000);
const RANK_STEP = 1024;
const LIST = `/api/v1/channels/${CHANNEL}/items?company=all&view=list&assignee=any&sort=rank`;

function sqlite(db, sql) {
  const run = spawnSync('sqlite3', [db], { input: `PRAGMA busy_timeout = 5000;\n${sql}`, maxBuffer: 256 * 1024 * 1024 });
  if (run.status !== 0) throw new Error(String(run.stderr));
  return String(run.stdout);
}

/** `count` open items after the demo's, in one company and General, some waiting, some overdue. */
function seedItems(db) {
  const now = Date.now();
  sqlite(
    db,
    `BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count}),
     base(num, rank) AS (SELECT (SELECT last_item_number FROM channels WHERE id = '${CHANNEL}'),
                                (SELECT COALESCE(MAX(sort_rank), 0) FROM channel_items WHERE channel_id = '${CHANNEL}'))
INSERT INTO channel_items (id, channel_id, number, title, status, level, company_id, due_at, due_all_day,
                           waiting_on_user_id, waiting_since, sort_rank, created_by, created_at, updated_at, version)
SELECT printf('e%07x-0000-4000-8000-000000000001', i), '${CHANNEL}', num + i, 'Pendiente de carga ' || i,
       CASE i % 7 WHEN 0 THEN 'waiting_reply' WHEN 1 THEN 'in_progress' ELSE 'new' END,
       CASE i % 9 WHEN 0 THEN 'urgent' WHEN 1 THEN 'high' WHEN 2 THEN 'low' ELSE 'normal' END,
       CASE i % 2 WHEN 0 THEN '${company}' ELSE NULL END,
       CASE i % 4 WHEN 0 THEN ${now} + (i % 30 - 10) * 86400000 ELSE NULL END, 1,
       CASE i % 7 WHEN 0 THEN CASE i % 2 WHEN 0 THEN '${DIRECCION}' ELSE '${ASISTENTE}' END ELSE NULL END,
       CASE i % 7 WHEN 0 THEN ${now} - (i % 96) * 3600000 ELSE NULL END,
       rank + i * ${RANK_STEP}, '${DIRECCION}', ${now} - i * 1000, ${now} - i * 1000, 1
FROM n, base;
INSERT INTO channel_item_assignees (item_id, user_id)
SELECT id, CASE number % 3 WHEN 0 THEN '${ASISTENTE}' ELSE '${DIRECCION}' END FROM channel_items WHERE id LIKE 'e%';
UPDATE channels SET last_item_number = (SELECT MAX(number) FROM channel_items WHERE channel_id = '${CHANNEL}') WHERE id = '${CHANNEL}';
COMMIT;`,
  );
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** The list's SQL as the server runs it (columns, seen mark, comment count, responsibles), timed in sqlite3. */
function sqlFloorMs(db) {
  const query = `SELECT i.id, i.number, i.version, i.title, i.description, i.status, i.level, i.company_id, i.due_at, i.due_all_day,
       i.waiting_on_user_id, i.waiting_since, i.waiting_answered, i.blocked_reason, i.focus_week, i.sort_rank, i.task_id,
       i.created_by, i.created_at, i.updated_at, i.deleted_at,
       (SELECT COUNT(*) FROM channel_item_comments k WHERE k.item_id = i.id AND k.deleted_at IS NULL),
       CASE WHEN COALESCE(s.seen_version, 0) < i.version THEN 1 ELSE 0 END,
       (SELECT group_concat(user_id) FROM channel_item_assignees a WHERE a.item_id = i.id)
FROM channel_items i LEFT JOIN channel_item_seen s ON s.item_id = i.id AND s.user_id = '${DIRECCION}'
WHERE i.channel_id = '${CHANNEL}' AND i.deleted_at IS NULL AND i.status IN ('new', 'in_progress', 'waiting_reply', 'blocked')
ORDER BY i.sort_rank, i.id LIMIT 501;`;
  const out = sqlite(db, `.timer on\n${Array.from({ length: 9 }, () => `.once /dev/null\n${query}`).join('\n')}`);
  const times = [...out.matchAll(/Run Time: real ([\d.]+)/g)].map((m) => Number(m[1]) * 1000);
  return median(times);
}

/** Median of `n` sequential reads through the page's own session (the same overhead on both). */
async function timedGet(page, base, path, n) {
  const times = [];
  let body;
  for (let i = 0; i < n; i++) {
    const started = performance.now();
    const res = await page.request.get(`${base}${path}`);
    body = await res.body();
    times.push(performance.now() - started);
    if (!res.ok()) throw new Error(`${path}: ${res.status()}`);
  }
  return { ms: median(times), body };
}

const server = await startSeededServer(0);
seedItems(server.db);
const browser = await openChromium();
const page = await browser.context.newPage();
const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`;
const pane = page.getByRole('region', { name: 'Pendientes', exact: true });
const handles = pane.getByRole('button', { name: /^Mover pendiente #\d+$/ });

try {
  await signIn(page, server.base);

  // The API first, with nothing else running.
  await timedGet(page, server.base, LIST, 3);
  const list = await timedGet(page, server.base, LIST, 30);
  const health = await timedGet(page, server.base, '/health', 30);
  const parsed = JSON.parse(list.body.toString());
  const encodeTimes = Array.from({ length: 15 }, () => {
    const started = performance.now();
    JSON.stringify(parsed);
    return performance.now() - started;
  });
  const sql = sqlFloorMs(server.db);
  const floor = sql + median(encodeTimes) + health.ms;
  // The pane fetches the open list in pages of 500; the first is timed.
  const total = Number(sqlite(server.db, `SELECT COUNT(*) FROM channel_items WHERE channel_id = '${CHANNEL}' AND deleted_at IS NULL AND status IN ('new', 'in_progress', 'waiting_reply', 'blocked');`).trim().split('\n').pop());
  console.log(
    `tesela-api: GET …/items, primera página de ${parsed.items.length} de ${total} pendientes abiertos (${list.body.length} bytes), 1 conexión: p50 ${list.ms.toFixed(1)} ms; piso ${floor.toFixed(1)} ms (SQL ${sql.toFixed(1)} + JSON ${median(encodeTimes).toFixed(1)} + /health ${health.ms.toFixed(1)}); razón ${(list.ms / floor).toFixed(2)} (presupuesto 1.5)`,
  );

  let started = performance.now();
  await page.goto(`${server.base}/c/corporativo/canal/${CHANNEL}?empresa=todas`);
  await handles.nth(2).waitFor({ timeout: 120_000 });
  console.log(`Pendientes del canal con ${total} abiertos: panel abierto en ${seconds(performance.now() - started)}`);
  // Work the pane starts right after showing (stream, seen marks, cache) still belongs to opening.
  await page.waitForTimeout(1000);
  reportLongTasks('Pendientes, al abrir', await takeLongTasks(page));

  started = performance.now();
  await pane.getByLabel('Vista').selectOption('esperando');
  await pane.getByRole('region', { name: /^Esperan mi respuesta \(\d+\)$/ }).waitFor({ timeout: 120_000 });
  await pane.getByLabel('Vista').selectOption('lista');
  await handles.nth(2).waitFor({ timeout: 120_000 });
  await pane.getByLabel('Buscar pendientes').fill('carga 4242');
  await pane.getByLabel('Buscar pendientes').press('Enter');
  await page.waitForURL(/[?&]q=carga/, { timeout: 120_000 });
  await pane.getByRole('listitem').filter({ hasText: 'Pendiente de carga 4242' }).first().waitFor({ timeout: 120_000 });
  await pane.getByLabel('Buscar pendientes').fill('');
  await pane.getByLabel('Buscar pendientes').press('Enter');
  await handles.nth(2).waitFor({ timeout: 120_000 });
  console.log(`Pendientes, filtros (vista, búsqueda y vuelta a la lista): ${seconds(performance.now() - started)}`);
  await page.waitForTimeout(500);
  reportLongTasks('Pendientes, al filtrar', await takeLongTasks(page));

  const from = await handles.nth(2).boundingBox();
  const to = await handles.first().boundingBox();
  const moved = page.waitForResponse((r) => r.url().endsWith('/move') && r.request().method() === 'POST', { timeout: 120_000 });
  started = performance.now();
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2 - 10, { steps: 4 });
  await page.mouse.move(to.x + to.width / 2, to.y - 4, { steps: 12 });
  await page.mouse.up();
  if (!(await moved).ok()) throw new Error('el movimiento no se guardó');
  console.log(`Pendientes, arrastre del tercero al inicio hasta guardarlo: ${seconds(performance.now() - started)}`);
  await page.waitForTimeout(1000);
  reportLongTasks('Pendientes, al arrastrar', await takeLongTasks(page));
} finally {
  await browser.close();
  server.stop();
}
