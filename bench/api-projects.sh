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
node bench/seed-projects.mjs "$db" "$projects"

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
