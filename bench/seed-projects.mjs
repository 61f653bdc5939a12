// `count` generated projects in one company with the generated tasks spread over them, straight
// into a tesela-api SQLite file. Also a command: node bench/seed-projects.mjs DB COUNT
import { spawnSync } from 'node:child_process';
import { resolve } from 'node:path';
import { company } from './seed-tasks.mjs';

export function seedProjects(db, count) {
  const now = Date.now();
  const project = (expr) => `printf('e%07d-0000-4000-8000-000000000000', ${expr})`;
  const sql = `PRAGMA busy_timeout = 5000;
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count})
INSERT INTO projects (id, company_id, seq, code, name, kind, status, owner_id, confidentiality, starts_on, ends_on,
                      budget_cents, currency, created_at, updated_at)
SELECT ${project('i')}, '${company}', 1000 + i, printf('TSLP-P%05d', 1000 + i), 'Proyecto de carga ' || i, 'general',
       CASE i % 3 WHEN 0 THEN 'planning' WHEN 1 THEN 'active' ELSE 'on_hold' END,
       'b0000000-0000-4000-8000-000000000001', CASE WHEN i % 10 = 0 THEN 'restricted' ELSE 'normal' END,
       '2026-01-15', CASE WHEN i % 4 = 0 THEN NULL ELSE '2027-03-01' END, CASE WHEN i % 2 = 0 THEN i * 100000 ELSE NULL END,
       CASE WHEN i % 2 = 0 THEN 'MXN' ELSE NULL END, ${now} - i * 1000, ${now}
FROM n;
UPDATE tasks SET project_id = ${project(`1 + (CAST(substr(id, 2, 7) AS INTEGER) % ${count})`)} WHERE id LIKE 'b%';
COMMIT;`;
  const run = spawnSync('sqlite3', [db], { input: sql });
  if (run.status !== 0) throw new Error(String(run.stderr));
}

if (process.argv[1] && resolve(process.argv[1]) === import.meta.filename) seedProjects(process.argv[2], Number(process.argv[3]));
