#!/usr/bin/env bash
# GET /api/v1/tasks (first page of 50) and /api/v1/tasks/board for a company with 10,000 tasks,
# under wrk with 100 connections on loopback (budget for reads: p99 <= 20 ms).
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${TESELA_API_BIN:-build/apps/api/tesela-api}"
duration="${BENCH_DURATION:-10s}"
count="${BENCH_TASKS:-10000}"
dir=$(mktemp -d)
port=$((20000 + RANDOM % 20000))
cleanup() {
  if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

export TESELA_TOTP_KEY=$(openssl rand -hex 32)
export TESELA_DEMO_PASSWORD=bench-tesela-2026
company=c0000000-0000-4000-8000-000000000001
"$bin" --port "$port" --db "$dir/bench.db" --seed demo --threads 128 >"$dir/out.log" 2>"$dir/requests.log" &
pid=$!
for _ in $(seq 1 100); do
  grep -q "escuchando en" "$dir/out.log" 2>/dev/null && break
  sleep 0.1
done

# The tasks go straight into the database: varied states, priorities, people and due days.
now_ms=$(($(date +%s) * 1000))
today=$((now_ms / 86400000))
sqlite3 "$dir/bench.db" >/dev/null <<SQL
PRAGMA busy_timeout = 5000;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $count)
INSERT INTO tasks (id, company_id, title, description, status, priority, priority_rank, assignee_id, due_at,
                   due_all_day, due_day, task_type, requires_evidence, board_rank, status_changed_at, created_by,
                   created_at, updated_at)
SELECT printf('b%07d-0000-4000-8000-000000000000', i), '$company', 'Tarea de carga ' || i, 'Descripción ' || i,
       CASE i % 5 WHEN 0 THEN 'pending' WHEN 1 THEN 'in_progress' WHEN 2 THEN 'blocked' WHEN 3 THEN 'done' ELSE 'cancelled' END,
       CASE i % 4 WHEN 0 THEN 'urgent' WHEN 1 THEN 'high' WHEN 2 THEN 'medium' ELSE 'low' END, i % 4,
       CASE i % 3 WHEN 0 THEN 'u0000000-0000-4000-8000-000000000001' WHEN 1 THEN 'u0000000-0000-4000-8000-000000000002' ELSE NULL END,
       CASE WHEN i % 7 = 0 THEN NULL ELSE ($today + (i % 30) - 15) * 86400000 + 21600000 END, 1,
       CASE WHEN i % 7 = 0 THEN NULL ELSE $today + (i % 30) - 15 END,
       'general', 0, i * 1024, $now_ms - (i % 60) * 86400000, 'u0000000-0000-4000-8000-000000000001', $now_ms, $now_ms
FROM n;
SQL

token=$(curl -sf -X POST "http://127.0.0.1:$port/api/v1/auth/login" -H 'Content-Type: application/json' \
  -d '{"email":"direccion@demo.tesela.mx","password":"bench-tesela-2026","clientType":"desktop","deviceLabel":"wrk"}' |
  node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).token))')

for path in /api/v1/tasks /api/v1/tasks/board; do
  bytes=$(curl -sf "http://127.0.0.1:$port$path" -H "Authorization: Bearer $token" -H "X-Company-Id: $company" | wc -c)
  echo "tesela-api: GET $path, $count tareas en una empresa, respuesta de $bytes bytes, wrk 100 conexiones, $duration"
  wrk -t2 -c100 -d"$duration" --latency -H "Authorization: Bearer $token" -H "X-Company-Id: $company" \
    "http://127.0.0.1:$port$path" | tee "$dir/wrk.txt" | grep -E "Requests/sec|50%|90%|99%|Non-2xx|Socket errors" || true
  p99=$(awk '$1=="99%"{print $2}' "$dir/wrk.txt")
  echo "p99: $p99 (presupuesto 20 ms)"
done
