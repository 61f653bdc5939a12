// Start-up JavaScript of the web build: the entry and the chunks the start page preloads, brotli-compressed.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const dist = process.argv[2] ?? 'apps/web/dist';
const html = readFileSync(join(dist, 'index.html'), 'utf8');
const files = [
  ...html.matchAll(/<script type="module"[^>]*src="([^"]+)"/g),
  ...html.matchAll(/<link rel="modulepreload"[^>]*href="([^"]+)"/g),
].map((m) => m[1]);
let total = 0;
for (const file of files) {
  const raw = readFileSync(join(dist, file));
  const size = brotliCompressSync(raw, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  total += size;
  console.log(`  ${file}: ${(raw.length / 1024).toFixed(1)} KiB, brotli ${(size / 1024).toFixed(1)} KiB`);
}
const budget = 110;
const verdict = total / 1024 > budget ? 'sobre el presupuesto' : 'dentro del presupuesto';
// Printed, not failed: the other measurements of the run still go on.
console.log(`JS de arranque (entrada + framework, brotli): ${(total / 1024).toFixed(1)} KiB (presupuesto ${budget} KiB, ${verdict})`);
