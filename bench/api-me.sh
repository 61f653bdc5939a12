#!/usr/bin/env bash
# GET /api/v1/auth/me with a desktop bearer token under wrk: 100 connections on loopback.
# Prints requests per second and the latency percentiles (budget: p99 <= 20 ms for reads).
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${TESELA_API_BIN:-build/apps/api/tesela-api}"
duration="${BENCH_DURATION:-10s}"
dir=$(mktemp -d)
port=$((20000 + RANDOM % 20000))
cleanup() {
  if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

export TESELA_TOTP_KEY=$(openssl rand -hex 32)
export TESELA_DEMO_PASSWORD=bench-tesela-2026
"$bin" --port "$port" --db "$dir/bench.db" --seed demo --threads 128 >"$dir/out.log" 2>"$dir/requests.log" &
pid=$!
for _ in $(seq 1 100); do
  grep -q "escuchando en" "$dir/out.log" 2>/dev/null && break
  sleep 0.1
done
token=$(PORT="$port" node -e '
  fetch(`http://127.0.0.1:${process.env.PORT}/api/v1/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email: "direccion@demo.tesela.mx", password: "bench-tesela-2026", clientType: "desktop", deviceLabel: "wrk" }),
  }).then((r) => r.json()).then((b) => console.log(b.token));')

echo "tesela-api: GET /api/v1/auth/me, portador de escritorio, wrk 100 conexiones, $duration (registro de peticiones activo)"
wrk -t2 -c100 -d"$duration" --latency -H "Authorization: Bearer $token" "http://127.0.0.1:$port/api/v1/auth/me" |
  tee "$dir/wrk.txt" | grep -E "Requests/sec|50%|90%|99%|Non-2xx|Socket errors"
p99=$(awk '$1=="99%"{print $2}' "$dir/wrk.txt")
echo "p99: $p99 (presupuesto 20 ms)"
