# Sourced by the API benchmarks: starts tesela-api with the demo data on a free loopback port
# and a throwaway database, stops it on exit, and signs in direccion@ as a desktop client.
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
export TESELA_DEMO_TOTP_SECRET=JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP
"$bin" --port "$port" --db "$dir/bench.db" --seed demo ${BENCH_SERVER_ARGS:-} >"$dir/out.log" 2>"$dir/requests.log" &
pid=$!
for _ in $(seq 1 100); do
  grep -q "escuchando en" "$dir/out.log" 2>/dev/null && break
  sleep 0.1
done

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

# wrk at 100 connections on one path with the given headers; prints the figures and the p99.
wrk_read() {
  local path=$1
  shift
  wrk -t2 -c100 -d"$duration" --latency "$@" "http://127.0.0.1:$port$path" | tee "$dir/wrk.txt" |
    grep -E "Requests/sec|50%|90%|99%|Non-2xx|Socket errors" || true
  echo "p99: $(awk '$1=="99%"{print $2}' "$dir/wrk.txt") (presupuesto 20 ms)"
}
