#!/usr/bin/env bash
# Desktop host under Xvfb: process start to first paint and memory of the host and its web-view
# processes, each against a bare WebKitGTK window measured in the same runs (alternating, so that
# both see the same machine), and the size of the executable. Usage: bench.sh <cmake build folder>
set -euo pipefail
build=${1:-build}
probe=$build/apps/desktop/tests/desktop_startup_probe
bare=$build/apps/desktop/tests/desktop_bare_probe
exe=$build/apps/desktop/tesela
if [ ! -x "$probe" ] || [ ! -x "$bare" ] || ! command -v xvfb-run >/dev/null; then
  echo "anfitrión de escritorio: sin medir (falta $probe, $bare o xvfb-run)"
  exit 0
fi
runs=7
run() { xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$1" 2>/dev/null || true; }
results=()
for _ in $(seq "$runs"); do
  results+=("{\"bare\":$(run "$bare")}" "{\"host\":$(run "$probe")}")
done
printf '%s\n' "${results[@]}" | node -e '
  const rows = require("fs").readFileSync(0, "utf8").trim().split("\n").filter(Boolean).map((l) => JSON.parse(l));
  const of = (who) => rows.map((r) => r[who]).filter(Boolean);
  const median = (list, k) => { const v = list.map((r) => r[k]).filter((x) => typeof x === "number").sort((a, b) => a - b);
    return v.length ? v[Math.floor(v.length / 2)] : NaN; };
  const host = of("host"), bare = of("bare");
  const ratio = (k) => (median(host, k) / median(bare, k)).toFixed(2);
  console.log(`Anfitrión (Xvfb, mediana de ${host.length} contra ${bare.length} de una ventana WebKitGTK sola):`);
  console.log(`  primera pintura ${median(host, "firstPaintMs")} ms desde el inicio del proceso, ventana sola ${median(bare, "firstPaintMs")} ms: ${ratio("firstPaintMs")}× (presupuesto 1.2×)`);
  console.log(`  vista de la app ${median(host, "appViewMs")} ms; ventana creada ${median(host, "windowMs")} ms (sola ${median(bare, "windowMs")}), navegación ${median(host, "navigationStartMs")} ms (sola ${median(bare, "navigationStartMs")}), DOM listo ${median(host, "domReadyMs")} ms`);
  console.log(`  memoria de ${median(host, "processes")} procesos: PSS ${median(host, "pssMiB")} MiB, ventana sola ${median(bare, "pssMiB")} MiB: ${ratio("pssMiB")}× (presupuesto 1.1×); RSS ${median(host, "rssMiB")} MiB`);
'
stripped=$(mktemp)
strip -o "$stripped" "$exe"
echo "  ejecutable: $(( $(stat -c %s "$exe") / 1024 )) KiB ($(( $(stat -c %s "$stripped") / 1024 )) KiB sin símbolos)"
rm -f "$stripped"
