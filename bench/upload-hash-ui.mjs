// The client's part of an upload in Chromium: the SHA-256 of a 50 MB file, read and hashed the way
// the upload dialog does it (the whole file at once with Web Crypto), median of five runs.
import { createServer } from 'node:http';
import { chromium } from 'playwright-core';

const mb = Number(process.env.BENCH_HASH_MB ?? 50);
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_BIN ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu'],
});
// Web Crypto needs a secure context: a page of a loopback address is one.
const server = createServer((_, res) => res.end('<!doctype html><title>hash</title>'));
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  const runs = await page.evaluate(async (size) => {
    const bytes = new Uint8Array(size * 1024 * 1024);
    for (let i = 0; i < bytes.length; i += 4096) bytes[i] = i & 255;
    const file = new File([bytes], 'prueba.pdf');
    const out = [];
    for (let i = 0; i < 5; i++) {
      const start = performance.now();
      await crypto.subtle.digest('SHA-256', await file.arrayBuffer());
      out.push(performance.now() - start);
    }
    return out;
  }, mb);
  runs.sort((a, b) => a - b);
  const median = runs[2];
  console.log(`Chromium: SHA-256 de ${mb} MB en ${median.toFixed(0)} ms (mediana de 5), ${((mb * 1000) / median).toFixed(0)} MB/s`);
} finally {
  await browser.close();
  server.close();
}
