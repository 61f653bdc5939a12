#!/usr/bin/env bash
# The agenda's range read with 10,000 events in one company over 62 days: GET /api/v1/calendar/events
# for the whole 62 days and for one week, under wrk at 1, 10 and 100 connections. Each read's p50 at 1
# connection is set beside its floor (/health's p50 plus the read's SQL timed directly on the same
# SQLite file) with the 1.5× budget, and its p99 at 100 connections beside 4× its own p50 at 100.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/api-server.sh
company=c0000000-0000-4000-8000-000000000001
count="${BENCH_EVENTS:-10000}"
node bench/seed-agenda.mjs "$db" "$count" 62 2030-01-07
token=$(desktop_token)
auth=(-H "Authorization: Bearer $token" -H "X-Company-Id: $company")

ms() { awk '{v=$1; if (v ~ /us$/) {sub(/us$/,"",v); v/=1000} else if (v ~ /ms$/) {sub(/ms$/,"",v)} else if (v ~ /s$/) {sub(/s$/,"",v); v*=1000} printf "%.3f", v}'; }
measure() {
  local path=$1 conns=$2
  wrk -t"$((conns < 2 ? 1 : 2))" -c"$conns" -d"$duration" --timeout 10s --latency "${auth[@]}" "http://127.0.0.1:$port$path" >"$dir/wrk.txt" 2>&1 || true
  if grep -q "Non-2xx" "$dir/wrk.txt"; then echo "respuestas no 2xx en $path" >&2; grep Non-2xx "$dir/wrk.txt" >&2; fi
  echo "$(awk '$1=="Requests/sec:"{print $2}' "$dir/wrk.txt") $(awk '$1=="50%"{print $2}' "$dir/wrk.txt" | ms) $(awk '$1=="99%"{print $2}' "$dir/wrk.txt" | ms)"
}
sql_ms() {
  [ "$engine" = sqlite ] || { echo 0; return; }
  local sql=$1 script=".timer on"
  for _ in $(seq 1 11); do script+=$'\n'"$sql"; done
  sqlite3 "$db" <<<"$script" 2>/dev/null | awk '/^Run Time/ {print ($6 + $8) * 1000}' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}
health=$(measure /health 1)
health_p50=$(echo "$health" | awk '{print $2}')
echo "tesela-api: agenda, $count eventos en 62 días de una empresa ($engine), wrk $duration por fila; /health p50 a 1 conexión: $health_p50 ms"
from=$(date -u -d "2030-01-07T06:00:00Z" +%s)000
row() {
  local name=$1 path=$2 days=$3
  local to=$((from + days * 86400000)) sql floor out
  sql=$(sql_ms "SELECT e.*, c.kind, ru.display_name, gu.display_name FROM calendar_events e JOIN calendars c ON c.id = e.calendar_id
    JOIN users ru ON ru.id = e.responsible_user_id JOIN users gu ON gu.id = e.organizer_user_id
    WHERE e.company_id IN ('$company') AND e.starts_at < $to AND e.ends_at > $from AND e.deleted_at IS NULL ORDER BY e.starts_at, e.id;
    SELECT a.* FROM calendar_event_attendees a JOIN calendar_events e ON e.id = a.event_id
    WHERE e.company_id IN ('$company') AND e.starts_at < $to AND e.ends_at > $from AND e.deleted_at IS NULL ORDER BY a.event_id, a.position;")
  floor=$(awk -v h="$health_p50" -v s="$sql" 'BEGIN {printf "%.3f", h + s}')
  for conns in 1 10 100; do
    read -r rps p50 p99 <<<"$(measure "$path" "$conns")"
    out=$(printf '%-22s %3s conexiones: %9s rps  p50 %8s ms  p99 %8s ms' "$name" "$conns" "$rps" "$p50" "$p99")
    if [ "$conns" = 1 ]; then
      out+=$(awk -v p="$p50" -v f="$floor" -v s="$sql" 'BEGIN {printf "  piso %.3f ms (SQL %.3f), p50/piso %.2f (presupuesto 1.5)", f, s, p / f}')
    elif [ "$conns" = 100 ]; then
      out+=$(awk -v p="$p99" -v m="$p50" 'BEGIN {printf "  p99/p50 %.2f (presupuesto 4)", p / m}')
    fi
    echo "$out"
  done
}
# The week first: 100 connections on the whole range leave a queue the server still works through.
row "una semana" "/api/v1/calendar/events?from=2030-01-07T00:00:00-06:00&to=2030-01-14T00:00:00-06:00" 7
row "62 días" "/api/v1/calendar/events?from=2030-01-07T00:00:00-06:00&to=2030-03-10T00:00:00-06:00" 62
