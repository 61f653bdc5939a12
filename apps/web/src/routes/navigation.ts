import { canViewDashboard, can, talentNoun, visibleAdminTabs, type Me, type NavItem, type Scope } from '../lib/session.ts';
import { myDay } from './my-day/routes.ts';
import { work } from './work/routes.ts';

// The frame's navigation in its fixed order: built modules bring their own entries, the others
// show their summary until they are built.
const nav = (id: string, label: string, module: string | null, summary: string): NavItem => ({
  id,
  label,
  module,
  summary,
  delivery: null,
});

export const NAV_ITEMS: readonly NavItem[] = [
  nav('tablero', 'Tablero', null, 'Tablero de Dirección: lo que requiere atención, resultados, flujo, cobros, aprobaciones, eventos, viajes, prospectos y tareas, por empresa o global.'),
  ...(myDay.nav ?? []),
  nav('canal', 'Canal directo', 'direct_channel', 'Conversación privada Dirección ↔ Asistencia con pendientes compartidos por empresa.'),
  nav('agenda', 'Agenda', 'calendar', 'Calendarios personal, compartido y de empresa con reuniones, eventos, traslados, responsables y recordatorios.'),
  nav('minutas', 'Minutas', 'minutes', 'Notas clave de cada junta, grabación con resumen y tareas o reuniones sugeridas por autorizar.'),
  nav('llamadas', 'Llamadas', 'calls', 'Llamadas por hacer a una hora: a quién, motivo y prioridad, con avisos antes, resultado y reagendado en un clic.'),
  ...(work.nav ?? []),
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


export function visibleNavItems(me: Me, scope: Scope): NavItem[] {
  return NAV_ITEMS.filter((item) => {
    if (item.id === 'administracion') return visibleAdminTabs(me).length > 0;
    if (item.id === 'tablero') return canViewDashboard(me, scope);
    if (item.id === 'rendimiento') return can(me, scope, 'accounting', 'admin');
    return item.module === null || can(me, scope, item.module, 'read');
  }).map((item) => (item.id === 'talentos' ? { ...item, label: talentNoun(scope).plural } : item));
}
