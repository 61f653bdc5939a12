import type { Me, Scope } from '../../lib/session.ts';

const spanish = new Intl.Collator('es-MX', { sensitivity: 'base' });

/** The colours of a scope: the company's, or every company's in equal bands for the corporate view. */
export function scopeColors(me: Me, scope: Scope): string[] {
  if (scope.kind === 'company') return scope.company.uiColor ? [scope.company.uiColor] : [];
  return [...me.companies]
    .sort((a, b) => spanish.compare(a.name, b.name))
    .map((c) => c.uiColor)
    .filter(Boolean);
}

export function swatchBackground(colors: readonly string[], direction: 'to bottom' | 'to right' = 'to right'): string {
  if (colors.length === 0) return 'var(--muted)';
  if (colors.length === 1) return colors[0]!;
  const k = colors.length;
  const stops = colors.map((c, i) => `${c} ${((i * 100) / k).toFixed(4)}% ${(((i + 1) * 100) / k).toFixed(4)}%`);
  return `linear-gradient(${direction}, ${stops.join(', ')})`;
}

export function ScopeSwatch({ colors, className = 'swatch' }: { colors: readonly string[]; className?: string }) {
  return <span className={className} aria-hidden="true" style={{ background: swatchBackground(colors) }} />;
}
