import { canViewDashboard, can, talentNoun, visibleAdminTabs, type Me, type NavItem, type Scope } from '../lib/session.ts';
import { channel } from './channel/routes.ts';
import { agenda } from './agenda/routes.ts';
import { approvals } from './approvals/routes.ts';
import { crm } from './crm/routes.ts';
import { documents } from './documents/routes.ts';
import { myDay } from './my-day/routes.ts';
import { quotes } from './quotes/routes.ts';
import { finance } from './finance/routes.ts';
import { projectsNav, work } from './work/routes.ts';

/** The delivery mark of a module not built yet: the frame lists it apart, dimmed, and never as a link. */
export const PLANNED = 'pronto';

// The frame's navigation in its fixed order. A built module brings its own entry (without a
// delivery mark) from its routes; until then its entry here carries the mark and its path shows
// the module's summary.
const planned = (id: string, label: string, module: string | null, summary: string): NavItem => ({
  id,
  label,
  module,
  summary,
  delivery: PLANNED,
});

export const NAV_ITEMS: readonly NavItem[] = [
  planned('tablero', 'Tablero', null, 'Tablero de Dirección: lo que requiere atención, resultados, flujo, cobros, aprobaciones, eventos, viajes, prospectos y tareas, por empresa o global.'),
  ...(myDay.nav ?? []),
  ...(channel.nav ?? []),
  ...(agenda.nav ?? []),
  planned('minutas', 'Minutas', 'minutes', 'Notas clave de cada junta, grabación con resumen y tareas o reuniones sugeridas por autorizar.'),
  planned('llamadas', 'Llamadas', 'calls', 'Llamadas por hacer a una hora: a quién, motivo y prioridad, con avisos antes, resultado y reagendado en un clic.'),
  ...(work.nav ?? []),
  ...(crm.nav ?? []),
  planned('prospectos', 'Prospectos', 'prospects', 'Adquisición de clientes por empresa: importación desde Brelvo, embudo, «no contactar» y WhatsApp con consentimiento.'),
  projectsNav,
  planned('iniciativas', 'Iniciativas', 'initiatives', 'Nuevos proyectos de negocio y empresas propuestas por etapa: idea, evaluación, piloto y en marcha.'),
  planned('mercado', 'Mercado', 'market', 'Fichas de la competencia, cambios en sus páginas públicas, tendencias y recomendaciones semanales.'),
  ...(quotes.nav ?? []),
  ...(documents.nav ?? []),
  planned('eventos', 'Eventos', 'productions', 'Ferias, eventos masivos, privados, carnavales y giras: pormenores, contrataciones, cotizaciones y cobros.'),
  planned('catalogo-talentos', 'Catálogo de talentos', 'talent_catalog', 'Talentos y agrupaciones del corporativo disponibles para contratación (solo lectura).'),
  planned('talentos', 'Talentos', 'talent', 'Talentos y agrupaciones firmadas: contrato, integrantes, contactos, fechas, documentos y redes.'),
  planned('redes', 'Presencia digital', 'social', 'Cuentas de redes de empresas y talentos, métricas y calendario de contenido.'),
  planned('viajes', 'Viajes', 'travel', 'Experiencias de aventura, conciertos y gastronomía: salidas con cupo, itinerario, proveedores y reservaciones.'),
  planned('analitica', 'Analítica', 'analytics', 'Tablero propio de cada empresa: ingresos contra meta, comparación con el mes y el año anteriores, pronóstico, cobranza y alertas.'),
  planned('rendimiento', 'Rendimiento', 'accounting', '¿Ganando o perdiendo? Estado de resultados por empresa y consolidado, rentabilidad, presupuesto y metas.'),
  planned('gastos-e-ingresos', 'Gastos e ingresos', 'accounting', 'Libro operativo por empresa: gastos, ingresos, recurrentes y comprobantes.'),
  planned('plantilla', 'Plantilla', 'hr', 'Trabajadores fijos y eventuales por empresa, asignaciones, organigrama y avisos.'),
  planned('agente-atencion', 'Agente de atención', 'ai', 'Asistente virtual de WhatsApp por niveles: califica clientes, agenda llamadas y traspasa a una persona.'),
  planned('whatsapp', 'WhatsApp', 'whatsapp', 'Bandeja compartida del número de WhatsApp Business: conversaciones, plantillas aprobadas y consentimientos.'),
  ...(finance.nav ?? []),
  ...(approvals.nav ?? []),
  planned('automatizaciones', 'Automatizaciones', 'automations', 'Cobranza, pagos por vencer, contratos desde cotizaciones autorizadas y alertas de eventos, por empresa.'),
  planned('herramientas', 'Herramientas', 'tools', 'Directorio de enlaces autorizados con empresa, responsable y estado de integración.'),
  planned('administracion', 'Administración', null, 'Empresas, usuarios, membresías, sesiones activas y bitácora.'),
];


export function visibleNavItems(me: Me, scope: Scope): NavItem[] {
  return NAV_ITEMS.filter((item) => {
    if (item.id === 'administracion') return visibleAdminTabs(me).length > 0;
    if (item.id === 'tablero') return canViewDashboard(me, scope);
    if (item.id === 'rendimiento') return can(me, scope, 'accounting', 'admin');
    return item.module === null || can(me, scope, item.module, 'read');
  }).map((item) => (item.id === 'talentos' ? { ...item, label: talentNoun(scope).plural } : item));
}
