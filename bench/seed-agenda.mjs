// `count` generated events of Tesela Producciones on its company calendar, straight into a tesela-api
// database, spread over `days` Mexico City days from `firstDay` (UTC−6) between 08:00 and 20:00, in
// heavy overlaps (one to three hours long, several at the same time), each with one attendee.
// Also a command: node bench/seed-agenda.mjs DB COUNT DAYS FIRST_DAY
import { spawnSync } from 'node:child_process';
import { resolve } from 'node:path';

export const company = 'c0000000-0000-4000-8000-000000000001';
const calendar = '50000000-0000-4000-8000-000000000002';
const direction = 'b0000000-0000-4000-8000-000000000001';
const assistant = 'b0000000-0000-4000-8000-000000000002';

// `db` is a SQLite file or a postgresql:// address.
export function seedAgenda(db, count, days, firstDay) {
  const start = Date.parse(`${firstDay}T08:00:00-06:00`);
  const postgres = /^postgres(ql)?:\/\//.test(db);
  const id = postgres ? `'e' || lpad(i::text, 7, '0') || '-0000-4000-8000-00000000a9e0'` : `printf('e%07d-0000-4000-8000-00000000a9e0', i)`;
  const rows = postgres ? `FROM generate_series(1::bigint, ${count}) AS n(i)` : `FROM n`;
  const at = `${start} + (i % ${days}) * 86400000 + ((i * 7) % 48) * 900000`;
  const insert = `INSERT INTO calendar_events (id, company_id, calendar_id, kind, status, privacy, title, location, starts_at, ends_at,
                   all_day, timezone, responsible_user_id, organizer_user_id, reminder_offsets, ical_uid, created_at, updated_at, version)
SELECT ${id}, '${company}', '${calendar}', 'meeting', CASE WHEN i % 9 = 0 THEN 'tentative' ELSE 'confirmed' END, 'normal',
       'Reunión generada ' || i, 'Sala ' || (i % 5), ${at}, ${at} + (1 + i % 3) * 3600000, 0, 'America/Mexico_City',
       '${direction}', '${direction}', '30', 'gen-' || i, ${start}, ${start}, 1
${rows};
INSERT INTO calendar_event_attendees (id, event_id, user_id, display_name, response, notify, position)
SELECT 'a' || substr(id, 2), id, '${assistant}', 'Julián Pérez Soto', 'needs_action', 1, 1 FROM calendar_events WHERE ical_uid LIKE 'gen-%';`;
  if (postgres) {
    const seeded = spawnSync('psql', [db, '-q', '-v', 'ON_ERROR_STOP=1'], { input: `${insert}\nANALYZE calendar_events;` });
    if (seeded.status !== 0) throw new Error(String(seeded.stderr));
    return;
  }
  const run = spawnSync('sqlite3', [db], {
    input: `PRAGMA busy_timeout = 5000;
BEGIN;
CREATE TEMP TABLE n AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count}) SELECT i FROM n;
${insert}
COMMIT;
ANALYZE;`,
  });
  if (run.status !== 0) throw new Error(String(run.stderr));
}

if (process.argv[1] && resolve(process.argv[1]) === import.meta.filename)
  seedAgenda(process.argv[2], Number(process.argv[3]), Number(process.argv[4]), process.argv[5]);
