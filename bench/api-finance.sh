#!/usr/bin/env bash
# A company with 20,000 obligations (half receivable, half payable, MXN and USD) and 60,000
# payments: the first page of the pending receivables with `outstandingByCurrency` over all of
# them, a page deep in the list, the payables filtered by authorisation stage and one detail, each
# p50 and p99 of 200 runs at 1 connection beside /health and the same page's SQL timed directly on
# the SQLite file (the floor of the 1.5× budget).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/api-server.sh
company=c0000000-0000-4000-8000-000000000001
count="${BENCH_FINANCE:-20000}"
contact=$(sqlite3 "$db" "SELECT id FROM crm_company_contacts WHERE company_id = '$company' LIMIT 1")
sqlite3 "$db" >/dev/null <<SQL
PRAGMA busy_timeout = 5000;
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $count)
INSERT INTO finance_obligations (id, company_id, kind, folio, company_contact_id, concept, search_folded, amount,
  currency, due_on, status, paid_amount, pending_amount, balance, payment_rows, requires_approval, approval_status,
  created_by, created_at, updated_at)
SELECT printf('f%07d-0000-4000-8000-000000000000', i), '$company', CASE WHEN i % 2 THEN 'receivable' ELSE 'payable' END,
  printf('B-%06d', i), '$contact', 'Servicio generado ' || i, 'b-' || i || ' servicio generado ' || i, '3000.00',
  CASE WHEN i % 5 THEN 'MXN' ELSE 'USD' END, date('now', (i % 120 - 60) || ' days'),
  CASE WHEN i % 7 = 0 THEN 'paid' ELSE 'partially_paid' END,
  CASE WHEN i % 7 = 0 THEN '3000.00' ELSE '300.00' END, '0.00', CASE WHEN i % 7 = 0 THEN '0.00' ELSE '2700.00' END, 3,
  CASE WHEN i % 2 THEN 0 ELSE 1 END, CASE WHEN i % 2 THEN NULL WHEN i % 3 = 0 THEN 'requested' ELSE 'scheduled' END,
  'b0000000-0000-4000-8000-000000000002', 0, 0 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $count * 3)
INSERT INTO finance_payments (id, company_id, obligation_id, amount, currency, paid_on, method, voided,
  authorization_status, created_by, created_at, updated_at)
SELECT printf('e%07d-0000-4000-8000-000000000000', i), '$company',
  printf('f%07d-0000-4000-8000-000000000000', (i - 1) / 3 + 1), '100.00', CASE WHEN ((i - 1) / 3 + 1) % 5 THEN 'MXN' ELSE 'USD' END,
  date('now', '-' || (i % 30) || ' days'), 'transfer', 0, 'not_required', 'b0000000-0000-4000-8000-000000000002', i, i FROM n;
COMMIT;
ANALYZE;
SQL
token=$(desktop_token)
where="kind='receivable' AND company_id='$company' AND status IN ('open','partially_paid')"
floor=$(printf '.timer on\n%s\n%s\n%s\n' \
  "SELECT id FROM finance_obligations WHERE $where ORDER BY due_on, folio, id LIMIT 50;" \
  "SELECT COUNT(*) FROM finance_obligations WHERE $where;" "SELECT currency, balance FROM finance_obligations WHERE $where;" |
  sqlite3 "$db" | awk '/Run Time/ {s += $4} END {printf "%.3f", s * 1000}')
echo "Piso de SQL de la primera página (lista, total y saldos abiertos): $floor ms"
PORT="$port" TOKEN="$token" RUNS="${BENCH_FINANCE_RUNS:-200}" node --input-type=module -e '
const base = `http://127.0.0.1:${process.env.PORT}`;
const headers = { Authorization: `Bearer ${process.env.TOKEN}`, "X-Company-Id": "c0000000-0000-4000-8000-000000000001" };
const runs = Number(process.env.RUNS);
const call = async (path) => {
  const res = await fetch(base + path, { headers });
  const body = await res.text();
  if (!res.ok) throw new Error(`${path}: ${res.status} ${body.slice(0, 300)}`);
  return body;
};
async function time(name, path) {
  for (let i = 0; i < 10; i++) await call(path);
  const ms = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    await call(path);
    ms.push(performance.now() - t);
  }
  ms.sort((a, b) => a - b);
  return { name, p50: ms[Math.floor(runs / 2)], p99: ms[Math.floor(runs * 0.99)] };
}
const health = await time("/health", "/health");
const rows = [
  health,
  await time("por cobrar, página 1", "/api/v1/finance/receivables"),
  await time("por cobrar, página 150", "/api/v1/finance/receivables?page=150"),
  await time("por pagar, por autorizar", "/api/v1/finance/payables?approval=requested"),
  await time("todas, vencidas, texto", "/api/v1/finance/receivables?status=open,partially_paid,paid&overdue=true&q=servicio"),
  await time("detalle, 3 pagos", "/api/v1/finance/receivables/f0000001-0000-4000-8000-000000000000"),
  await time("pagos, página 1", "/api/v1/finance/payments"),
];
console.log(`tesela-api: cobros y pagos, 20,000 cuentas y 60,000 pagos, ${runs} solicitudes seguidas (1 conexión)`);
for (const r of rows)
  console.log(`${r.name.padEnd(28)} p50 ${r.p50.toFixed(3).padStart(8)} ms  p99 ${r.p99.toFixed(3).padStart(8)} ms  ×/health ${(r.p50 / health.p50).toFixed(1)}`);
'
