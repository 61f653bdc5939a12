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
});
