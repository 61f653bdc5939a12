// `count` generated tasks in one company, straight into a tesela-api database: varied states,
// priorities, people and due days. Also a command: node bench/seed-tasks.mjs DB COUNT
import { spawnSync } from 'node:child_process';
import { resolve } from 'node:path';

export const company = 'c0000000-0000-4000-8000-000000000001';

export function seedTasks(db, count) {
  const today = Math.floor(Date.now() / 86400000);
  const now = Date.now();
  const sql = `PRAGMA busy_timeout = 5000;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count})
INSERT INTO tasks (id, company_id, title, description, status, priority, priority_rank, assignee_id, due_at,
                   due_all_day, due_day, task_type, requires_evidence, board_rank, status_changed_at, created_by,
                   created_at, updated_at)
SELECT printf('b%07d-0000-4000-8000-000000000000', i), '${company}', 'Tarea de carga ' || i, 'Descripción ' || i,
       CASE i % 5 WHEN 0 THEN 'pending' WHEN 1 THEN 'in_progress' WHEN 2 THEN 'blocked' WHEN 3 THEN 'done' ELSE 'cancelled' END,
       CASE i % 4 WHEN 0 THEN 'urgent' WHEN 1 THEN 'high' WHEN 2 THEN 'medium' ELSE 'low' END, i % 4,
       CASE i % 3 WHEN 0 THEN 'b0000000-0000-4000-8000-000000000001' WHEN 1 THEN 'b0000000-0000-4000-8000-000000000002' ELSE NULL END,
       CASE WHEN i % 7 = 0 THEN NULL ELSE (${today} + (i % 30) - 15) * 86400000 + 21600000 END, 1,
       CASE WHEN i % 7 = 0 THEN NULL ELSE ${today} + (i % 30) - 15 END,
       'general', 0, i * 1024, ${now} - (i % 60) * 86400000, 'b0000000-0000-4000-8000-000000000001', ${now}, ${now}
FROM n;`;
  const seeded = spawnSync('sqlite3', [db], { input: sql });
  if (seeded.status !== 0) throw new Error(String(seeded.stderr));
}

if (process.argv[1] && resolve(process.argv[1]) === import.meta.filename) seedTasks(process.argv[2], Number(process.argv[3]));
