import { describe, expect, inject, it } from 'vitest';
import { expectMatchesContract } from '../support/contract.ts';

const baseURL = inject('baseURL');

describe('GET /health', () => {
  it('answers the health body', async () => {
    const response = await fetch(`${baseURL}/health`);
    expect(response.status).toBe(200);
    const body = await expectMatchesContract('get', '/health', response);
    expect(body).toMatchObject({ status: 'ok', components: { database: 'ok' } });
  });

  it('answers the desktop window, whose origin is not the server’s, and no other site', async () => {
    const desktop = await fetch(`${baseURL}/health`, { headers: { Origin: 'tesela://app' } });
    expect(desktop.headers.get('access-control-allow-origin')).toBe('tesela://app');
    const foreign = await fetch(`${baseURL}/health`, { headers: { Origin: 'https://evil.example' } });
    expect(foreign.headers.get('access-control-allow-origin')).toBeNull();
    const preflight = await fetch(`${baseURL}/health`, { method: 'OPTIONS', headers: { Origin: 'tesela://app', 'Access-Control-Request-Method': 'GET' } });
    expect(preflight.status).toBe(204);
  });
});
