#!/usr/bin/env bash
# Desktop host under Xvfb: process start to first paint, memory of the host and its web-view
# processes, and the size of the executable. Usage: bench.sh <cmake build folder>
set -euo pipefail
build=${1:-build}
probe=$build/apps/desktop/tests/desktop_startup_probe
exe=$build/apps/desktop/tesela
if [ ! -x "$probe" ] || ! command -v xvfb-run >/dev/null; then
  echo "anfitrión de escritorio: sin medir (falta $probe o xvfb-run)"
  exit 0
fi
runs=5
results=()
for _ in $(seq "$runs"); do
  results+=("$(xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$probe" 2>/dev/null || true)")
done
printf '%s\n' "${results[@]}" | node -e '
  const rows = require("fs").readFileSync(0, "utf8").trim().split("\n").filter(Boolean).map((l) => JSON.parse(l));
  const median = (k) => { const v = rows.map((r) => r[k]).filter((x) => typeof x === "number").sort((a, b) => a - b);
    return v.length ? v[Math.floor(v.length / 2)] : NaN; };
  console.log(`Anfitrión (Xvfb, mediana de ${rows.length}): primera pintura ${median("firstPaintMs")} ms desde el inicio del proceso (presupuesto 1500 ms)`);
  console.log(`  ventana creada ${median("windowMs")} ms, navegación ${median("navigationStartMs")} ms, DOM listo ${median("domReadyMs")} ms`);
  console.log(`  memoria residente de ${median("processes")} procesos: RSS ${median("rssMiB")} MiB, PSS ${median("pssMiB")} MiB`);
'
stripped=$(mktemp)
strip -o "$stripped" "$exe"
echo "  ejecutable: $(( $(stat -c %s "$exe") / 1024 )) KiB ($(( $(stat -c %s "$stripped") / 1024 )) KiB sin símbolos)"
rm -f "$stripped"
