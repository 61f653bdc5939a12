// `companies` companies (the demo ones and generated ones) with `count` tasks each, for the daily
// closure benchmark: direccion@ holds My Day in all of them. Tasks: 20 % done over the last 60
// days, 1 % blocked, created over the last 30 days. SQLite only. Also a command:
// node bench/seed-closures.mjs DB COMPANIES COUNT
import { spawnSync } from 'node:child_process';
import { resolve } from 'node:path';

const direction = 'b0000000-0000-4000-8000-000000000001';
export const companyId = (n) => `c${String(n).padStart(7, '0')}-0000-4000-8000-000000000000`;

export function seedClosureCompanies(db, companies, count) {
  const now = Date.now();
  const sql = [`PRAGMA busy_timeout = 5000;`, `BEGIN;`, `DROP TRIGGER IF EXISTS task_search_insert;`];
  const ids = [];
  for (let n = 1; n <= companies; n++) {
    const id = companyId(n);
    ids.push(id);
    sql.push(`INSERT INTO companies (id, code, slug, name, color, created_at) VALUES ('${id}', 'B${n}', 'banco-${n}', 'Empresa de carga ${n}', '#2563eb', '2026-01-05T15:00:00Z');`);
    sql.push(`INSERT INTO memberships (user_id, company_id, role, created_at) VALUES ('${direction}', '${id}', 'direccion', ${now});`);
    for (const p of ['my_day:read', 'my_day:create', 'my_day:update', 'my_day:approve', 'my_day:export', 'tasks:read', 'finance:read', 'approvals:read'])
      sql.push(`INSERT INTO membership_permissions (user_id, company_id, permission) VALUES ('${direction}', '${id}', '${p}');`);
    sql.push(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count})
INSERT INTO tasks (id, company_id, title, description, status, priority, priority_rank, assignee_id, due_at, due_all_day, due_day,
                   task_type, requires_evidence, board_rank, status_changed_at, created_by, created_at, updated_at)
SELECT printf('t%03d%04d-0000-4000-8000-', ${n}, i / 1000) || printf('%012d', i), '${id}', 'Tarea de carga ' || i, '',
       CASE WHEN i % 5 = 0 THEN 'done' WHEN i % 100 = 1 THEN 'blocked' WHEN i % 2 = 0 THEN 'in_progress' ELSE 'pending' END,
       'medium', 2, CASE i % 2 WHEN 0 THEN '${direction}' ELSE NULL END,
       (${Math.floor(now / 86400000)} + (i % 30) - 15) * 86400000 + 21600000, 1, ${Math.floor(now / 86400000)} + (i % 30) - 15,
       'general', 0, i * 1024, ${now} - (i % 60) * 86400000 - (i % 1000) * 1000, '${direction}', ${now} - (i % 30) * 86400000, ${now}
FROM n;`);
  }
  sql.push(`COMMIT;`, `ANALYZE;`);
  const run = spawnSync('sqlite3', [db], { input: sql.join('\n') });
  if (run.status !== 0) throw new Error(String(run.stderr));
  return ids;
}

if (process.argv[1] && resolve(process.argv[1]) === import.meta.filename)
  console.log(seedClosureCompanies(process.argv[2], Number(process.argv[3]), Number(process.argv[4])).join(','));
