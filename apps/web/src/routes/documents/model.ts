import type { components } from '@tsl/contracts';

/** The module's one name: folder, permission and query keys. */
export { DOCUMENTS } from '../module-names.ts';

type S = components['schemas'];
export type DocumentSummary = S['DocumentSummary'];
export type DocumentPage = S['DocumentPage'];
export type DocumentDetail = S['DocumentDetail'];
export type DocumentVersion = S['DocumentVersion'];
export type DocumentShare = S['DocumentShare'];
export type Brand = S['Brand'];
export type Category = S['DocumentCategory'];
export type Confidentiality = S['DocumentConfidentiality'];
export type ApiView = 'active' | 'templates' | 'trash' | 'shared_with_me';
export type ApiSort = 'updated_desc' | 'title_asc' | 'relevance';

export const CATEGORIES: readonly Category[] = ['contract', 'quote_pdf', 'receipt', 'fiscal', 'deliverable', 'template', 'other'];
export const CATEGORY_LABEL: Record<Category, string> = {
  contract: 'Contrato',
  quote_pdf: 'Cotización (PDF)',
  receipt: 'Comprobante',
  fiscal: 'Fiscal',
  deliverable: 'Entregable',
  template: 'Plantilla',
  other: 'Otro',
};
/** Every category a person picks for a document; templates get theirs by being templates. */
export const DOCUMENT_CATEGORIES = CATEGORIES.filter((c) => c !== 'template');

export const CONFIDENTIALITY_LABEL: Record<Confidentiality, string> = {
  normal: 'Normal',
  restricted: 'Restringido',
  director_private: 'Privado de Dirección',
};
export const CONFIDENTIALITY_HINT: Record<Confidentiality, string> = {
  normal: 'Lo ve quien consulta Documentos en la empresa.',
  restricted: 'Solo tú, la Dirección y quien lo reciba compartido.',
  director_private: 'Solo tú y quien lo reciba compartido.',
};

export const MAX_BYTES = 50 * 1024 * 1024;
export const ACCEPT = '.pdf,.png,.jpg,.jpeg,.webp,.docx,.xlsx,.pptx,.odt,.ods,.txt,.csv,.ogg,.mp3,.m4a,.mp4';
export const VIEWABLE = new Set(['application/pdf', 'image/png', 'image/jpeg', 'image/webp']);
export const TOO_LARGE = 'El archivo supera el máximo de 50 MB.';

/** The upload codes that offer choosing another file, with their texts. */
export const UPLOAD_CODE_TEXT: Record<string, string> = {
  FILE_TOO_LARGE: TOO_LARGE,
  FILE_TYPE_NOT_ALLOWED: 'Este tipo de archivo no está permitido. Usa PDF, imágenes, Office, OpenDocument, texto o CSV.',
  UPLOAD_MISMATCH: 'El archivo cambió o se dañó durante la subida. Elige el archivo de nuevo.',
  UPLOAD_EXPIRED: 'La subida caducó. Elige el archivo de nuevo.',
  COMPANY_REQUIRED: 'Elige la empresa en la que se guardará el documento.',
};

export function formatBytes(n: number): string {
  if (n < 1024) return `${n} B`;
  if (n < 1048576) return `${Math.round(n / 1024)} KB`;
  return `${(n / 1048576).toFixed(1)} MB`;
}

/** The upper-case extension of a file name ("" without one). */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 && dot < name.length - 1 ? name.slice(dot + 1).toUpperCase() : '';
}

/** The file name without its extension, at most 200 characters: the title a new upload starts with. */
export function titleFromFileName(name: string): string {
  const dot = name.lastIndexOf('.');
  return Array.from(dot > 0 ? name.slice(0, dot) : name).slice(0, 200).join('');
}

/** A template's title without a leading "Plantilla ", whatever its case. */
export function titleFromTemplate(title: string): string {
  return title.replace(/^plantilla\s+/i, '');
}

// --- the address's search ↔ the list's filter ----------------------------------------------------------

export const VIEW_OF: Record<string, ApiView> = { activos: 'active', plantillas: 'templates', compartidos: 'shared_with_me', papelera: 'trash' };
export const TAB_OF: Record<ApiView, string | undefined> = { active: undefined, templates: 'plantillas', shared_with_me: 'compartidos', trash: 'papelera' };
export const SORT_OF: Record<string, ApiSort> = { recientes: 'updated_desc', titulo: 'title_asc', relevancia: 'relevance' };

export interface DocumentFilter {
  view: ApiView;
  q?: string;
  category?: Category;
  projectId?: string;
  companyContactId?: string;
  sort: ApiSort;
}

export function filterOf(search: { vista?: string; q?: string; categoria?: string; proyecto?: string; cliente?: string; orden?: string }): DocumentFilter {
  const q = search.q?.trim();
  const searching = !!q && q.length >= 2;
  const view = VIEW_OF[search.vista ?? 'activos'] ?? 'active';
  let sort: ApiSort = search.orden ? (SORT_OF[search.orden] ?? 'updated_desc') : searching ? 'relevance' : 'updated_desc';
  // Relevance needs a search.
  if (sort === 'relevance' && !searching) sort = 'updated_desc';
  const templates = view === 'templates';
  return {
    view,
    ...(searching ? { q } : {}),
    ...(search.categoria && !templates && search.categoria !== 'template' ? { category: search.categoria as Category } : {}),
    ...(search.proyecto && !templates ? { projectId: search.proyecto } : {}),
    ...(search.cliente && !templates ? { companyContactId: search.cliente } : {}),
    sort,
  };
}

/** The fields of the metadata form and what differs from the stored document. */
export interface MetaForm {
  title: string;
  category: Category;
  confidentiality: Confidentiality;
  description: string;
  keywords: string;
  projectId: string;
  companyContactId: string;
}

export function formOf(d: DocumentDetail): MetaForm {
  return {
    title: d.title,
    category: d.category,
    confidentiality: d.confidentiality,
    description: d.description ?? '',
    keywords: d.keywords ?? '',
    projectId: d.projectId ?? '',
    companyContactId: d.companyContactId ?? '',
  };
}

/** Only the fields that differ, blanks as null; with no difference at all, the title. */
export function changedFields(form: MetaForm, d: DocumentDetail): Record<string, unknown> {
  const stored = formOf(d);
  const out: Record<string, unknown> = {};
  const title = form.title.trim();
  if (title !== stored.title) out.title = title;
  if (form.category !== stored.category) out.category = form.category;
  if (form.confidentiality !== stored.confidentiality) out.confidentiality = form.confidentiality;
  for (const key of ['description', 'keywords', 'projectId', 'companyContactId'] as const) {
    const value = form[key].trim();
    if (value !== stored[key]) out[key] = value || null;
  }
  if (Object.keys(out).length === 0) out.title = title;
  return out;
}
