// 200 open channel streams (two people, 100 windows each) while wrk reads the tasks list: how long a
// posted message takes to reach every stream, the reads' p99 with and without the streams open, and
// the server's threads and memory. Usage: node bench/channel-streams.mjs PORT PID PASSWORD TOTP_SECRET DURATION
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { randomUUID } from 'node:crypto';

const [port, pid, password, secret, duration = '10s'] = process.argv.slice(2);
const base = `http://127.0.0.1:${port}`;
const CHANNEL = '80000000-0000-4000-8000-000000000001';
const TSLP = 'c0000000-0000-4000-8000-000000000001';
const WINDOWS = Number(process.env.BENCH_STREAMS ?? 200);
const status = () => readFileSync(`/proc/${pid}/status`, 'utf8');
const field = (name) => Number(new RegExp(`${name}:\\s+(\\d+)`).exec(status())[1]);

async function token(email) {
  const totpCode = execFileSync('oathtool', ['--totp', '-b', secret], { encoding: 'utf8' }).trim();
  const r = await fetch(`${base}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password, clientType: 'desktop', deviceLabel: 'bench', totpCode }),
  });
  const body = await r.json();
  if (!body.token) throw new Error(`sign-in of ${email}: ${JSON.stringify(body)}`);
  return body.token;
}

/** One window's stream: resolves once `ready` arrived; `seen` maps message ids to arrival times. */
function openStream(auth) {
  const seen = new Map();
  const controller = new AbortController();
  const ready = (async () => {
    const r = await fetch(`${base}/api/v1/channels/stream`, { headers: { Authorization: `Bearer ${auth}` }, signal: controller.signal });
    const reader = r.body.pipeThrough(new TextDecoderStream()).getReader();
    let buffer = '';
    let isReady = false;
    let resolveReady;
    const readyPromise = new Promise((ok) => (resolveReady = ok));
    (async () => {
      try {
        for (;;) {
          const { value, done } = await reader.read();
          if (done) return;
          buffer += value;
          let end;
          while ((end = buffer.indexOf('\n\n')) >= 0) {
            const block = buffer.slice(0, end);
            buffer = buffer.slice(end + 2);
            if (!isReady && block.includes('event: ready')) (isReady = true), resolveReady();
            const m = /event: message\.created\ndata: (.*)/.exec(block);
            if (m) seen.set(JSON.parse(m[1]).message.id, performance.now());
          }
        }
      } catch {}
    })();
    await readyPromise;
  })();
  return { seen, ready, close: () => controller.abort() };
}

// Run apart from this process's event loop, which keeps reading the streams meanwhile.
function wrk(auth) {
  return new Promise((ok) => {
    const child = spawn('wrk', ['-t2', '-c100', `-d${duration}`, '--latency', '-H', `Authorization: Bearer ${auth}`, '-H', `X-Company-Id: ${TSLP}`, `${base}/api/v1/tasks`]);
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    child.on('close', () => {
      const rps = /Requests\/sec:\s+([\d.]+)/.exec(out)?.[1];
      const p99 = /99%\s+(\S+)/.exec(out)?.[1];
      ok(`${rps} rps, p99 ${p99}`);
    });
  });
}

const direccion = await token('direccion@demo.tesela.mx');
const asistente = await token('asistente@demo.tesela.mx');
console.log(`lecturas sin flujos: ${await wrk(direccion)}`);
const threadsBefore = field('Threads');
const rssBefore = field('VmRSS');
const started = performance.now();
const windows = Array.from({ length: WINDOWS }, (_, i) => openStream(i % 2 ? direccion : asistente));
await Promise.all(windows.map((w) => w.ready));
console.log(`flujos abiertos: ${WINDOWS} en ${((performance.now() - started) / 1000).toFixed(1)} s`);

// Messages posted once a second while wrk reads; each must reach every window.
const latencies = [];
const sent = [];
let posting = true;
const poster = (async () => {
  while (posting) {
    const at = performance.now();
    const r = await fetch(`${base}/api/v1/channels/${CHANNEL}/messages`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${direccion}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ clientMessageId: randomUUID(), body: `medición ${sent.length}` }),
    });
    sent.push({ id: (await r.json()).id, at });
    await new Promise((ok) => setTimeout(ok, 1000));
  }
})();
const underLoad = await wrk(direccion);
posting = false;
await poster;
await new Promise((ok) => setTimeout(ok, 1500));
let missing = 0;
for (const { id, at } of sent)
  for (const w of windows) {
    const got = w.seen.get(id);
    if (got === undefined) missing++;
    else latencies.push(got - at);
  }
latencies.sort((a, b) => a - b);
const pct = (p) => latencies[Math.min(latencies.length - 1, Math.floor((latencies.length * p) / 100))]?.toFixed(0);
console.log(`lecturas con ${WINDOWS} flujos: ${underLoad}`);
console.log(`mensajes: ${sent.length}, entregas ${latencies.length}, faltantes ${missing}; llegada p50 ${pct(50)} ms, p99 ${pct(99)} ms, máx ${latencies.at(-1)?.toFixed(0)} ms (presupuesto 1000 ms)`);
console.log(`hilos del servidor: ${threadsBefore} → ${field('Threads')}; memoria +${field('VmRSS') - rssBefore} KiB`);
for (const w of windows) w.close();
process.exit(0);
