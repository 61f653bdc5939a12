import { createContext, useCallback, useContext, useEffect, useId, useRef, type ReactNode } from 'react';

interface MenuContextValue {
  close: () => void;
}

const MenuContext = createContext<MenuContextValue | null>(null);

function items(container: HTMLElement | null): HTMLElement[] {
  return container ? [...container.querySelectorAll<HTMLElement>('[role^="menuitem"]:not([aria-disabled="true"])')] : [];
}

/**
 * A menu button with its popup: arrows, Home and End move between entries, Escape and a click
 * outside close it and give focus back to the button.
 */
export function Menu({
  open,
  onOpenChange,
  trigger,
  label,
  align = 'start',
  children,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  trigger: (props: { 'aria-haspopup': 'menu'; 'aria-expanded': boolean; 'aria-controls': string; onClick: () => void; onKeyDown: (e: React.KeyboardEvent) => void; ref: React.Ref<HTMLButtonElement> }) => ReactNode;
  label?: string;
  align?: 'start' | 'end';
  children: ReactNode;
}) {
  const id = useId();
  const buttonRef = useRef<HTMLButtonElement>(null);
  const popupRef = useRef<HTMLDivElement>(null);
  const close = useCallback(() => {
    onOpenChange(false);
    buttonRef.current?.focus();
  }, [onOpenChange]);

  useEffect(() => {
    if (!open) return;
    items(popupRef.current)[0]?.focus();
    const onPointer = (e: PointerEvent) => {
      const target = e.target as Node;
      if (!popupRef.current?.contains(target) && !buttonRef.current?.contains(target)) onOpenChange(false);
    };
    document.addEventListener('pointerdown', onPointer);
    return () => document.removeEventListener('pointerdown', onPointer);
  }, [open, onOpenChange]);

  function onPopupKey(e: React.KeyboardEvent) {
    const list = items(popupRef.current);
    const index = list.indexOf(document.activeElement as HTMLElement);
    const move = (to: number) => {
      e.preventDefault();
      list[(to + list.length) % list.length]?.focus();
    };
    if (e.key === 'ArrowDown') move(index + 1);
    else if (e.key === 'ArrowUp') move(index - 1);
    else if (e.key === 'Home') move(0);
    else if (e.key === 'End') move(list.length - 1);
    else if (e.key === 'Escape') {
      e.preventDefault();
      close();
    } else if (e.key === 'Tab') onOpenChange(false);
  }

  return (
    <div className="menu-anchor">
      {trigger({
        'aria-haspopup': 'menu',
        'aria-expanded': open,
        'aria-controls': id,
        onClick: () => onOpenChange(!open),
        onKeyDown: (e) => {
          if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
            e.preventDefault();
            onOpenChange(true);
          }
        },
        ref: buttonRef,
      })}
      {open && (
        <MenuContext.Provider value={{ close }}>
          <div id={id} ref={popupRef} role="menu" aria-label={label} className={`menu menu--${align}`} onKeyDown={onPopupKey}>
            {children}
          </div>
        </MenuContext.Provider>
      )}
    </div>
  );
}

/** An entry: Enter, Space or a click runs it and closes the menu. */
export function MenuItem({
  onSelect,
  children,
  role = 'menuitem',
  checked,
}: {
  onSelect: () => void;
  children: ReactNode;
  role?: 'menuitem' | 'menuitemradio';
  checked?: boolean;
}) {
  const menu = useContext(MenuContext);
  const run = () => {
    menu?.close();
    onSelect();
  };
  return (
    <div
      role={role}
      aria-checked={role === 'menuitemradio' ? !!checked : undefined}
      tabIndex={-1}
      className="menu__item"
      onClick={run}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          run();
        }
      }}
    >
      {children}
    </div>
  );
}

export function MenuSeparator() {
  return <div role="separator" className="menu__divider" />;
}

export function MenuLabel({ children }: { children: ReactNode }) {
  return <div className="menu__heading">{children}</div>;
}
