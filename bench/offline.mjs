// Offline layer against a real tesela-api in headless Chromium:
//  - start with a saved cache holding 5,000 tasks (offline and online): time until the list shows;
//  - an outbox of 1,000 queued edits: time until the server holds all of them.
import { randomUUID } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import { company, loadWholeList, openChromium, reportLongTasks, signIn, startSeededServer, takeLongTasks } from './support.mjs';

const tasks = Number(process.env.BENCH_TASKS ?? 5000);
const edits = Number(process.env.BENCH_EDITS ?? 1000);
const server = await startSeededServer(tasks);
const browser = await openChromium();
const page = await browser.context.newPage();
const base = server.base;
const listURL = `${base}/c/tesela-producciones/tareas?view=list&status=pending,in_progress,blocked,done,cancelled`;

// Every saved record whose key starts with `prefix`, as JSON.
const readSaved = (prefix) =>
  page.evaluate(
    (prefix) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open('tsl-offline', 1);
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const request = open.result.transaction('kv').objectStore('kv').getAll(IDBKeyRange.bound(prefix, `${prefix}\uffff`));
          request.onsuccess = () => {
            open.result.close();
            resolve(JSON.stringify(request.result));
          };
        };
      }),
    prefix,
  );

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Milliseconds from the start of the load until the list shows rows.
async function timedReload() {
  await page.reload({ waitUntil: 'commit' });
  const handle = await page.waitForFunction(() => (document.querySelector('.task-list .task-title') ? performance.now() : 0), undefined, {
    polling: 'raf',
    timeout: 30000,
  });
  return handle.jsonValue();
}

try {
  await signIn(page, base);
  await page.goto(listURL);
  await page.locator('.task-list').waitFor();
  await page.evaluate(() => navigator.serviceWorker.ready);
  const pages = await loadWholeList(page);

  // The saved copy is written at most every 2 s, and keeps only the first pages of a long list.
  const started = Date.now();
  let saved = 0;
  let bytes = 0;
  for (let steady = 0; steady < 3 && Date.now() - started < 30000; ) {
    const record = await readSaved('query-cache');
    const count = (record.match(/"title":"Tarea de carga /g) ?? []).length;
    steady = count > 0 && count === saved ? steady + 1 : 0;
    saved = count;
    bytes = record.length;
    await page.waitForTimeout(1000);
  }
  console.log(`Copia guardada: ${saved} de ${tasks} tareas de carga (${pages} páginas cargadas), ${(bytes / 1048576).toFixed(1)} MiB en JSON`);
  await takeLongTasks(page);

  for (const offline of [true, false]) {
    await browser.context.setOffline(offline);
    const times = [];
    const long = [];
    for (let i = 0; i < 3; i++) {
      times.push(await timedReload());
      long.push(...(await takeLongTasks(page)));
      await page.waitForTimeout(2500);
    }
    const what = offline ? 'sin conexión' : 'con conexión (verificando la sesión)';
    console.log(`Inicio con la copia guardada, ${what}: lista visible a los ${Math.round(median(times))} ms (mediana de 3: ${times.map(Math.round).join(', ')} ms)`);
    reportLongTasks(`Inicio con la copia guardada, ${what}`, long);
  }

  // An outbox of queued edits written as the application keeps it, then sent on an ordinary start.
  // The page written from is of the same origin but does not run the application, so nothing
  // rewrites the outbox; the server first finishes the list refreshes of the starts above.
  await page.goto(`${base}/manifest.webmanifest`);
  const me = await (await page.request.get(`${base}/api/v1/auth/me`, { timeout: 300000 })).json();
  const now = new Date().toISOString();
  // Open tasks only (generated task i is open when i % 5 is 0, 1 or 2): closed ones refuse edits.
  const open = Array.from({ length: tasks }, (_, i) => i + 1).filter((i) => i % 5 <= 2);
  if (open.length < edits) throw new Error(`hacen falta más tareas para ${edits} ediciones`);
  const entries = open.slice(0, edits).map((i) => {
    const taskId = `b${String(i).padStart(7, '0')}-0000-4000-8000-000000000000`;
    const title = `Tarea de carga ${i} editada`;
    return {
      id: randomUUID(),
      userId: me.user.id,
      type: 'tasks.update',
      companyId: company,
      payload: { taskId, title, changes: { title } },
      expectedVersion: 1,
      entityKey: `task:${taskId}`,
      label: `Editar tarea «${title}»`,
      createdAt: now,
      attempts: 0,
      status: 'pending',
      nextAttemptAt: null,
      error: null,
    };
  });
  await page.evaluate(
    (record) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open('tsl-offline', 1);
        open.onsuccess = () => {
          const tx = open.result.transaction('kv', 'readwrite');
          tx.objectStore('kv').put(record, 'outbox');
          tx.oncomplete = () => {
            open.result.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
    { v: 1, userId: me.user.id, entries },
  );
  const sentAt = Date.now();
  await page.goto(`${base}/c/tesela-producciones/mi-dia`);
  const edited = () =>
    Number(spawnSync('sqlite3', [server.db, "SELECT count(*) FROM tasks WHERE title LIKE '% editada' AND version = 2;"]).stdout.toString().trim());
  let done = 0;
  let last = -1;
  let lastChange = Date.now();
  while (Date.now() - lastChange < 60000) {
    done = edited();
    if (done >= edits) break;
    if (done !== last) [last, lastChange] = [done, Date.now()];
    await new Promise((r) => setTimeout(r, 200));
  }
  const seconds = (Date.now() - sentAt) / 1000;
  console.log(`Envío de ${edits} ediciones en cola: ${done} aplicadas en ${seconds.toFixed(1)} s (${Math.round(done / seconds)} por segundo)`);
  reportLongTasks('Envío de la cola', await takeLongTasks(page));
  if (done < edits) {
    console.log('La cola dejó de avanzar:', (await readSaved('outbox'))?.slice(0, 600));
    process.exitCode = 1;
  }
} finally {
  await browser.close();
  server.stop();
}
