/** Fixed secrets of the demo data in test servers, so tests can sign in as any demo account. */
export const DEMO_PASSWORD = 'prueba-tesela-2026';
/** Base32 authenticator secret of direccion@ and asistente@demo.tesela.mx. */
export const DEMO_TOTP_SECRET = 'JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP';
/** Key that seals authenticator secrets in the test database (64 hex characters). */
export const TEST_TOTP_KEY = '7e5a1f0c9b8d2e4f6a3c5b7d9e1f2a4c6b8d0e2f4a6c8e0b2d4f6a8c0e2b4d6f';

export const DEMO_ACCOUNTS = {
  direccion: 'direccion@demo.tesela.mx',
  asistente: 'asistente@demo.tesela.mx',
  equipo: 'equipo@demo.tesela.mx',
  nuevo: 'nuevo@demo.tesela.mx',
  temporal: 'temporal@demo.tesela.mx',
} as const;

/** The demo accounts that sign in with an app code, all with DEMO_TOTP_SECRET. */
export const DEMO_TOTP_ACCOUNTS: readonly string[] = [DEMO_ACCOUNTS.direccion, DEMO_ACCOUNTS.asistente];

/** Ids of the demo companies and people, as the seed writes them. */
export const DEMO_IDS = {
  tslp: 'c0000000-0000-4000-8000-000000000001',
  acme: 'c0000000-0000-4000-8000-000000000002',
  cazl: 'c0000000-0000-4000-8000-000000000003',
  direccion: 'b0000000-0000-4000-8000-000000000001',
  asistente: 'b0000000-0000-4000-8000-000000000002',
  equipo: 'b0000000-0000-4000-8000-000000000003',
};

/** Tesela Producciones, the company of the demo week. */
export const DEMO_TSLP = DEMO_IDS.tslp;

/** The environment a test tesela-api runs with. */
export function demoEnvironment(): Record<string, string> {
  return {
    TESELA_DEMO_PASSWORD: DEMO_PASSWORD,
    TESELA_DEMO_TOTP_SECRET: DEMO_TOTP_SECRET,
    TESELA_TOTP_KEY: TEST_TOTP_KEY,
  };
}
