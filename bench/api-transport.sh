#!/usr/bin/env bash
# The memory that idle keep-alive connections and open event streams cost (connections per GiB),
# then /health, GET /api/v1/auth/me and the first page of /api/v1/tasks (10,000 tasks) under wrk at
# 1, 10, 100 and 1,000 connections on loopback: requests per second and p99.
set -euo pipefail
cd "$(dirname "$0")/.."
# The test operations give the benchmark an event stream to open; the larger queue lets the
# 1,000-connection rows measure answers rather than the quick 503s of a full queue.
BENCH_SERVER_ARGS="${BENCH_SERVER_ARGS---test-operations on --max-connections-per-address 4096 --queue-limit 4096}"
source bench/api-server.sh
company=c0000000-0000-4000-8000-000000000001
node bench/seed-tasks.mjs "$dir/bench.db" "${BENCH_TASKS:-10000}"
token=$(desktop_token)

row() {
  local name=$1 path=$2 conns=$3
  shift 3
  wrk -t"$((conns < 2 ? 1 : 2))" -c"$conns" -d"$duration" --timeout 5s --latency "$@" "http://127.0.0.1:$port$path" >"$dir/wrk.txt" 2>&1 || true
  printf '%-18s %5s conexiones: %9s rps  p99 %9s  %s\n' "$name" "$conns" \
    "$(awk '$1=="Requests/sec:"{print $2}' "$dir/wrk.txt")" "$(awk '$1=="99%"{print $2}' "$dir/wrk.txt")" \
    "$(grep -E 'Non-2xx|Socket errors' "$dir/wrk.txt" | tr -s ' ' | tr '\n' ' ')"
}
# Memory first, on a fresh process: after the load rows the allocator would reuse their memory.
node bench/api-connections.mjs "$port" "$pid" "${BENCH_CONNECTIONS:-1000}"
node bench/api-connections.mjs "$port" "$pid" "${BENCH_CONNECTIONS:-1000}" streams "$token"
echo "tesela-api: transporte, wrk $duration por fila"
for conns in ${BENCH_CONNS:-1 10 100 1000}; do
  row /health /health "$conns"
  row /auth/me /api/v1/auth/me "$conns" -H "Authorization: Bearer $token"
  row /tasks /api/v1/tasks "$conns" -H "Authorization: Bearer $token" -H "X-Company-Id: $company"
done

