#!/usr/bin/env bash
# GET /api/v1/tasks (first page of 50) and /api/v1/tasks/board for a company with 10,000 tasks,
# under wrk with 100 connections on loopback (budget for reads: p99 <= 20 ms).
set -euo pipefail
cd "$(dirname "$0")/.."
count="${BENCH_TASKS:-10000}"
source bench/api-server.sh
company=c0000000-0000-4000-8000-000000000001

node bench/seed-tasks.mjs "$db" "$count"

token=$(desktop_token)

for path in /api/v1/tasks /api/v1/tasks/board; do
  bytes=$(curl -sf "http://127.0.0.1:$port$path" -H "Authorization: Bearer $token" -H "X-Company-Id: $company" | wc -c)
  echo "tesela-api: GET $path, $count tareas en una empresa, respuesta de $bytes bytes, wrk 100 conexiones, $duration"
  wrk_read "$path" -H "Authorization: Bearer $token" -H "X-Company-Id: $company"
done
