import { useNavigate, useRouterState } from '@tanstack/react-router';
import { Check, ChevronDown } from 'lucide-react';
import { useEffect, useState } from 'react';
import {
  CORPORATE_LABEL,
  CORPORATE_SLUG,
  hasCorporateView,
  scopeLabel,
  scopeSlug,
  switchScopePath,
  type Me,
  type Scope,
} from '../../lib/session.ts';
import { Menu, MenuItem, MenuLabel, MenuSeparator } from '../Menu.tsx';
import { ScopeSwatch, scopeColors } from './ScopeSwatch.tsx';

const spanish = new Intl.Collator('es-MX', { sensitivity: 'base' });

export function CompanySwitcher({ me, scope }: { me: Me; scope: Scope }) {
  const navigate = useNavigate();
  const pathname = useRouterState({ select: (s) => s.location.pathname });
  const [open, setOpen] = useState(false);
  const corporate = hasCorporateView(me);
  const companies = [...me.companies].sort((a, b) => spanish.compare(a.name, b.name));
  const label = scopeLabel(scope);
  const withMenu = corporate || companies.length > 1;

  useEffect(() => {
    if (!withMenu) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey && e.shiftKey && e.key.toLowerCase() === 'e') {
        e.preventDefault();
        setOpen(true);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [withMenu]);

  if (!withMenu) {
    return (
      <div className="switcher switcher--label" aria-label={`Empresa activa: ${label}`} role="group">
        <ScopeSwatch colors={scopeColors(me, scope)} />
        <span className="switcher__label">{label}</span>
      </div>
    );
  }

  function choose(slug: string) {
    if (slug === scope.slug) return;
    // The module is kept; the search parameters belong to the old scope and are dropped.
    void navigate({ href: switchScopePath(pathname, slug) });
  }

  const corporateScope: Scope = { kind: 'corporate', slug: CORPORATE_SLUG };
  return (
    <Menu
      open={open}
      onOpenChange={setOpen}
      label="Cambiar de empresa"
      trigger={(props) => (
        <button type="button" className="switcher" aria-label={`Empresa activa: ${label}. Cambiar de empresa (Ctrl+Shift+E)`} {...props}>
          <ScopeSwatch colors={scopeColors(me, scope)} />
          <span className="switcher__label">{label}</span>
          <ChevronDown size={16} aria-hidden="true" />
        </button>
      )}
    >
      <MenuLabel>Cambiar de empresa</MenuLabel>
      {corporate && (
        <>
          <MenuItem onSelect={() => choose(CORPORATE_SLUG)}>
            <ScopeSwatch colors={scopeColors(me, corporateScope)} />
            <span className="menu__text">
              <span>{CORPORATE_LABEL}</span>
              <span className="menu__hint">Vista global de solo lectura</span>
            </span>
            {scope.kind === 'corporate' && <Check size={16} aria-label="Actual" />}
          </MenuItem>
          <MenuSeparator />
        </>
      )}
      {companies.map((company) => {
        const slug = scopeSlug(company);
        return (
          <MenuItem key={company.id} onSelect={() => choose(slug)}>
            <ScopeSwatch colors={company.uiColor ? [company.uiColor] : []} />
            <span className="menu__text">{company.name}</span>
            {scope.kind === 'company' && scope.company.id === company.id && <Check size={16} aria-label="Actual" />}
          </MenuItem>
        );
      })}
    </Menu>
  );
}
