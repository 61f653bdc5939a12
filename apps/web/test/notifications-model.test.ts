import { describe, expect, it } from 'vitest';
import type { Me } from '../src/lib/session.ts';
import { badgeText, dayGroup, notificationHref, relativeTime } from '../src/routes/notifications/model.ts';

const me = {
  companies: [
    { id: 'a', name: 'Acme Eventos', code: 'ACME', slug: 'acme-eventos', uiColor: '#000', permissions: [] },
    { id: 'b', name: 'Tesela Producciones', code: 'TSLP', slug: 'tesela-producciones', uiColor: '#000', permissions: [] },
  ],
} as unknown as Me;

describe('notification links', () => {
  it.each([
    ['b', '/tareas/1', '/c/tesela-producciones/tareas/1'],
    [null, '/tareas/1', '/c/acme-eventos/tareas/1'],
    [null, null, '/c/acme-eventos/notificaciones'],
    ['gone', '/tareas/1', null],
    ['a', '//evil.example/x', null],
    ['a', '/a/../admin', null],
    ['a', 'javascript:alert(1)', null],
    ['a', '/x/https://evil', null],
    ['a', 'tareas/1', null],
  ])('company %s and path %s open %s from Acme', (company, path, href) => {
    expect(notificationHref(me, 'acme-eventos', company, path)).toBe(href);
  });
});

describe('badge, relative time and day groups', () => {
  const now = Date.parse('2026-07-15T18:00:00Z');
  it('shows 1 to 9 and then 9+', () => {
    expect([0, 1, 9, 10, 12].map(badgeText)).toEqual([null, '1', '9', '9+', '9+']);
  });
  it.each([
    [30, 'hace un momento'],
    [60 * 5, 'hace 5 min'],
    [60 * 60 * 3, 'hace 3 h'],
    [60 * 60 * 26, 'ayer'],
    [60 * 60 * 24 * 5, 'hace 5 días'],
    [60 * 60 * 24 * 40, '5 jun'],
    [60 * 60 * 24 * 400, '10 jun 2025'],
  ])('%i seconds ago reads %s', (seconds, text) => {
    expect(relativeTime(new Date(now - seconds * 1000).toISOString(), now)).toBe(text);
  });
  it('groups by Mexico City day', () => {
    expect(dayGroup('2026-07-15T07:00:00Z', now)).toBe('Hoy');
    // 03:00 UTC on the 15th is still the 14th in Mexico City.
    expect(dayGroup('2026-07-15T03:00:00Z', now)).toBe('Ayer');
    expect(dayGroup('2026-07-10T18:00:00Z', now)).toBe('Esta semana');
    expect(dayGroup('2026-07-01T18:00:00Z', now)).toBe('Anteriores');
  });
});
