import { describe, expect, it } from 'vitest';
import {
  can,
  defaultScopeSlug,
  firstName,
  initials,
  resolveScope,
  scopeLabel,
  scopeSlug,
  switchScopePath,
  talentNoun,
  type Me,
  type MeCompany,
  type Scope,
} from '../src/lib/session.ts';
import { visibleNavItems } from '../src/routes/navigation.ts';

function company(name: string, permissions: string[] = [], code = name.slice(0, 4).toUpperCase()): MeCompany {
  return { id: `id-${name}`, name, code, slug: scopeSlug({ name }), uiColor: '#123456', permissions };
}

function me(companies: MeCompany[], corporate: string[] = [], canUseCorporateView = true): Me {
  return {
    user: { id: 'u1', displayName: 'Ana Pérez', email: 'ana@x.mx', timezone: 'America/Mexico_City', mfaEnrolled: true, mfaRequired: false },
    session: { id: 's1', clientType: 'web', mfaEnrollmentRequired: false, passwordChangeRequired: false, stepUpValidUntil: null },
    companies,
    permissions: { corporate },
    canUseCorporateView,
  } as Me;
}

const corporate: Scope = { kind: 'corporate', slug: 'corporativo' };
const inCompany = (c: MeCompany): Scope => ({ kind: 'company', slug: scopeSlug(c), company: c });
const navIds = (person: Me, scope: Scope) => visibleNavItems(person, scope).map((i) => i.id);

describe('scopes', () => {
  it.each([
    ['Compañía Ñandú, S.A.', 'compania-nandu-s-a'],
    ['  Costa Azul  ', 'costa-azul'],
    ['Ácme & Hijos (MX)', 'acme-hijos-mx'],
    ['123 Eventos', '123-eventos'],
  ])('slug of %j is %j', (name, slug) => {
    expect(scopeSlug({ name })).toBe(slug);
  });

  it('offers the corporate view only with more than one company', () => {
    const one = me([company('Acme')]);
    expect(resolveScope(one, 'corporativo')).toBeNull();
    expect(defaultScopeSlug(one)).toBe('acme');
    const two = me([company('Acme'), company('Beta')]);
    expect(resolveScope(two, 'corporativo')).toEqual(corporate);
    expect(defaultScopeSlug(two)).toBe('corporativo');
    expect(defaultScopeSlug(me([company('Acme'), company('Beta')], [], false))).toBe('acme');
    expect(defaultScopeSlug(me([]))).toBeNull();
  });

  it('picks the default company in Spanish collation and resolves duplicates to the first', () => {
    expect(defaultScopeSlug(me([company('Zeta'), company('Álamo'), company('beta')], [], false))).toBe('alamo');
    const first = company('Acme');
    const second = { ...company('ACME'), id: 'other' };
    expect(resolveScope(me([first, second]), 'acme')).toMatchObject({ company: { id: first.id } });
    expect(resolveScope(me([first]), 'otra-empresa')).toBeNull();
    expect(scopeLabel(corporate)).toBe('Corporativo');
    expect(scopeLabel(inCompany(first))).toBe('Acme');
  });

  it.each([
    ['/c/a/proyectos/123', '/c/b/proyectos/123'],
    ['/c/a', '/c/b/mi-dia'],
    ['/c/a/', '/c/b/mi-dia'],
    ['/c/a/tareas', '/c/b/tareas'],
  ])('switching %s gives %s', (path, expected) => {
    expect(switchScopePath(path, 'b')).toBe(expected);
  });
});

describe('permissions and navigation', () => {
  const acme = company('Acme', ['tasks:read', 'direct_channel:read', 'accounting:read']);
  const beta = company('Beta', ['finance:read', 'accounting:admin', 'talent:read'], 'TSLP');

  it('tests company scopes, the corporate view and corporate modules', () => {
    const person = me([acme, beta], ['audit:read']);
    expect(can(person, inCompany(acme), 'tasks', 'read')).toBe(true);
    expect(can(person, inCompany(beta), 'tasks', 'read')).toBe(false);
    expect(can(person, corporate, 'tasks', 'read')).toBe(true);
    expect(can(me([acme, beta], [], false), corporate, 'tasks', 'read')).toBe(false);
    // A corporate module's key only counts in the corporate list.
    expect(can(person, inCompany(acme), 'direct_channel', 'read')).toBe(false);
    expect(can(person, inCompany(acme), 'audit', 'read')).toBe(true);
  });

  it('shows each item by its rule', () => {
    const person = me([acme, beta], ['audit:read']);
    const acmeNav = navIds(person, inCompany(acme));
    expect(acmeNav).toEqual(['tablero', 'mi-dia', 'tareas', 'gastos-e-ingresos', 'administracion']);
    expect(acmeNav).not.toContain('canal');
    expect(acmeNav).not.toContain('rendimiento');
    expect(navIds(person, inCompany(beta))).toEqual([
      'tablero',
      'mi-dia',
      'talentos',
      'rendimiento',
      'cobros-y-pagos',
      'administracion',
    ]);
    const plain = me([company('Gama', ['calls:read'])], [], false);
    expect(navIds(plain, inCompany(plain.companies[0]!))).toEqual(['mi-dia', 'llamadas']);
  });

  it('needs integrations:admin for the sites tab alone', () => {
    const reader = me([acme], ['integrations:read']);
    expect(navIds(reader, inCompany(acme))).not.toContain('administracion');
    const admin = me([acme], ['integrations:admin']);
    expect(navIds(admin, inCompany(admin.companies[0]!))).toContain('administracion');
  });

  it('names talent by the company', () => {
    const person = me([acme, beta]);
    expect(visibleNavItems(person, inCompany(beta)).find((i) => i.id === 'talentos')?.label).toBe('Artistas');
    expect(talentNoun(inCompany(beta))).toEqual({ plural: 'Artistas', singular: 'artista', create: 'Nuevo artista' });
    expect(talentNoun(corporate)).toEqual({ plural: 'Talentos', singular: 'talento', create: 'Nuevo talento' });
  });
});

describe('names', () => {
  it.each([
    ['maría de la o', 'MD'],
    ['1er Turno Ana', 'TA'],
    ['Ángel', 'Á'],
    ['Дмитрий Иванов', 'ДИ'],
    ['', ''],
  ])('initials of %j', (name, expected) => {
    expect(initials(name)).toBe(expected);
  });

  it('takes the first word as the first name', () => {
    expect(firstName('  Ana María Pérez ')).toBe('Ana');
  });
});
