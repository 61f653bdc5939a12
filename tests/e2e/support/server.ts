import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { demoEnvironment } from './demo.ts';

export const repoRoot = resolve(__dirname, '../../..');
const binary = process.env.TESELA_API_BIN ?? join(repoRoot, 'build/apps/api/tesela-api');
const webRoot = process.env.TESELA_WEB_DIST ?? join(repoRoot, 'apps/web/dist');

export interface RunningServer {
  baseURL: string;
  port: number;
  dataDir: string;
  process: ChildProcess;
  /** Everything the server wrote to stdout and stderr so far. */
  logs(): string;
  stop(): Promise<void>;
}

/**
 * Starts tesela-api on a fresh temporary database and waits until it listens. The demo accounts
 * use the fixed secrets of demo.ts; `env` adds or overrides TESELA_* settings.
 */
export async function startServer(
  extraArgs: string[] = [],
  port = 0,
  env: Record<string, string> = {},
): Promise<RunningServer> {
  if (!existsSync(binary)) throw new Error(`falta ${binary}: ejecuta make build`);
  if (!existsSync(join(webRoot, 'index.html'))) throw new Error(`falta ${webRoot}/index.html: ejecuta make build`);
  const dataDir = mkdtempSync(join(tmpdir(), 'tesela-e2e-'));
  const child = spawn(
    binary,
    ['--port', String(port), '--db', join(dataDir, 'tesela.db'), '--web-root', webRoot, '--seed', 'demo', ...extraArgs],
    { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...demoEnvironment(), ...env } },
  );
  let output = '';
  let found = false;
  const listening = await new Promise<number>((resolvePort, reject) => {
    const timer = setTimeout(() => reject(new Error(`tesela-api no arrancó:\n${output}`)), 15_000);
    const onData = (chunk: Buffer) => {
      output += chunk.toString();
      if (found) return;
      const match = /escuchando en http:\/\/[^:]+:(\d+)/.exec(output);
      if (match) {
        found = true;
        clearTimeout(timer);
        resolvePort(Number(match[1]));
      }
    };
    child.stdout!.on('data', onData);
    child.stderr!.on('data', onData);
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`tesela-api terminó con código ${code}:\n${output}`));
    });
  });
  return {
    baseURL: `http://localhost:${listening}`,
    port: listening,
    dataDir,
    process: child,
    logs: () => output,
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        await exited;
      }
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
