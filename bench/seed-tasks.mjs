// `count` generated tasks in one company, straight into a tesela-api database: varied states,
// priorities, people and due days. Also a command: node bench/seed-tasks.mjs DB COUNT
import { spawnSync } from 'node:child_process';
import { resolve } from 'node:path';

export const company = 'c0000000-0000-4000-8000-000000000001';

// `db` is a SQLite file or a postgresql:// address.
export function seedTasks(db, count) {
  const today = Math.floor(Date.now() / 86400000);
  const now = Date.now();
  const postgres = /^postgres(ql)?:\/\//.test(db);
  const id = postgres ? `'b' || lpad(i::text, 7, '0') || '-0000-4000-8000-000000000000'` : `printf('b%07d-0000-4000-8000-000000000000', i)`;
  const rows = postgres
    ? `FROM generate_series(1::bigint, ${count}) AS n(i)`
    : `FROM n`;
  const insert = `INSERT INTO tasks (id, company_id, title, description, status, priority, priority_rank, assignee_id, due_at,
                   due_all_day, due_day, task_type, requires_evidence, board_rank, status_changed_at, created_by,
                   created_at, updated_at)
SELECT ${id}, '${company}', 'Tarea de carga ' || i, 'Descripción ' || i,
       CASE i % 5 WHEN 0 THEN 'pending' WHEN 1 THEN 'in_progress' WHEN 2 THEN 'blocked' WHEN 3 THEN 'done' ELSE 'cancelled' END,
       CASE i % 4 WHEN 0 THEN 'urgent' WHEN 1 THEN 'high' WHEN 2 THEN 'medium' ELSE 'low' END, i % 4,
       CASE i % 3 WHEN 0 THEN 'b0000000-0000-4000-8000-000000000001' WHEN 1 THEN 'b0000000-0000-4000-8000-000000000002' ELSE NULL END,
       CASE WHEN i % 7 = 0 THEN NULL ELSE (${today} + (i % 30) - 15) * 86400000 + 21600000 END, 1,
       CASE WHEN i % 7 = 0 THEN NULL ELSE ${today} + (i % 30) - 15 END,
       'general', 0, i * 1024, ${now} - (i % 60) * 86400000, 'b0000000-0000-4000-8000-000000000001', ${now}, ${now}
${rows};`;
  if (postgres) {
    const seeded = spawnSync('psql', [db, '-q', '-v', 'ON_ERROR_STOP=1'], { input: `${insert}\nANALYZE tasks;` });
    if (seeded.status !== 0) throw new Error(String(seeded.stderr));
    return;
  }
  // The search index's trigger folds text with a function of the server's own, which the sqlite3
  // tool lacks: it is set aside while loading and the rows are indexed here, folded as the server
  // would (the generated text is ASCII but for the ó of «Descripción»).
  const sqlite = (input) => {
    const run = spawnSync('sqlite3', [db], { input });
    if (run.status !== 0) throw new Error(String(run.stderr));
    return String(run.stdout);
  };
  const trigger = sqlite(`SELECT sql || ';' FROM sqlite_master WHERE type = 'trigger' AND name = 'task_search_insert';`);
  sqlite(`PRAGMA busy_timeout = 5000;
BEGIN;
DROP TRIGGER IF EXISTS task_search_insert;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count})
${insert}
INSERT INTO task_search (id, body)
  SELECT id, lower(title || ' ' || replace(description, 'ó', 'o')) FROM tasks WHERE id LIKE 'b%';
${trigger}
COMMIT;`);
}

if (process.argv[1] && resolve(process.argv[1]) === import.meta.filename) seedTasks(process.argv[2], Number(process.argv[3]));
