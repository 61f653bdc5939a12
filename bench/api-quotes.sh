#!/usr/bin/env bash
# A quote of 500 lines: the calculation and the draft save, one request after another (a person
# typing), beside /health and the read of the same 500-line draft, each p50 and p99 of 200 runs.
# The budget of the reads (p50 at 1 connection ≤ 1.5× the floor) is printed for the detail; the
# writes are set beside the same floor for comparison.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/api-server.sh
token=$(desktop_token)
PORT="$port" TOKEN="$token" RUNS="${BENCH_QUOTES_RUNS:-200}" node --input-type=module -e '
const base = `http://127.0.0.1:${process.env.PORT}`;
const company = "c0000000-0000-4000-8000-000000000001";
const headers = { Authorization: `Bearer ${process.env.TOKEN}`, "X-Company-Id": company, "Content-Type": "application/json" };
const runs = Number(process.env.RUNS);
const call = async (path, init = {}) => {
  const res = await fetch(base + path, { headers, ...init });
  const body = await res.text();
  if (!res.ok) throw new Error(`${path}: ${res.status} ${body.slice(0, 300)}`);
  return body;
};
const rates = ["7a5e0000-0000-4000-8000-000001000001", "7a5e0000-0000-4000-8000-000001000002", null];
const lines = Array.from({ length: 500 }, (_, i) => ({
  description: `Concepto ${i + 1}`, unit: "pieza", quantity: `${(i % 17) + 1}.${i % 10}`, unitPrice: `${1000 + i}.0050`,
  discountPct: `${i % 11}`, taxRateId: rates[i % 3], unitCost: i % 5 ? `${600 + i}.25` : null, catalogItemId: null,
}));
const client = JSON.parse(await call("/api/v1/crm/company-contacts?limit=1")).items[0].id;
const content = { title: "Quinientos conceptos", companyContactId: client, brandId: null, issuerLegalEntityId: null,
  currency: "MXN", scopeText: null, termsText: null, internalNotes: null, items: lines };
let quote = JSON.parse(await call("/api/v1/quotes", { method: "POST", body: JSON.stringify(content),
  headers: { ...headers, "Idempotency-Key": crypto.randomUUID() } }));
const calcBody = JSON.stringify({ currency: "MXN", items: lines });
async function time(name, fn) {
  for (let i = 0; i < 10; i++) await fn();
  const ms = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    await fn();
    ms.push(performance.now() - t);
  }
  ms.sort((a, b) => a - b);
  return { name, p50: ms[Math.floor(runs / 2)], p99: ms[Math.floor(runs * 0.99)] };
}
const health = await time("/health", () => call("/health"));
const detail = await time("detalle, 500 conceptos", () => call(`/api/v1/quotes/${quote.id}`));
const calc = await time("calcular, 500 conceptos", () => call("/api/v1/quotes/calculate", { method: "POST", body: calcBody }));
const save = await time("guardar borrador, 500", async () => {
  const items = quote.currentVersion.items.map((it, i) => ({ ...lines[i], id: it.id }));
  quote = JSON.parse(await call(`/api/v1/quotes/${quote.id}/draft`, { method: "PUT",
    body: JSON.stringify({ ...content, items, projectId: null, version: quote.version }) }));
});
console.log(`tesela-api: cotización de 500 conceptos, ${runs} solicitudes seguidas por fila (1 conexión)`);
for (const r of [health, detail, calc, save])
  console.log(`${r.name.padEnd(26)} p50 ${r.p50.toFixed(3).padStart(8)} ms  p99 ${r.p99.toFixed(3).padStart(8)} ms  ` +
    `×/health ${(r.p50 / health.p50).toFixed(1)}`);
'
