import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import { createAppRouter } from './tree.tsx';

describe('route tree', () => {
  // A module taking over a path that still has its placeholder stops the whole interface at start.
  it('builds with every path owned once', () => {
    expect(() => createAppRouter(new QueryClient())).not.toThrow();
  });
});
