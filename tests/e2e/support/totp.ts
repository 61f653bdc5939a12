import { execFileSync } from 'node:child_process';

const STEP_MS = 30_000;
const lastUsed = new Map<string, number>();

function codeAt(secret: string, step: number): string {
  const at = new Date(step * STEP_MS).toISOString().replace('T', ' ').replace(/\..*$/, ' UTC');
  return execFileSync('oathtool', ['--totp', '-b', '--now', at, secret], { encoding: 'utf8' }).trim();
}

/**
 * A code from oathtool, the authenticator the server must agree with. The server takes a step one
 * either side of now, each only once and in increasing order per account, so this hands out steps
 * in increasing order per `account` (any key naming one server's account; the secret by default)
 * and waits for the clock when the usable steps are spent. A code the server refused (the clock
 * moved on, or another test file used that step) is simply followed by the next one.
 */
export async function nextTotp(secret: string, account = secret): Promise<string> {
  for (;;) {
    const now = Math.floor(Date.now() / STEP_MS);
    const step = Math.max(now - 1, (lastUsed.get(account) ?? -Infinity) + 1);
    if (step <= now + 1) {
      lastUsed.set(account, step);
      return codeAt(secret, step);
    }
    await new Promise((r) => setTimeout(r, (now + 1) * STEP_MS - Date.now() + 50));
  }
}
