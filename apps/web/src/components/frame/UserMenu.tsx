import { Link } from '@tanstack/react-router';
import { DropdownMenu } from 'radix-ui';
import { useState } from 'react';
import { useStore } from '../../lib/store.ts';
import { initials, type Me } from '../../lib/session.ts';
import { setTheme, themeStore, type ThemePreference } from '../../lib/theme.ts';
import { outboxCountStore } from '../../lib/offline/status.ts';
import { Dialog } from '../Dialog.tsx';

const THEMES: [ThemePreference, string][] = [
  ['light', 'Claro'],
  ['dark', 'Oscuro'],
  ['system', 'Según el sistema'],
];

export function unsentChangesText(n: number): string {
  return n === 1
    ? 'Hay 1 cambio guardado en este equipo que todavía no llega al servidor. Si cierras sesión se descartará.'
    : `Hay ${n} cambios guardados en este equipo que todavía no llegan al servidor. Si cierras sesión se descartarán.`;
}

export function UserMenu({
  me,
  scopeSlug,
  wide,
  onSignOut,
  onCheckUpdates,
}: {
  me: Me;
  scopeSlug: string;
  wide: boolean;
  onSignOut: () => void;
  /** Only where the desktop update facility exists. */
  onCheckUpdates?: () => void;
}) {
  const theme = useStore(themeStore);
  const pending = useStore(outboxCountStore);
  const [confirming, setConfirming] = useState(false);
  const { displayName, email } = me.user;

  function requestSignOut() {
    if (pending > 0) setConfirming(true);
    else onSignOut();
  }

  return (
    <>
      <DropdownMenu.Root>
        <DropdownMenu.Trigger asChild>
          <button type="button" className="user-trigger" aria-label={`Menú de ${displayName}`}>
            <span className="avatar" aria-hidden="true">
              {initials(displayName)}
            </span>
            {wide && <span className="user-trigger__name">{displayName}</span>}
          </button>
        </DropdownMenu.Trigger>
        <DropdownMenu.Portal>
          <DropdownMenu.Content className="menu" align="end" sideOffset={6}>
            <div className="menu__identity">
              <p className="menu__name">{displayName}</p>
              <p className="menu__hint">{email}</p>
            </div>
            <DropdownMenu.Separator className="menu__divider" />
            <DropdownMenu.Item className="menu__item" asChild>
              <Link to={`/c/${scopeSlug}/cuenta`}>Mi cuenta y sesiones</Link>
            </DropdownMenu.Item>
            {onCheckUpdates && (
              <DropdownMenu.Item className="menu__item" onSelect={onCheckUpdates}>
                Buscar actualizaciones
              </DropdownMenu.Item>
            )}
            <DropdownMenu.Separator className="menu__divider" />
            <DropdownMenu.Label className="menu__heading">Apariencia</DropdownMenu.Label>
            <DropdownMenu.RadioGroup value={theme} onValueChange={(v) => setTheme(v as ThemePreference)}>
              {THEMES.map(([value, label]) => (
                <DropdownMenu.RadioItem key={value} value={value} className="menu__item">
                  <span className="menu__text">{label}</span>
                  {theme === value && <span className="badge badge--info">Activo</span>}
                </DropdownMenu.RadioItem>
              ))}
            </DropdownMenu.RadioGroup>
            <DropdownMenu.Separator className="menu__divider" />
            <DropdownMenu.Item className="menu__item" onSelect={requestSignOut}>
              Cerrar sesión
            </DropdownMenu.Item>
          </DropdownMenu.Content>
        </DropdownMenu.Portal>
      </DropdownMenu.Root>
      <Dialog
        open={confirming}
        onOpenChange={setConfirming}
        title="¿Cerrar sesión con cambios sin enviar?"
        description={unsentChangesText(pending)}
      >
        <div className="dialog__actions">
          <button type="button" className="button button--outline" onClick={() => setConfirming(false)}>
            Seguir en la sesión
          </button>
          <button
            type="button"
            className="button button--danger"
            onClick={() => {
              setConfirming(false);
              onSignOut();
            }}
          >
            Descartar y cerrar sesión
          </button>
        </div>
      </Dialog>
    </>
  );
}
