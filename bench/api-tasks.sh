#!/usr/bin/env bash
# GET /api/v1/tasks (first page of 50) and /api/v1/tasks/board for a company with 10,000 tasks,
# under wrk with 100 connections on loopback (budget for reads: p99 <= 20 ms).
set -euo pipefail
cd "$(dirname "$0")/.."
count="${BENCH_TASKS:-10000}"
source bench/api-server.sh
company=c0000000-0000-4000-8000-000000000001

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

token=$(desktop_token)

for path in /api/v1/tasks /api/v1/tasks/board; do
  bytes=$(curl -sf "http://127.0.0.1:$port$path" -H "Authorization: Bearer $token" -H "X-Company-Id: $company" | wc -c)
  echo "tesela-api: GET $path, $count tareas en una empresa, respuesta de $bytes bytes, wrk 100 conexiones, $duration"
  wrk_read "$path" -H "Authorization: Bearer $token" -H "X-Company-Id: $company"
done
