import type { ApiClient, Company, MeResponse } from '@tsl/contracts';
import { queryOptions, useQuery, useSuspenseQuery } from '@tanstack/react-query';
import { unwrap } from './api.ts';

export type PermissionAction = 'read' | 'create' | 'update' | 'approve' | 'send' | 'export' | 'admin';

/** The signed-in person as the interface reads it from GET /api/v1/auth/me. */
export type Me = MeResponse;
export type MeCompany = Company;

export const CORPORATE_SLUG = 'corporativo';
export const CORPORATE_LABEL = 'Corporativo';

export type Scope =
  | { kind: 'corporate'; slug: typeof CORPORATE_SLUG }
  | { kind: 'company'; slug: string; company: MeCompany };

// Their permissions are held group-wide, whatever the scope.
export const CORPORATE_MODULES: ReadonlySet<string> = new Set([
  'corporate_view',
  'integrations',
  'admin_org',
  'admin_users',
  'admin_roles',
  'audit',
  'direct_channel',
]);

export const DASHBOARD_MODULES = [
  'finance',
  'quotes',
  'approvals',
  'initiatives',
  'social',
  'tasks',
  'whatsapp',
  'productions',
  'travel',
  'prospects',
] as const;

export function createMeQuery(client: ApiClient) {
  return queryOptions({
    queryKey: ['me'] as const,
    queryFn: () => unwrap(client.GET('/api/v1/auth/me')),
    staleTime: 60_000,
    // A 401 must reach the guards at once.
    retry: false,
  });
}

type MeQuery = ReturnType<typeof createMeQuery>;

/** Inside /c/<scope>, where the guard has loaded the person: waits for Me. */
export function useMe(query: MeQuery): Me {
  return useSuspenseQuery(query).data;
}

/** Outside the scope layout: Me when it is loaded, else undefined. */
export function useMeMaybe(query: MeQuery): Me | undefined {
  return useQuery(query).data;
}

export function scopeSlug(company: Pick<MeCompany, 'name'>): string {
  return company.name
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-/, '')
    .replace(/-$/, '');
}

export function hasCorporateView(me: Me): boolean {
  return me.canUseCorporateView && me.companies.length > 1;
}

export function resolveScope(me: Me, slug: string): Scope | null {
  if (slug === CORPORATE_SLUG) return hasCorporateView(me) ? { kind: 'corporate', slug: CORPORATE_SLUG } : null;
  const company = me.companies.find((c) => scopeSlug(c) === slug);
  return company ? { kind: 'company', slug, company } : null;
}

const spanish = new Intl.Collator('es-MX', { sensitivity: 'base' });

export function defaultScopeSlug(me: Me): string | null {
  if (hasCorporateView(me)) return CORPORATE_SLUG;
  const [first] = [...me.companies].sort((a, b) => spanish.compare(a.name, b.name));
  return first ? scopeSlug(first) : null;
}

export function scopeLabel(scope: Scope): string {
  return scope.kind === 'corporate' ? CORPORATE_LABEL : scope.company.name;
}

/** The same place in another scope; the scope's root goes to My Day. */
export function switchScopePath(path: string, slug: string): string {
  const match = /^\/c\/[^/]+(\/.*)?$/.exec(path);
  const rest = match?.[1];
  if (!rest || rest === '/') return `/c/${slug}/mi-dia`;
  return `/c/${slug}${rest}`;
}

export function can(me: Me, scope: Scope, module: string, action: PermissionAction): boolean {
  const key = `${module}:${action}`;
  if (CORPORATE_MODULES.has(module)) return me.permissions.corporate.includes(key);
  if (scope.kind === 'company') return scope.company.permissions.includes(key);
  return me.canUseCorporateView && me.companies.some((c) => c.permissions.includes(key));
}

export function canCorporate(me: Me, module: string, action: PermissionAction): boolean {
  return me.permissions.corporate.includes(`${module}:${action}`);
}

export function canViewDashboard(me: Me, scope: Scope): boolean {
  return DASHBOARD_MODULES.some((module) => can(me, scope, module, 'read'));
}

export interface NavItem {
  id: string;
  label: string;
  module: string | null;
  summary: string;
  delivery: string | null;
}

export interface AdminTab {
  id: string;
  label: string;
  module: string;
  action: PermissionAction;
}

export const adminTabs: readonly AdminTab[] = [
  { id: 'empresas', label: 'Empresas', module: 'admin_org', action: 'read' },
  { id: 'organizacion', label: 'Áreas y cargos', module: 'admin_org', action: 'read' },
  { id: 'emisores', label: 'Emisores y marcas', module: 'admin_org', action: 'read' },
  { id: 'usuarios', label: 'Usuarios', module: 'admin_users', action: 'read' },
  { id: 'membresias', label: 'Membresías', module: 'admin_users', action: 'read' },
  { id: 'roles', label: 'Roles y permisos', module: 'admin_roles', action: 'read' },
  { id: 'sesiones', label: 'Sesiones activas', module: 'admin_users', action: 'read' },
  { id: 'bitacora', label: 'Bitácora', module: 'audit', action: 'read' },
  // Reading integrations is not enough to manage the site connections.
  { id: 'sitios', label: 'Conexiones con sitios', module: 'integrations', action: 'admin' },
];

export function visibleAdminTabs(me: Me): AdminTab[] {
  return adminTabs.filter((tab) => canCorporate(me, tab.module, tab.action));
}

export interface TalentNoun {
  plural: string;
  singular: string;
  create: string;
}

export function talentNoun(scope: Scope): TalentNoun {
  if (scope.kind === 'company' && scope.company.code === 'TSLP')
    return { plural: 'Artistas', singular: 'artista', create: 'Nuevo artista' };
  return { plural: 'Talentos', singular: 'talento', create: 'Nuevo talento' };
}

export function firstName(displayName: string): string {
  return displayName.trim().split(/\s+/)[0] ?? '';
}

export function initials(displayName: string): string {
  return displayName
    .trim()
    .split(/\s+/)
    .filter((word) => /^\p{L}/u.test(word))
    .slice(0, 2)
    .map((word) => (Array.from(word)[0] ?? '').toLocaleUpperCase('es-MX'))
    .join('');
}
