// `count` generated approval requests of the assistant in one company, straight into a tesela-api
// database: three of four pending for the general director, the rest approved, newest first one
// minute apart. Also a command: node bench/seed-approvals.mjs DB COUNT
import { spawnSync } from 'node:child_process';
import { resolve } from 'node:path';

export const company = 'c0000000-0000-4000-8000-000000000001';
const assistant = 'b0000000-0000-4000-8000-000000000002';
const direction = 'b0000000-0000-4000-8000-000000000001';
const generalDirector = '00000000-0000-4000-8000-000000000001';

// `db` is a SQLite file or a postgresql:// address.
export function seedApprovals(db, count) {
  const now = Date.now();
  const postgres = /^postgres(ql)?:\/\//.test(db);
  const id = postgres ? `'e' || lpad(i::text, 7, '0') || '-0000-4000-8000-000000000000'` : `printf('e%07d-0000-4000-8000-000000000000', i)`;
  const rows = postgres ? `FROM generate_series(1::bigint, ${count}) AS n(i)` : `FROM n`;
  const proposal = '{"concept":"Carga","dueOn":"2027-01-10","method":"transfer","payee":"Proveedor de carga"}';
  const insert = `INSERT INTO approval_requests (id, company_id, subject_type, title, summary, amount, currency, proposal,
                   subject_version, subject_hash, hash_algorithm, status, requested_by, requested_at, decided_by, decided_at,
                   approver_role_id, approver_role_name, allow_self_approval, evidence_count, updated_at, version)
SELECT ${id}, '${company}', 'payment', 'Pago de carga ' || i, 'Solicitud generada número ' || i,
       (i % 90000 + 100) || '.00', 'MXN', '${proposal}', 1, '${'ab'.repeat(32)}', 'sha256',
       CASE WHEN i % 4 = 0 THEN 'approved' ELSE 'pending' END, '${assistant}', ${now} - i * 60000,
       CASE WHEN i % 4 = 0 THEN '${direction}' ELSE NULL END, CASE WHEN i % 4 = 0 THEN ${now} - i * 60000 + 1000 ELSE NULL END,
       '${generalDirector}', 'Director General', 0, 0, ${now}, 1
${rows};`;
  if (postgres) {
    const seeded = spawnSync('psql', [db, '-q', '-v', 'ON_ERROR_STOP=1'], { input: `${insert}\nANALYZE approval_requests;` });
    if (seeded.status !== 0) throw new Error(String(seeded.stderr));
    return;
  }
  const run = spawnSync('sqlite3', [db], {
    input: `PRAGMA busy_timeout = 5000;
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count})
${insert}
COMMIT;
ANALYZE;`,
  });
  if (run.status !== 0) throw new Error(String(run.stderr));
}

if (process.argv[1] && resolve(process.argv[1]) === import.meta.filename) seedApprovals(process.argv[2], Number(process.argv[3]));
