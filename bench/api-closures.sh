#!/usr/bin/env bash
# Daily closures for 20 companies of 10,000 tasks each (SQLite): the drafts of one day created in one
# request (each snapshot computed from the tasks, priorities and approvals of its company), timed for
# 14 days in turn beside the snapshot SQL timed directly, then the default 14-day list of the 280
# closures under wrk at 1, 10 and 100 connections: p50 at 1 connection beside its floor (/health's
# p50 plus the list's SQL) with the 1.5× budget, p99 at 100 beside 4× its own p50 at 100.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/api-server.sh
[ "$engine" = sqlite ] || { echo "api-closures: solo SQLite"; exit 0; }
companies="${BENCH_CLOSURE_COMPANIES:-20}"
count="${BENCH_CLOSURE_TASKS:-10000}"
ids=$(node bench/seed-closures.mjs "$db" "$companies" "$count")
token=$(desktop_token)
auth=(-H "Authorization: Bearer $token")

ms() { awk '{v=$1; if (v ~ /us$/) {sub(/us$/,"",v); v/=1000} else if (v ~ /ms$/) {sub(/ms$/,"",v)} else if (v ~ /s$/) {sub(/s$/,"",v); v*=1000} printf "%.3f", v}'; }
measure() {
  local path=$1 conns=$2
  wrk -t"$((conns < 2 ? 1 : 2))" -c"$conns" -d"$duration" --timeout 5s --latency "${auth[@]}" "http://127.0.0.1:$port$path" >"$dir/wrk.txt" 2>&1 || true
  if grep -q "Non-2xx" "$dir/wrk.txt"; then echo "respuestas no 2xx en $path" >&2; grep Non-2xx "$dir/wrk.txt" >&2; fi
  echo "$(awk '$1=="Requests/sec:"{print $2}' "$dir/wrk.txt") $(awk '$1=="50%"{print $2}' "$dir/wrk.txt" | ms) $(awk '$1=="99%"{print $2}' "$dir/wrk.txt" | ms)"
}
# Median CPU time in ms of 21 runs of the SQL on the same file.
sql_ms() {
  local sql=$1 script=".timer on"
  for _ in $(seq 1 21); do script+=$'\n'"$sql"; done
  sqlite3 "$db" <<<"$script" 2>/dev/null | awk '/^Run Time/ {print ($6 + $8) * 1000}' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}
health_p50=$(measure /health 1 | awk '{print $2}')
echo "tesela-api: cierres del día, $companies empresas de $count tareas (sqlite), wrk $duration por fila; /health p50 a 1 conexión: $health_p50 ms"

# Creating: one request per day names every company; each answer carries the 20 new drafts.
list=$(echo "$ids" | awk -F, '{for (i = 1; i <= NF; i++) printf "%s\"%s\"", (i > 1 ? "," : ""), $i}')
times=()
for back in $(seq 1 14); do
  day=$(TZ=America/Mexico_City date -d "-$back day" +%F)
  t=$(curl -s -o "$dir/created.json" -w '%{time_total}' "${auth[@]}" -H 'Content-Type: application/json' \
        -d "{\"date\":\"$day\",\"companyIds\":[$list]}" "http://127.0.0.1:$port/api/v1/my-day/closures")
  made=$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1])).items.length)' "$dir/created.json")
  [ "$made" = "$companies" ] || { echo "la creación del $day devolvió $made cierres" >&2; exit 1; }
  times+=("$(awk -v t="$t" 'BEGIN {printf "%.3f", t * 1000}')")
done
create_p50=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
day=$(TZ=America/Mexico_City date -d "-1 day" +%F)
start=$(( $(TZ=America/Mexico_City date -d "$day 00:00" +%s) * 1000 ))
end=$(( start + 86400000 ))
snapshot_sql=""
for id in $(echo "$ids" | tr , ' '); do
  snapshot_sql+="SELECT t.id, t.title, u.display_name, t.status_changed_at FROM tasks t LEFT JOIN users u ON u.id = t.assignee_id
    WHERE t.company_id = '$id' AND t.status = 'done' AND t.status_changed_at >= $start AND t.status_changed_at < $end AND t.deleted_at IS NULL
    ORDER BY t.status_changed_at, t.id;
  SELECT COUNT(*) FROM tasks WHERE company_id = '$id' AND created_at >= $start AND created_at < $end AND deleted_at IS NULL;
  SELECT COUNT(*) FROM tasks WHERE company_id = '$id' AND due_day < $((start / 86400000)) AND deleted_at IS NULL AND status IN ('pending', 'in_progress', 'blocked');
  SELECT t.id, t.title, t.blocked_reason, u.display_name FROM tasks t LEFT JOIN users u ON u.id = t.assignee_id
    WHERE t.company_id = '$id' AND t.status = 'blocked' AND t.deleted_at IS NULL ORDER BY t.status_changed_at, t.id;"
done
# One run of all 20 companies' snapshot statements, median of 5.
snap=()
for _ in 1 2 3 4 5; do
  snap+=("$(sqlite3 "$db" <<<".timer on"$'\n'"$snapshot_sql" 2>/dev/null | awk '/^Run Time/ {s += ($6 + $8) * 1000} END {printf "%.3f", s}')")
done
snap_ms=$(printf '%s\n' "${snap[@]}" | sort -n | sed -n 3p)
printf 'crear 20 borradores de un día: p50 %s ms de 14 días (%s)  SQL de las 20 fotos %s ms, /health %s ms, tiempo/piso %.2f\n' \
  "$create_p50" "$(IFS=,; echo "${times[*]}")" "$snap_ms" "$health_p50" "$(awk -v c="$create_p50" -v s="$snap_ms" -v h="$health_p50" 'BEGIN {print c / (s + h)}')"

from=$(TZ=America/Mexico_City date -d "-13 day" +%F)
to=$(TZ=America/Mexico_City date +%F)
in_list=$(echo "$ids" | sed "s/,/','/g")
sql=$(sql_ms "SELECT d.id, d.company_id, c.code, c.name, d.day, d.status, d.notes, d.next_steps, NULL, d.snapshot_generated_at,
  d.submitted_at, d.submitted_by, s.display_name, d.reviewed_at, r.display_name, d.review_comment, d.reopened_count, d.version,
  d.completed_count, d.payments_count, d.blockers_count, d.approvals_count, d.proposals_count
  FROM day_closures d JOIN companies c ON c.id = d.company_id LEFT JOIN users s ON s.id = d.submitted_by
  LEFT JOIN users r ON r.id = d.reviewed_by WHERE d.company_id IN ('$in_list', 'c0000000-0000-4000-8000-000000000001',
  'c0000000-0000-4000-8000-000000000002', 'c0000000-0000-4000-8000-000000000003') AND d.day >= '$from' AND d.day <= '$to'
  ORDER BY CASE WHEN d.status = 'submitted' THEN 0 ELSE 1 END, d.day DESC, c.name, d.id;")
floor=$(awk -v h="$health_p50" -v s="$sql" 'BEGIN {printf "%.3f", h + s}')
for conns in 1 10 100; do
  read -r rps p50 p99 <<<"$(measure /api/v1/my-day/closures "$conns")"
  out=$(printf '%-26s %3s conexiones: %9s rps  p50 %8s ms  p99 %8s ms' "lista de 14 días" "$conns" "$rps" "$p50" "$p99")
  if [ "$conns" = 1 ]; then
    out+=$(awk -v p="$p50" -v f="$floor" -v s="$sql" 'BEGIN {printf "  piso %.3f ms (SQL %.3f), p50/piso %.2f (presupuesto 1.5)", f, s, p / f}')
  elif [ "$conns" = 100 ]; then
    out+=$(awk -v p="$p99" -v m="$p50" 'BEGIN {printf "  p99/p50 %.2f (presupuesto 4)", p / m}')
  fi
  echo "$out"
done
