# Sourced by the API benchmarks: starts tesela-api with the demo data on a free loopback port
# and a throwaway database, stops it on exit, and signs in direccion@ as a desktop client.
# BENCH_ENGINE=postgresql puts the database in a throwaway PostgreSQL cluster instead of a SQLite
# file, and BENCH_INSTANCES=2 starts a second instance on it (port + 1), as behind a load balancer.
bin="${TESELA_API_BIN:-build/apps/api/tesela-api}"
duration="${BENCH_DURATION:-10s}"
engine="${BENCH_ENGINE:-sqlite}"
instances="${BENCH_INSTANCES:-1}"
dir=$(mktemp -d)
port=$((20000 + RANDOM % 20000))
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  if [ -n "${pg_dir:-}" ]; then bash scripts/postgres.sh stop "$pg_dir"; fi
  rm -rf "$dir"
}
trap cleanup EXIT

db="$dir/bench.db"
if [ "$engine" = postgresql ]; then
  pg_dir=$(mktemp -d)  # its own folder: the cluster's user must reach it
  admin=$(bash scripts/postgres.sh start "$pg_dir")
  psql "$admin" -qc "CREATE DATABASE bench"
  db="${admin%%/postgres\?*}/bench?${admin#*\?}"
fi

export TESELA_TOTP_KEY=$(openssl rand -hex 32)
export TESELA_DEMO_PASSWORD=bench-tesela-2026
export TESELA_DEMO_TOTP_SECRET=JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP
for i in $(seq 0 $((instances - 1))); do
  "$bin" --port $((port + i)) --db "$db" --seed demo ${BENCH_SERVER_ARGS:-} >"$dir/out$i.log" 2>"$dir/requests$i.log" &
  pids+=($!)
  for _ in $(seq 1 100); do
    grep -q "escuchando en" "$dir/out$i.log" 2>/dev/null && break
    sleep 0.1
  done
done
pid=${pids[0]}

# Prints the bearer token of a fresh desktop session of direccion@, which signs in with an app code.
# A code works once: a second call in the same 30 s takes the next step.
totp_offset=0
desktop_token() {
  local code
  code=$(oathtool --totp -b "$TESELA_DEMO_TOTP_SECRET" -N "now + $((totp_offset * 30)) seconds")
  totp_offset=$((totp_offset + 1))
  PORT="$port" CODE="$code" node -e '
    fetch(`http://127.0.0.1:${process.env.PORT}/api/v1/auth/login`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ email: "direccion@demo.tesela.mx", password: "bench-tesela-2026", clientType: "desktop",
                             deviceLabel: "wrk", totpCode: process.env.CODE }),
    }).then((r) => r.json()).then((b) => console.log(b.token));'
}

# wrk at 100 connections on one path with the given headers, split evenly over the instances;
# prints the figures of each and the p99.
wrk_read() {
  local path=$1
  shift
  local runs=()
  for i in $(seq 0 $((instances - 1))); do
    wrk -t$((2 / instances)) -c$((100 / instances)) -d"$duration" --latency "$@" "http://127.0.0.1:$((port + i))$path" \
      >"$dir/wrk$i.txt" &
    runs+=($!)
  done
  wait "${runs[@]}"
  for i in $(seq 0 $((instances - 1))); do
    [ "$instances" -gt 1 ] && echo "instancia $((i + 1)):"
    grep -E "Requests/sec|50%|90%|99%|Non-2xx|Socket errors" "$dir/wrk$i.txt" || true
    echo "p99: $(awk '$1=="99%"{print $2}' "$dir/wrk$i.txt") (presupuesto 20 ms)"
  done
}
