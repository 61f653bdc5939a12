// `count` generated people, each a client of one company, straight into a tesela-api SQLite file.
// Also a command: node bench/seed-clients.mjs DB COUNT
import { spawnSync } from 'node:child_process';
import { resolve } from 'node:path';
import { company } from './seed-tasks.mjs';

export function seedClients(db, count) {
  const now = Date.now();
  const contact = `printf('c%07d-0000-4000-8000-000000000000', i)`;
  const sql = `PRAGMA busy_timeout = 5000;
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count})
INSERT INTO crm_contacts (id, first_name, last_name, job_title, email, email_normalized, phone, phone_e164, phone_digits,
                          name_folded, created_at, updated_at)
SELECT ${contact}, 'Cliente', 'De carga ' || i, 'Compras', 'cliente' || i || '@carga.mx', 'cliente' || i || '@carga.mx',
       '55' || printf('%08d', i), '+5255' || printf('%08d', i), '55' || printf('%08d', i), 'cliente de carga ' || i, ${now}, ${now}
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count})
INSERT INTO crm_company_contacts (id, company_id, subject_type, contact_id, relationship_type, status, owner_user_id, tags,
                                  created_by, created_at, updated_at)
SELECT printf('d%07d-0000-4000-8000-000000000000', i), '${company}', 'contact', ${contact},
       CASE i % 3 WHEN 0 THEN 'client' WHEN 1 THEN 'prospect' ELSE 'supplier' END,
       CASE WHEN i % 9 = 0 THEN 'inactive' ELSE 'active' END,
       'b0000000-0000-4000-8000-000000000001', CASE WHEN i % 5 = 0 THEN '["boda","2027"]' ELSE '[]' END,
       'b0000000-0000-4000-8000-000000000001', ${now} - i * 1000, ${now}
FROM n;
COMMIT;`;
  const run = spawnSync('sqlite3', [db], { input: sql });
  if (run.status !== 0) throw new Error(String(run.stderr));
}

if (process.argv[1] && resolve(process.argv[1]) === import.meta.filename) seedClients(process.argv[2], Number(process.argv[3]));
