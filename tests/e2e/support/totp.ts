import { execFileSync } from 'node:child_process';

const STEP_MS = 30_000;
const lastUsed = new Map<string, number>();

function codeAt(secret: string, step: number): string {
  const at = new Date(step * STEP_MS).toISOString().replace('T', ' ').replace(/\..*$/, ' UTC');
  return execFileSync('oathtool', ['--totp', '-b', '--now', at, secret], { encoding: 'utf8' }).trim();
}

/**
 * A code from oathtool, the authenticator the server must agree with. The server takes each time
 * step once and only one step ahead, so this hands out steps in increasing order and waits for the
 * clock when both usable steps are spent.
 */
export async function nextTotp(secret: string): Promise<string> {
  for (;;) {
    const now = Math.floor(Date.now() / STEP_MS);
    const step = Math.max(now, (lastUsed.get(secret) ?? -1) + 1);
    if (step <= now + 1) {
      lastUsed.set(secret, step);
      return codeAt(secret, step);
    }
    await new Promise((r) => setTimeout(r, (now + 1) * STEP_MS - Date.now() + 50));
  }
}
