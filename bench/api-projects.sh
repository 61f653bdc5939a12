#!/usr/bin/env bash
# GET /api/v1/projects (first page of 100, with task counts and allowedActions) for a company with
# 2,000 projects and 50,000 tasks: rps, p50 and p99 at 1 and 10 connections beside /health at 1,
# then wrk_read at 100. SQLite only.
set -euo pipefail
cd "$(dirname "$0")/.."
projects="${BENCH_PROJECTS:-2000}"
tasks="${BENCH_TASKS:-50000}"
source bench/api-server.sh
company=c0000000-0000-4000-8000-000000000001

node bench/seed-tasks.mjs "$db" "$tasks"
now=$(($(date +%s) * 1000))
sqlite3 "$db" <<SQL
PRAGMA busy_timeout = 5000;
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $projects)
INSERT INTO projects (id, company_id, seq, code, name, kind, status, owner_id, confidentiality, created_at, updated_at)
SELECT printf('e%07d-0000-4000-8000-000000000000', i), '$company', 1000 + i, printf('TSLP-P%05d', 1000 + i),
       'Proyecto de carga ' || i, 'general', CASE i % 3 WHEN 0 THEN 'planning' WHEN 1 THEN 'active' ELSE 'on_hold' END,
       'b0000000-0000-4000-8000-000000000001', CASE WHEN i % 10 = 0 THEN 'restricted' ELSE 'normal' END,
       $now - i * 1000, $now
FROM n;
UPDATE tasks SET project_id = printf('e%07d-0000-4000-8000-000000000000', 1 + (CAST(substr(id, 2, 7) AS INTEGER) % $projects))
  WHERE id LIKE 'b%';
COMMIT;
SQL

token=$(desktop_token)
path=/api/v1/projects
bytes=$(curl -sf "http://127.0.0.1:$port$path" -H "Authorization: Bearer $token" -H "X-Company-Id: $company" | wc -c)
echo "tesela-api: GET $path, $projects proyectos y $tasks tareas en una empresa, respuesta de $bytes bytes, $duration"
echo "/health, 1 conexión:"
wrk -t1 -c1 -d"$duration" --latency "http://127.0.0.1:$port/health" | grep -E "Requests/sec|50%|99%"
for c in 1 10; do
  echo "$c conexión(es):"
  wrk -t1 -c$c -d"$duration" --latency -H "Authorization: Bearer $token" -H "X-Company-Id: $company" "http://127.0.0.1:$port$path" |
    grep -E "Requests/sec|50%|99%|Non-2xx"
done
echo "100 conexiones:"
wrk_read "$path" -H "Authorization: Bearer $token" -H "X-Company-Id: $company"
