#!/usr/bin/env bash
# Global search over 100,000 searchable records (tasks and projects across the demo companies): the
# time the server takes at start to rebuild an emptied index, then GET /api/v1/search with one- and
# two-word prefix queries at 1 and 20 concurrent clients, p50 and p95 of each beside /health.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${TESELA_API_BIN:-build/apps/api/tesela-api}"
records="${BENCH_SEARCH_RECORDS:-100000}"
dir=$(mktemp -d)
port=$((20000 + RANDOM % 20000))
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT
export TESELA_TOTP_KEY=$(openssl rand -hex 32)
export TESELA_DEMO_PASSWORD=bench-tesela-2026
export TESELA_DEMO_TOTP_SECRET=JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP
db="$dir/bench.db"

start() {
  "$bin" --port "$port" --db "$db" "$@" >"$dir/out.log" 2>"$dir/requests.log" &
  pid=$!
  for _ in $(seq 1 6000); do
    grep -q "escuchando en" "$dir/out.log" 2>/dev/null && return
    sleep 0.05
  done
  echo "tesela-api no arrancó" >&2
  cat "$dir/out.log" >&2
  exit 1
}
stop() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}

# The demo data, then the records loaded straight into the tables, and the index emptied.
start --seed demo
stop
projects=$((records / 10))
tasks=$((records - projects))
sqlite3 "$db" >/dev/null <<SQL
PRAGMA busy_timeout = 5000;
BEGIN;
DROP TRIGGER IF EXISTS task_search_insert;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $tasks)
INSERT INTO tasks (id, company_id, title, description, status, priority, priority_rank, due_all_day, task_type,
                   requires_evidence, board_rank, status_changed_at, created_by, created_at, updated_at)
SELECT printf('b%07d-0000-4000-8000-000000000000', i),
       printf('c0000000-0000-4000-8000-%012d', 1 + i % 3),
       CASE i % 4 WHEN 0 THEN 'Camión de ' WHEN 1 THEN 'Producción de ' WHEN 2 THEN 'Presupuesto de ' ELSE 'Revisión de ' END
         || CASE i % 5 WHEN 0 THEN 'gira' WHEN 1 THEN 'boda' WHEN 2 THEN 'feria' WHEN 3 THEN 'video' ELSE 'concierto' END || ' ' || i,
       'Detalle número ' || i || ' con logística y proveedores',
       'pending', 'medium', 2, 0, 'general', 0, i * 1024, 0, 'b0000000-0000-4000-8000-000000000001', i, i
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $projects)
INSERT INTO projects (id, company_id, seq, code, name, description, kind, status, confidentiality, created_by, created_at,
                      updated_at, version)
SELECT printf('a%07d-0000-4000-8000-000000000000', i), printf('c0000000-0000-4000-8000-%012d', 1 + i % 3), 100000 + i,
       'B-' || i, CASE i % 2 WHEN 0 THEN 'Gira de camión ' ELSE 'Producción anual ' END || i, 'Proyecto de carga', 'general',
       'active', CASE WHEN i % 10 = 0 THEN 'restricted' ELSE 'normal' END, 'b0000000-0000-4000-8000-000000000001', i, i, 1
FROM n;
COMMIT;
DELETE FROM search_entries;
SQL

t0=$(date +%s%N)
start
t1=$(date +%s%N)
echo "tesela-api: búsqueda sobre $records registros (SQLite)"
echo "arranque con reconstrucción del índice: $(( (t1 - t0) / 1000000 )) ms ($(grep -o 'reconstruido ([0-9]* registros)' "$dir/out.log"))"

code=$(oathtool --totp -b "$TESELA_DEMO_TOTP_SECRET")
PORT="$port" CODE="$code" RUNS="${BENCH_SEARCH_RUNS:-200}" node --input-type=module -e '
const base = `http://127.0.0.1:${process.env.PORT}`;
const login = await fetch(base + "/api/v1/auth/login", { method: "POST", headers: { "Content-Type": "application/json" },
  body: JSON.stringify({ email: "direccion@demo.tesela.mx", password: "bench-tesela-2026", clientType: "desktop",
    deviceLabel: "bench", totpCode: process.env.CODE }) });
const token = (await login.json()).token;
const headers = { Authorization: `Bearer ${token}` };
const runs = Number(process.env.RUNS);
async function call(path) {
  const res = await fetch(base + path, { headers });
  await res.text();
  if (!res.ok) throw new Error(`${path}: ${res.status}`);
}
async function time(name, path, clients) {
  for (let i = 0; i < 5; i++) await call(path);
  const ms = [];
  let left = runs;
  await Promise.all(Array.from({ length: clients }, async () => {
    while (left-- > 0) {
      const t = performance.now();
      await call(path);
      ms.push(performance.now() - t);
    }
  }));
  ms.sort((a, b) => a - b);
  return { name: `${name}, ${clients} cliente${clients > 1 ? "s" : ""}`, p50: ms[Math.floor(ms.length / 2)], p95: ms[Math.floor(ms.length * 0.95)] };
}
const rows = [];
for (const clients of [1, 20]) {
  rows.push(await time("/health", "/health", clients));
  rows.push(await time("«camion», 5 por grupo", "/api/v1/search?q=camion&limit=5", clients));
  rows.push(await time("«prod gira», 5 por grupo", "/api/v1/search?q=prod%20gira&limit=5", clients));
  rows.push(await time("«presu boda», 20 por grupo", "/api/v1/search?q=presu%20boda&limit=20", clients));
}
for (const r of rows) console.log(`${r.name.padEnd(36)} p50 ${r.p50.toFixed(2).padStart(8)} ms  p95 ${r.p95.toFixed(2).padStart(8)} ms`);
'
