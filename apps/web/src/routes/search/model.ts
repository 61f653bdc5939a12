import type { components } from '@tsl/contracts';
import { ApiError, errorMessage } from '../../lib/errors.ts';

export const SEARCH = 'search';
export const MIN_LENGTH = 2;
export const MAX_LENGTH = 100;
export const DEBOUNCE_MS = 200;

export type SearchGroup = components['schemas']['SearchAnswer']['groups'][number];
export type SearchItem = components['schemas']['SearchItem'];

export const OFFLINE_TEXT = 'Sin conexión: la búsqueda no está disponible.';
export const SHORT_TEXT = 'Escribe al menos 2 letras.';
export const ONLY_YOURS = 'Solo se muestran resultados de empresas a las que tienes acceso.';
export const noResults = (text: string) => `Sin resultados en tus empresas para «${text}».`;

export function searchErrorText(error: unknown): string {
  if (error instanceof ApiError && error.code === 'SEARCH_TIMEOUT') return 'La búsqueda tardó demasiado. Intenta con palabras más específicas.';
  if (error instanceof ApiError && error.code === 'COMPANY_REQUIRED') return 'Elige una empresa para buscar.';
  return errorMessage(error);
}

/** Whether a trimmed text may be sent. */
export const searchable = (text: string) => text.trim().length >= MIN_LENGTH;
