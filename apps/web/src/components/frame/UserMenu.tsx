import { useNavigate } from '@tanstack/react-router';
import { useState } from 'react';
import { useStore } from '../../lib/store.ts';
import { initials, type Me } from '../../lib/session.ts';
import { setTheme, themeStore, type ThemePreference } from '../../lib/theme.ts';
import { outboxEntriesStore } from '../../lib/offline/controller.ts';
import { Dialog } from '../Dialog.tsx';
import { Menu, MenuItem, MenuLabel, MenuSeparator } from '../Menu.tsx';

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
  const pending = useStore(outboxEntriesStore).length;
  const [confirming, setConfirming] = useState(false);
  const [open, setOpen] = useState(false);
  const navigate = useNavigate();
  const { displayName, email } = me.user;

  function requestSignOut() {
    if (pending > 0) setConfirming(true);
    else onSignOut();
  }

  return (
    <>
      <Menu
        open={open}
        onOpenChange={setOpen}
        align="end"
        label={`Menú de ${displayName}`}
        trigger={(props) => (
          <button type="button" className="user-trigger" aria-label={`Menú de ${displayName}`} {...props}>
            <span className="avatar" aria-hidden="true">
              {initials(displayName)}
            </span>
            {wide && <span className="user-trigger__name">{displayName}</span>}
          </button>
        )}
      >
        <div className="menu__identity">
          <p className="menu__name">{displayName}</p>
          <p className="menu__hint">{email}</p>
        </div>
        <MenuSeparator />
        <MenuItem onSelect={() => void navigate({ to: `/c/${scopeSlug}/cuenta` })}>Mi cuenta y sesiones</MenuItem>
        {onCheckUpdates && <MenuItem onSelect={onCheckUpdates}>Buscar actualizaciones</MenuItem>}
        <MenuSeparator />
        <MenuLabel>Apariencia</MenuLabel>
        {THEMES.map(([value, label]) => (
          <MenuItem key={value} role="menuitemradio" checked={theme === value} onSelect={() => setTheme(value)}>
            <span className="menu__text">{label}</span>
            {theme === value && <span className="badge badge--info">Activo</span>}
          </MenuItem>
        ))}
        <MenuSeparator />
        <MenuItem onSelect={requestSignOut}>Cerrar sesión</MenuItem>
      </Menu>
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
