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

const nav = (id: string, label: string, module: string | null, summary: string): NavItem => ({
  id,
  label,
  module,
  summary,
  delivery: null,
});

export const NAV_ITEMS: readonly NavItem[] = [
  nav('tablero', 'Tablero', null, 'Tablero de Dirección: lo que requiere atención, resultados, flujo, cobros, aprobaciones, eventos, viajes, prospectos y tareas, por empresa o global.'),
  nav('mi-dia', 'Mi día', null, 'Agenda del día, tareas vencidas, prioridades, aprobaciones pendientes y alertas, en vista global o por empresa.'),
  nav('canal', 'Canal directo', 'direct_channel', 'Conversación privada Dirección ↔ Asistencia con pendientes compartidos por empresa.'),
  nav('agenda', 'Agenda', 'calendar', 'Calendarios personal, compartido y de empresa con reuniones, eventos, traslados, responsables y recordatorios.'),
  nav('minutas', 'Minutas', 'minutes', 'Notas clave de cada junta, grabación con resumen y tareas o reuniones sugeridas por autorizar.'),
  nav('llamadas', 'Llamadas', 'calls', 'Llamadas por hacer a una hora: a quién, motivo y prioridad, con avisos antes, resultado y reagendado en un clic.'),
  nav('tareas', 'Tareas', 'tasks', 'Lista y tablero con subtareas, fecha, prioridad, responsable, comentarios, adjuntos y actividad.'),
  nav('clientes', 'Clientes', 'crm', 'Contactos y organizaciones sin duplicados, con la relación comercial y el historial separados por empresa.'),
  nav('prospectos', 'Prospectos', 'prospects', 'Adquisición de clientes por empresa: importación desde Brelvo, embudo, «no contactar» y WhatsApp con consentimiento.'),
  nav('proyectos', 'Proyectos', 'projects', 'Proyectos por empresa con tareas, agenda, documentos, cotizaciones y actividad.'),
  nav('iniciativas', 'Iniciativas', 'initiatives', 'Nuevos proyectos de negocio y empresas propuestas por etapa: idea, evaluación, piloto y en marcha.'),
  nav('mercado', 'Mercado', 'market', 'Fichas de la competencia, cambios en sus páginas públicas, tendencias y recomendaciones semanales.'),
  nav('cotizaciones', 'Cotizaciones', 'quotes', 'Catálogos por empresa, costos privados, impuestos, vigencia, versiones con huella y PDF.'),
  nav('documentos', 'Documentos', 'documents', 'Expediente por proyecto o cliente, plantillas por marca, versiones y búsqueda.'),
  nav('eventos', 'Eventos', 'productions', 'Ferias, eventos masivos, privados, carnavales y giras: pormenores, contrataciones, cotizaciones y cobros.'),
  nav('catalogo-talentos', 'Catálogo de talentos', 'talent_catalog', 'Talentos y agrupaciones del corporativo disponibles para contratación (solo lectura).'),
  nav('talentos', 'Talentos', 'talent', 'Talentos y agrupaciones firmadas: contrato, integrantes, contactos, fechas, documentos y redes.'),
  nav('redes', 'Presencia digital', 'social', 'Cuentas de redes de empresas y talentos, métricas y calendario de contenido.'),
  nav('viajes', 'Viajes', 'travel', 'Experiencias de aventura, conciertos y gastronomía: salidas con cupo, itinerario, proveedores y reservaciones.'),
  nav('analitica', 'Analítica', 'analytics', 'Tablero propio de cada empresa: ingresos contra meta, comparación con el mes y el año anteriores, pronóstico, cobranza y alertas.'),
  nav('rendimiento', 'Rendimiento', 'accounting', '¿Ganando o perdiendo? Estado de resultados por empresa y consolidado, rentabilidad, presupuesto y metas.'),
  nav('gastos-e-ingresos', 'Gastos e ingresos', 'accounting', 'Libro operativo por empresa: gastos, ingresos, recurrentes y comprobantes.'),
  nav('plantilla', 'Plantilla', 'hr', 'Trabajadores fijos y eventuales por empresa, asignaciones, organigrama y avisos.'),
  nav('agente-atencion', 'Agente de atención', 'ai', 'Asistente virtual de WhatsApp por niveles: califica clientes, agenda llamadas y traspasa a una persona.'),
  nav('whatsapp', 'WhatsApp', 'whatsapp', 'Bandeja compartida del número de WhatsApp Business: conversaciones, plantillas aprobadas y consentimientos.'),
  nav('cobros-y-pagos', 'Cobros y pagos', 'finance', 'Compromisos de cobro y pago, vencimientos, comprobantes y pagos parciales.'),
  nav('aprobaciones', 'Aprobaciones', 'approvals', 'Bandeja de aprobación de la versión exacta: propuesta, evidencia, aprobación o rechazo con comentario.'),
  nav('automatizaciones', 'Automatizaciones', 'automations', 'Cobranza, pagos por vencer, contratos desde cotizaciones autorizadas y alertas de eventos, por empresa.'),
  nav('herramientas', 'Herramientas', 'tools', 'Directorio de enlaces autorizados con empresa, responsable y estado de integración.'),
  nav('administracion', 'Administración', null, 'Empresas, usuarios, membresías, sesiones activas y bitácora.'),
];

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

export function visibleNavItems(me: Me, scope: Scope): NavItem[] {
  return NAV_ITEMS.filter((item) => {
    if (item.id === 'administracion') return visibleAdminTabs(me).length > 0;
    if (item.id === 'tablero') return canViewDashboard(me, scope);
    if (item.id === 'rendimiento') return can(me, scope, 'accounting', 'admin');
    return item.module === null || can(me, scope, item.module, 'read');
  }).map((item) => (item.id === 'talentos' ? { ...item, label: talentNoun(scope).plural } : item));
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
