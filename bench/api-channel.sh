#!/usr/bin/env bash
# The direct channel under load: 200 open event streams while wrk reads the tasks list.
set -euo pipefail
cd "$(dirname "$0")/.."
BENCH_SERVER_ARGS="${BENCH_SERVER_ARGS---max-connections-per-address 4096 --queue-limit 4096}"
source bench/api-server.sh
node bench/seed-tasks.mjs "$dir/bench.db" "${BENCH_TASKS:-10000}"
echo "tesela-api: canal directo, wrk $duration por fila"
node bench/channel-streams.mjs "$port" "$pid" "$TESELA_DEMO_PASSWORD" "$TESELA_DEMO_TOTP_SECRET" "$duration"
