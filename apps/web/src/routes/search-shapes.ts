import { cut, flag, intAbove, isoDateShape, oneOf, parsableDate, pattern, positiveInt, realDate, text, uuid, uuidList, type Shape } from '../lib/search.ts';
import { closureSearch, closuresSearch, myDaySearch } from './my-day/routes.ts';
import { projectSearch, projectsSearch, tasksSearch } from './work/routes.ts';

const t200 = text(200);
const hex36 = pattern(/^[0-9a-fA-F-]{36}$/);

const financeList = {
  estado: oneOf(['pendientes', 'pagadas', 'canceladas', 'todas']),
  autorizacion: oneOf(['scheduled', 'requested', 'authorized']),
  vencidas: flag,
  q: cut(100, { trim: true }),
  pagina: intAbove(1),
} satisfies Shape;

const financeNew = { supplierId: hex36, quoteId: hex36, projectId: hex36, contactId: hex36 } satisfies Shape;

/** The parameters each view accepts; anything else is dropped. */
export const SEARCH = {
  myDay: myDaySearch,
  closure: closureSearch,
  closures: closuresSearch,
  channel: {
    empresa: (v: unknown) => oneOf(['todas', 'general'])(v) ?? uuid(v),
    vista: oneOf(['lista', 'esperando', 'hechos', 'papelera']),
    orden: oneOf(['manual', 'fecha', 'nivel', 'actividad']),
    resp: oneOf(['todos', 'mios', 'otro', 'ambos']),
    q: cut(120, { trim: true, minLength: 2 }),
    pendiente: uuid,
    mensaje: positiveInt,
    revision: oneOf(['day_start', 'day_end', 'weekly']),
    panel: oneOf(['conversacion', 'pendientes']),
  },
  agenda: {
    vista: oneOf(['semana', 'dia', 'lista']),
    fecha: parsableDate,
    calendarios: uuidList,
    evento: uuid,
    nuevo: flag,
    proyecto: uuid,
  },
  market: { tab: oneOf(['competencia', 'cambios', 'tendencias', 'recomendaciones']) },
  tasks: tasksSearch,
  projects: projectsSearch,
  project: projectSearch,
  initiatives: {
    view: oneOf(['lista']),
    stage: oneOf(['idea', 'evaluation', 'pilot', 'running', 'discarded']),
    owner: oneOf(['me']),
    kind: oneOf(['company', 'corporate']),
    q: t200,
  },
  clients: {
    q: cut(100, { trim: true }),
    tipo: oneOf(['prospect', 'client', 'supplier', 'artist', 'talent', 'collaborator', 'other']),
    estado: oneOf(['active', 'inactive']),
    papelera: flag,
  },
  prospects: { tab: oneOf(['embudo', 'importar', 'perfil', 'no-contactar', 'whatsapp']) },
  documents: {
    vista: oneOf(['activos', 'plantillas', 'compartidos', 'papelera']),
    q: cut(120),
    categoria: oneOf(['contract', 'quote_pdf', 'receipt', 'fiscal', 'deliverable', 'template', 'other']),
    proyecto: uuid,
    cliente: uuid,
    orden: oneOf(['recientes', 'titulo', 'relevancia']),
    subir: flag,
  },
  approvals: {
    vista: oneOf(['por-decidir', 'mis-solicitudes', 'historial']),
    tipo: oneOf(['discount', 'payment', 'contract', 'quote_version', 'social_post']),
    estado: oneOf(['pending', 'approved', 'rejected', 'withdrawn', 'invalidated']),
  },
  quotes: {
    q: cut(100, { trim: true }),
    estado: oneOf(['draft', 'pending_approval', 'approved', 'sent', 'accepted', 'rejected', 'expired', 'cancelled']),
    vencer: flag,
  },
  newQuote: { cliente: uuid, evento: uuid },
  financeList,
  financeNew,
  payments: { autorizacion: oneOf(['pendientes']), desde: isoDateShape, hasta: isoDateShape },
  tools: { view: oneOf(['atencion']), q: t200 },
  social: { tab: oneOf(['resumen', 'cuentas', 'calendario']) },
  agent: { tab: oneOf(['resumen', 'conocimiento', 'configuracion']) },
  whatsapp: { tab: oneOf(['bandeja', 'seguimiento', 'solicitudes', 'consentimientos', 'ajustes']) },
  notifications: { vista: oneOf(['sin-leer', 'todas', 'archivadas']), empresa: oneOf(['actual']) },
  search: { q: cut(100), m: pattern(/^[a-z_]{2,30}$/) },
} satisfies Record<string, Shape>;
