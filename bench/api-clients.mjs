// Clients with 50,000 identities, against a real tesela-api through a signed-in browser session:
// POST …/duplicates/check and GET …/company-contacts?q= at one connection beside their floors (the
// same SQL run straight on the database, plus JSON encoding of the same body, plus GET /health).
// The list in the browser is measured by clients-ui.mjs.
import { spawnSync } from 'node:child_process';
import { seedClients } from './seed-clients.mjs';
import { company, openChromium, signIn, startSeededServer } from './support.mjs';

const count = Number(process.env.BENCH_IDENTITIES ?? 50000);

function sqlite(db, sql) {
  const run = spawnSync('sqlite3', [db], { input: `PRAGMA busy_timeout = 5000;\n${sql}`, maxBuffer: 256 * 1024 * 1024 });
  if (run.status !== 0) throw new Error(String(run.stderr));
  return String(run.stdout);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Median run time of `query` in sqlite3, over nine runs. */
function sqlMs(db, query) {
  const out = sqlite(db, `.timer on\n${Array.from({ length: 9 }, () => `.once /dev/null\n${query}`).join('\n')}`);
  return median([...out.matchAll(/Run Time: real ([\d.]+)/g)].map((m) => Number(m[1]) * 1000));
}

/** Median of `n` sequential requests through the page's own session (the same overhead on both). */
async function timed(page, url, n, options = {}) {
  const times = [];
  let body;
  for (let i = 0; i < n; i++) {
    const started = performance.now();
    const res = await page.request.fetch(url, options);
    body = await res.body();
    times.push(performance.now() - started);
    if (!res.ok()) throw new Error(`${url}: ${res.status()} ${body}`);
  }
  return { ms: median(times), body };
}

function report(what, measured, sql, health) {
  const parsed = JSON.parse(measured.body.toString());
  const encode = median(Array.from({ length: 15 }, () => {
    const started = performance.now();
    JSON.stringify(parsed);
    return performance.now() - started;
  }));
  const floor = sql + encode + health;
  console.log(
    `tesela-api: ${what} (${measured.body.length} bytes), 1 conexión: p50 ${measured.ms.toFixed(1)} ms; piso ${floor.toFixed(1)} ms (SQL ${sql.toFixed(1)} + JSON ${encode.toFixed(2)} + /health ${health.toFixed(1)}); razón ${(measured.ms / floor).toFixed(2)} (presupuesto 1.5)`,
  );
}

const server = await startSeededServer(0);
seedClients(server.db, count);
sqlite(server.db, 'ANALYZE;');
const browser = await openChromium();
const page = await browser.context.newPage();

try {
  await signIn(page, server.base);
  const csrf = (await browser.context.cookies()).find((c) => c.name === 'tsl_csrf')?.value ?? '';
  const headers = { 'X-Company-Id': company, 'Content-Type': 'application/json', 'X-CSRF-Token': csrf };
  const health = (await timed(page, `${server.base}/health`, 30)).ms;

  // A person typed in full: the e-mail and phone of one identity, a name shared by thousands.
  const check = { subjectType: 'contact', firstName: 'Cliente', lastName: 'De carga 30006', email: 'cliente30006@carga.mx', phone: '55 0003 0006' };
  const checkUrl = `${server.base}/api/v1/crm/duplicates/check`;
  await timed(page, checkUrl, 3, { method: 'POST', headers, data: check });
  const checked = await timed(page, checkUrl, 30, { method: 'POST', headers, data: check });
  const checkSql =
    sqlMs(server.db, `SELECT x.id, x.first_name, x.last_name, x.email_normalized, x.phone_e164, x.name_folded, x.created_at FROM crm_contacts x
WHERE x.merged_into_id IS NULL AND (x.email_normalized = 'cliente30006@carga.mx' OR x.phone_e164 = '+525500030006' OR x.name_folded = 'cliente de carga 30006')
ORDER BY x.created_at LIMIT 50;`) +
    sqlMs(server.db, `SELECT x.id FROM crm_contact_channels ch JOIN crm_contacts x ON x.id = ch.contact_id WHERE x.merged_into_id IS NULL
AND ((ch.type = 'email' AND ch.value_normalized = 'cliente30006@carga.mx') OR (ch.type IN ('phone', 'whatsapp') AND ch.value_normalized = '+525500030006')) LIMIT 50;`);
  report(`POST …/duplicates/check con ${count} identidades`, checked, checkSql, health);

  // A search that walks the whole directory: a name fragment most rows share, first page of 50.
  const searchUrl = `${server.base}/api/v1/crm/company-contacts?q=carga%2049&limit=50`;
  await timed(page, searchUrl, 3, { headers });
  const searched = await timed(page, searchUrl, 30, { headers });
  const searchSql = sqlMs(
    server.db,
    `SELECT r.id, r.company_id, r.subject_type, r.contact_id, r.organization_id, r.relationship_type, r.status, r.owner_user_id,
       u.display_name, r.source, r.tags, r.notes, r.created_at, r.deleted_at, r.merged_into_id, r.version,
       (SELECT MAX(i.occurred_at) FROM crm_interactions i WHERE i.company_contact_id = r.id AND i.deleted_at IS NULL),
       x.first_name, x.last_name, x.job_title, x.email, x.phone_e164, xo.legal_name, xo.trade_name, o.legal_name,
       o.trade_name, o.rfc, COALESCE(x.name_folded, o.trade_folded, o.name_folded)
FROM crm_company_contacts r LEFT JOIN crm_contacts x ON x.id = r.contact_id LEFT JOIN crm_organizations xo ON xo.id = x.organization_id
     LEFT JOIN crm_organizations o ON o.id = r.organization_id LEFT JOIN users u ON u.id = r.owner_user_id
WHERE r.merged_into_id IS NULL AND r.company_id IN ('${company}') AND r.deleted_at IS NULL
  AND (x.name_folded LIKE '%carga 49%' ESCAPE '\\' OR o.name_folded LIKE '%carga 49%' ESCAPE '\\' OR o.trade_folded LIKE '%carga 49%' ESCAPE '\\'
       OR x.email_normalized LIKE '%carga 49%' ESCAPE '\\' OR o.rfc_normalized LIKE '%CARGA49%' ESCAPE '\\')
ORDER BY COALESCE(x.name_folded, o.trade_folded, o.name_folded), r.id LIMIT 51;`,
  );
  report(`GET …/company-contacts?q=carga 49 con ${count} identidades`, searched, searchSql, health);

} finally {
  await browser.close();
  server.stop();
}
