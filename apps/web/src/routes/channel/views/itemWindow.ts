import { useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { usePageView } from '../../../components/pageView.ts';
import { rowOffsets, rowRange } from './messageWindow.ts';

/** Below this many rows every row is drawn: the window only pays off on long lists. */
export const WINDOW_FROM = 120;
const ESTIMATE_PX = 64;
const estimate = () => ESTIMATE_PX;

export interface ItemWindow {
  first: number;
  last: number;
  /** Space to hold above row `first` and below the row before `last`, drawing those in between. */
  space: (first: number, last: number) => { paddingTop: number; paddingBottom: number };
}

/**
 * The rows of a long list in a page that scrolls as a whole: only those near the viewport are
 * drawn, each measured once drawn (rows wrap to two or three lines), the rest held as space.
 * The list's drawn children carry `data-key`.
 */
export function useItemWindow(listRef: RefObject<HTMLElement | null>, keys: readonly string[]): ItemWindow {
  const windowed = keys.length >= WINDOW_FROM;
  const heights = useRef(new Map<string, number>());
  const [measured, setMeasured] = useState(0);
  const view = usePageView(listRef, windowed);

  const offsets = useMemo(() => rowOffsets(keys, heights.current, estimate), [keys, measured]);
  const [first, last] = windowed ? rowRange(offsets, view.top, view.height) : [0, keys.length];

  // Heights include the gap to the next row, so the offsets match the drawn list.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list || !windowed) return;
    const gap = parseFloat(getComputedStyle(list).rowGap) || 0;
    let changed = false;
    for (const el of list.querySelectorAll<HTMLElement>(':scope > [data-key]')) {
      const h = el.offsetHeight + gap;
      if (h > 0 && heights.current.get(el.dataset.key!) !== h) {
        heights.current.set(el.dataset.key!, h);
        changed = true;
      }
    }
    if (changed) setMeasured((n) => n + 1);
  });

  const total = offsets[keys.length] ?? 0;
  const space = (from: number, to: number) =>
    windowed ? { paddingTop: offsets[from] ?? 0, paddingBottom: Math.max(0, total - (offsets[to] ?? total)) } : { paddingTop: 0, paddingBottom: 0 };
  return { first, last, space };
}
