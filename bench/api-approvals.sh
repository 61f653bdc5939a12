#!/usr/bin/env bash
# The approvals inbox with 10,000 requests in one company: the first page of "Por decidir", a page
# deep in it (by cursor), the history's first page, the count and one request's detail, under wrk
# at 1, 10 and 100 connections. Each read's p50 at 1 connection is set beside its floor (/health's
# p50 plus the page's SQL timed directly on the same SQLite file) with the 1.5× budget, and its p99
# at 100 connections beside 4× its own p50 at 100.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/api-server.sh
company=c0000000-0000-4000-8000-000000000001
director=b0000000-0000-4000-8000-000000000001
count="${BENCH_APPROVALS:-10000}"
node bench/seed-approvals.mjs "$db" "$count"
token=$(desktop_token)
auth=(-H "Authorization: Bearer $token" -H "X-Company-Id: $company")

# The cursor after about half of the pending requests, walked page by page as a client would.
deep=$(PORT="$port" TOKEN="$token" COMPANY="$company" node -e '
  const get = (q) => fetch(`http://127.0.0.1:${process.env.PORT}/api/v1/approvals?${q}`, {
    headers: { Authorization: `Bearer ${process.env.TOKEN}`, "X-Company-Id": process.env.COMPANY } }).then((r) => r.json());
  (async () => {
    let cursor = null;
    for (let i = 0; i < 37; i++) cursor = (await get(`view=to_decide&limit=100${cursor ? `&cursor=${cursor}` : ""}`)).nextCursor;
    const [at, id] = Buffer.from(cursor, "base64url").toString().split("|");
    console.log(cursor, at, id);
  })();')
read -r deep deep_at deep_id <<<"$deep"
detail_id=e0005000-0000-4000-8000-000000000000

ms() { awk '{v=$1; if (v ~ /us$/) {sub(/us$/,"",v); v/=1000} else if (v ~ /ms$/) {sub(/ms$/,"",v)} else if (v ~ /s$/) {sub(/s$/,"",v); v*=1000} printf "%.3f", v}'; }
# wrk on one path: "rps p50(ms) p99(ms)".
measure() {
  local path=$1 conns=$2
  wrk -t"$((conns < 2 ? 1 : 2))" -c"$conns" -d"$duration" --timeout 5s --latency "${auth[@]}" "http://127.0.0.1:$port$path" >"$dir/wrk.txt" 2>&1 || true
  if grep -q "Non-2xx" "$dir/wrk.txt"; then echo "respuestas no 2xx en $path" >&2; grep Non-2xx "$dir/wrk.txt" >&2; fi
  echo "$(awk '$1=="Requests/sec:"{print $2}' "$dir/wrk.txt") $(awk '$1=="50%"{print $2}' "$dir/wrk.txt" | ms) $(awk '$1=="99%"{print $2}' "$dir/wrk.txt" | ms)"
}
# The page's SQL on the same file, median CPU time of 21 runs in ms (the tool prints wall time only to the
# millisecond; SQLite only, 0 on PostgreSQL).
sql_ms() {
  [ "$engine" = sqlite ] || { echo 0; return; }
  local sql=$1 script=".timer on"
  for _ in $(seq 1 21); do script+=$'\n'"$sql"; done
  sqlite3 "$db" <<<"$script" 2>/dev/null | awk '/^Run Time/ {print ($6 + $8) * 1000}' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}
cols="r.id, r.company_id, r.subject_type, r.subject_id, r.title, r.summary, r.amount, r.currency, r.discount_pct, r.proposal,
  r.subject_version, r.subject_hash, r.hash_algorithm, r.status, r.requested_by, ru.display_name, r.requested_at, r.decided_by,
  du.display_name, r.decided_at, r.decision_comment, r.self_approved, r.invalidated_reason, r.withdrawn_reason,
  r.approver_role_id, r.approver_role_name, r.policy_id, r.policy_name, r.allow_self_approval, r.assigned_to, au.display_name,
  r.evidence_count, r.version
  FROM approval_requests r JOIN users ru ON ru.id = r.requested_by LEFT JOIN users du ON du.id = r.decided_by
  LEFT JOIN users au ON au.id = r.assigned_to"
role=00000000-0000-4000-8000-000000000001
decidable="(r.company_id = '$company' AND r.approver_role_id = '$role') AND r.status = 'pending'
  AND (r.requested_by <> '$director' OR r.allow_self_approval = 1)"
health=$(measure /health 1)
health_p50=$(echo "$health" | awk '{print $2}')
echo "tesela-api: aprobaciones, $count solicitudes en una empresa ($engine), wrk $duration por fila; /health p50 a 1 conexión: $health_p50 ms"

row() {
  local name=$1 path=$2 sql=$3
  local floor sql out
  sql=$(sql_ms "$sql")
  floor=$(awk -v h="$health_p50" -v s="$sql" 'BEGIN {printf "%.3f", h + s}')
  for conns in 1 10 100; do
    read -r rps p50 p99 <<<"$(measure "$path" "$conns")"
    out=$(printf '%-26s %3s conexiones: %9s rps  p50 %8s ms  p99 %8s ms' "$name" "$conns" "$rps" "$p50" "$p99")
    if [ "$conns" = 1 ]; then
      out+=$(awk -v p="$p50" -v f="$floor" -v s="$sql" 'BEGIN {printf "  piso %.3f ms (SQL %.3f), p50/piso %.2f (presupuesto 1.5)", f, s, p / f}')
    elif [ "$conns" = 100 ]; then
      out+=$(awk -v p="$p99" -v m="$p50" 'BEGIN {printf "  p99/p50 %.2f (presupuesto 4)", p / m}')
    fi
    echo "$out"
  done
}
row "por decidir, 1.ª página" "/api/v1/approvals?view=to_decide" \
  "SELECT $cols WHERE $decidable ORDER BY r.requested_at, r.id LIMIT 51;"
row "por decidir, por cursor" "/api/v1/approvals?view=to_decide&cursor=$deep" \
  "SELECT $cols WHERE $decidable AND (r.requested_at, r.id) > ($deep_at, '$deep_id')
   ORDER BY r.requested_at, r.id LIMIT 51;"
row "historial, 1.ª página" "/api/v1/approvals?view=all" \
  "SELECT $cols WHERE r.company_id IN ('$company') ORDER BY r.requested_at DESC, r.id DESC LIMIT 51;"
row "conteo por decidir" "/api/v1/approvals/summary" \
  "SELECT COUNT(*) FROM approval_requests r WHERE $decidable;"
row "detalle" "/api/v1/approvals/$detail_id" \
  "SELECT $cols WHERE r.id = '$detail_id'; SELECT 1 FROM approval_role_members WHERE role_id = '$role' AND company_id = '$company' AND user_id = '$director';"
