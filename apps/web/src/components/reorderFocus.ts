import { useCallback, useEffect, useLayoutEffect, useRef } from 'react';

/** Marks a reorderable row; `data-reorder-control` names the controls inside it (or the row itself). */
export const reorderRow = (id: string) => ({ 'data-reorder-row': id });
export const reorderControl = (name: string) => ({ 'data-reorder-control': name });

function controlOf(row: HTMLElement, name: string): HTMLElement | null {
  if (row.dataset.reorderControl === name) return row;
  return row.querySelector<HTMLElement>(`[data-reorder-control="${CSS.escape(name)}"]`);
}

const usable = (el: HTMLElement) => !(el as HTMLButtonElement).disabled && el.getAttribute('aria-disabled') !== 'true';

/**
 * The one focus rule of every reorderable list. Moving a row moves its element in the page, and
 * its controls are disabled while the move is sent: either drops focus to the page. After a move,
 * focus goes back to the control the person used on the moved row (or the first of the given
 * alternatives that can take it) as soon as it can, and again once the server's order is drawn.
 * Focus the person puts anywhere else ends it.
 *
 * Call `moved(rowId, controls)` when a move starts; the hook's owner must render the rows.
 */
export function useReorderFocus() {
  const wanted = useRef<{ row: string; controls: string[] } | null>(null);

  const restore = useCallback(() => {
    const want = wanted.current;
    if (!want) return;
    const active = document.activeElement;
    // Only focus that was lost is given back; focus the person placed elsewhere is theirs.
    if (active && active !== document.body && active.isConnected) return;
    const row = document.querySelector<HTMLElement>(`[data-reorder-row="${CSS.escape(want.row)}"]`);
    if (!row) return;
    for (const name of want.controls) {
      const el = controlOf(row, name);
      if (el && usable(el)) {
        el.focus();
        return;
      }
    }
  }, []);

  // After every render of the list: the move's own render, the busy state ending, the server's order.
  useLayoutEffect(restore);

  useEffect(() => {
    const onFocus = (e: FocusEvent) => {
      const want = wanted.current;
      const target = e.target as HTMLElement | null;
      if (!want || !target) return;
      const row = target.closest<HTMLElement>('[data-reorder-row]');
      const name = target.dataset?.reorderControl;
      if (row?.dataset.reorderRow !== want.row || !name || !want.controls.includes(name)) wanted.current = null;
    };
    const onPointer = () => {
      wanted.current = null;
    };
    document.addEventListener('focusin', onFocus);
    document.addEventListener('pointerdown', onPointer, true);
    return () => {
      document.removeEventListener('focusin', onFocus);
      document.removeEventListener('pointerdown', onPointer, true);
    };
  }, []);

  return useCallback(
    (rowId: string, controls: readonly string[]) => {
      // The control in use comes first when the move came from a key pressed on it.
      const active = document.activeElement as HTMLElement | null;
      const inRow = active?.closest<HTMLElement>('[data-reorder-row]')?.dataset.reorderRow === rowId;
      const current = inRow ? active?.dataset.reorderControl : undefined;
      wanted.current = { row: rowId, controls: [...new Set([...(current ? [current] : []), ...controls])] };
      // A later render in this same task may be the one that moves the row.
      queueMicrotask(restore);
    },
    [restore],
  );
}
