// Opens `count` connections to tesela-api and reports how much the server's memory grew while they
// stay open: idle keep-alive connections (one /health each, then silence) or, with `streams`, open
// event streams of the test stream operation. Usage: node bench/api-connections.mjs PORT PID COUNT [streams TOKEN]
import { readFileSync } from 'node:fs';
import net from 'node:net';

const [port, pid, count, kind = 'idle', token = ''] = process.argv.slice(2);
const rssKiB = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
const request =
  kind === 'streams'
    ? `GET /api/v1/test/stream HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer ${token}\r\n\r\n`
    : `GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n`;

function open() {
  return new Promise((ok) => {
    const s = net.connect(Number(port), '127.0.0.1', () => s.write(request));
    const timer = setTimeout(() => ok({ s, answered: false }), 10000);
    s.once('data', (d) => {
      clearTimeout(timer);
      ok({ s, answered: String(d).startsWith('HTTP/1.1 200') });
    });
    s.on('error', () => {
      clearTimeout(timer);
      ok({ s, answered: false });
    });
  });
}

const before = rssKiB();
const started = Date.now();
const sockets = [];
for (let i = 0; i < Number(count); i += 50)
  sockets.push(...(await Promise.all(Array.from({ length: Math.min(50, Number(count) - i) }, open))));
const seconds = ((Date.now() - started) / 1000).toFixed(1);
await new Promise((r) => setTimeout(r, 500));
const grown = Math.max(1, rssKiB() - before);
const answered = sockets.filter((x) => x.answered).length;
const perGiB = Math.round((answered * 1024 * 1024) / grown);
console.log(`${kind === 'streams' ? 'flujos abiertos' : 'conexiones inactivas'}: ${answered} de ${count} atendidas en ${seconds} s, memoria +${grown} KiB, ${perGiB} por GiB`);
for (const { s } of sockets) s.destroy();
