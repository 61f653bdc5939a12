import type { components } from '@tsl/contracts';
import { localDateOf, todayInZone } from '../../lib/format.ts';
import { scopeSlug, type Me } from '../../lib/session.ts';

export const NOTIFICATIONS = 'notifications';

export type Notification = components['schemas']['NotificationDto'];
export type Preferences = components['schemas']['NotificationPreferences'];
export type Status = 'unread' | 'all' | 'archived';
export type View = 'sin-leer' | 'todas' | 'archivadas';

export const VIEW_STATUS: Record<View, Status> = { 'sin-leer': 'unread', todas: 'all', archivadas: 'archived' };
export const VIEW_LABEL: Record<View, string> = { 'sin-leer': 'Sin leer', todas: 'Todas', archivadas: 'Archivadas' };
export const EMPTY_TEXT: Record<Status, string> = {
  unread: 'No tienes notificaciones sin leer.',
  all: 'No tienes notificaciones.',
  archived: 'No tienes notificaciones archivadas.',
};
export const EMPTY_HINT = 'Aquí aparecerán asignaciones, aprobaciones y vencimientos.';

/** The badge: hidden at 0, the count up to 9, then "9+". */
export function badgeText(count: number): string | null {
  if (count <= 0) return null;
  return count > 9 ? '9+' : String(count);
}

/** A path the interface may open: one leading '/', no '//', '..' or scheme. */
export function safeLinkPath(path: string | null | undefined): string | null {
  if (!path || !path.startsWith('/') || path.startsWith('//')) return null;
  if (path.includes('//') || path.includes('..') || path.includes(':') || path.includes('\\')) return null;
  return path;
}

/**
 * Where a notification or a search result opens: in its own company whatever the active scope, in
 * the active scope when it has none, nowhere when its company is no longer the person's.
 */
export function notificationHref(me: Me, activeSlug: string, companyId: string | null, linkPath: string | null): string | null {
  const path = linkPath === null ? '/notificaciones' : safeLinkPath(linkPath);
  if (!path) return null;
  if (!companyId) return `/c/${activeSlug}${path}`;
  const company = me.companies.find((c) => c.id === companyId);
  return company ? `/c/${scopeSlug(company)}${path}` : null;
}

const MONTHS = ['ene', 'feb', 'mar', 'abr', 'may', 'jun', 'jul', 'ago', 'sep', 'oct', 'nov', 'dic'];

export function relativeTime(instant: string, now: number = Date.now()): string {
  const seconds = Math.max(0, (now - Date.parse(instant)) / 1000);
  if (seconds < 60) return 'hace un momento';
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `hace ${minutes} min`;
  const hours = Math.round(seconds / 3600);
  if (hours < 24) return `hace ${hours} h`;
  const days = Math.round(seconds / 86400);
  if (days === 1) return 'ayer';
  if (days <= 7) return `hace ${days} días`;
  const [year, month, day] = localDateOf(instant).split('-');
  const thisYear = todayInZone(new Date(now)).slice(0, 4);
  return `${Number(day)} ${MONTHS[Number(month) - 1]}${year === thisYear ? '' : ` ${year}`}`;
}

export type DayGroup = 'Hoy' | 'Ayer' | 'Esta semana' | 'Anteriores';

export function dayGroup(instant: string, now: number = Date.now()): DayGroup {
  const days = Math.round((Date.parse(todayInZone(new Date(now))) - Date.parse(localDateOf(instant))) / 86_400_000);
  if (days <= 0) return 'Hoy';
  if (days === 1) return 'Ayer';
  return days < 7 ? 'Esta semana' : 'Anteriores';
}
