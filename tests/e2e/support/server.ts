import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { demoEnvironment } from './demo.ts';

export const repoRoot = resolve(__dirname, '../../..');
const binary = process.env.TESELA_API_BIN ?? join(repoRoot, 'build/apps/api/tesela-api');
const webRoot = process.env.TESELA_WEB_DIST ?? join(repoRoot, 'apps/web/dist');

/**
 * A fresh database for tesela-api: a SQLite file in a temporary folder, or, when
 * TESELA_TEST_POSTGRES names the administration database of a test cluster, a new PostgreSQL
 * database in it. Several servers may share one to act as instances behind a load balancer.
 */
export interface TestDatabase {
  location: string;
  /** Runs SQL on it from outside the server, as an operator's tool would. */
  sql(statement: string): void;
  drop(): void;
}

export function freshDatabase(dir?: string): TestDatabase {
  const admin = process.env.TESELA_TEST_POSTGRES;
  if (!admin) {
    const folder = dir ?? mkdtempSync(join(tmpdir(), 'tesela-db-'));
    const location = join(folder, 'tesela.db');
    return {
      location,
      sql: (statement) => execFileSync('sqlite3', [location, `PRAGMA busy_timeout = 5000; ${statement}`]),
      drop: () => rmSync(folder, { recursive: true, force: true }),
    };
  }
  const name = `tesela_${randomBytes(6).toString('hex')}`;
  const psql = (sql: string) => execFileSync('psql', [admin, '-qAtc', sql], { stdio: ['ignore', 'ignore', 'pipe'] });
  psql(`CREATE DATABASE ${name}`);
  // The same address with the new database's name in place of the administration one.
  const [base, query] = admin.split('?');
  const location = `${base.slice(0, base.lastIndexOf('/'))}/${name}${query ? `?${query}` : ''}`;
  return {
    location,
    sql: (statement) => execFileSync('psql', [location, '-qAtc', statement], { stdio: ['ignore', 'ignore', 'pipe'] }),
    drop: () => psql(`DROP DATABASE IF EXISTS ${name} WITH (FORCE)`),
  };
}

export interface RunningServer {
  baseURL: string;
  port: number;
  dataDir: string;
  database: TestDatabase;
  process: ChildProcess;
  /** Everything the server wrote to stdout and stderr so far. */
  logs(): string;
  stop(): Promise<void>;
}

/**
 * Starts tesela-api and waits until it listens: on `database`, left in place when it stops, or
 * else on a fresh one of its own. The demo accounts use the fixed secrets of demo.ts; `env` adds
 * or overrides TESELA_* settings.
 */
export async function startServer(
  extraArgs: string[] = [],
  port = 0,
  env: Record<string, string> = {},
  database?: TestDatabase,
): Promise<RunningServer> {
  if (!existsSync(binary)) throw new Error(`falta ${binary}: ejecuta make build`);
  if (!existsSync(join(webRoot, 'index.html'))) throw new Error(`falta ${webRoot}/index.html: ejecuta make build`);
  const dataDir = mkdtempSync(join(tmpdir(), 'tesela-e2e-'));
  const db = database ?? freshDatabase(dataDir);
  const child = spawn(
    binary,
    ['--port', String(port), '--db', db.location, '--web-root', webRoot, '--seed', 'demo', ...extraArgs],
    {
      stdio: ['ignore', 'pipe', 'pipe'],
      // Document files live beside this run's data, whatever the database engine.
      env: { ...process.env, ...demoEnvironment(), TESELA_FILES_DIR: join(dataDir, 'files'), ...env },
    },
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
    database: db,
    process: child,
    logs: () => output,
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        await exited;
      }
      rmSync(dataDir, { recursive: true, force: true });
      if (!database) db.drop();
    },
  };
}
