import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';

/** Pixels drawn beyond each edge of the view, so a quick scroll rarely shows a gap. */
const OVERSCAN_PX = 900;
const BOTTOM_PX = 40;

/** A row and how far the top of the view sits below that row's top. */
interface Anchor {
  key: string;
  delta: number;
}

/** Row tops from the measured heights, or the estimate for rows never drawn; one more for the end. */
export function rowOffsets(keys: readonly string[], heights: ReadonlyMap<string, number>, estimate: (index: number) => number): number[] {
  const out = new Array<number>(keys.length + 1);
  let y = 0;
  for (let i = 0; i < keys.length; i++) {
    out[i] = y;
    y += heights.get(keys[i]!) ?? estimate(i);
  }
  out[keys.length] = y;
  return out;
}

/** The row holding position `y`: the last whose top is at or above it. */
export function rowAt(offsets: readonly number[], y: number): number {
  let lo = 0;
  let hi = offsets.length - 2;
  let found = 0;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (offsets[mid]! <= y) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return found;
}

/** First and one-past-last row to draw for a view of `height` starting at `top`. */
export function rowRange(offsets: readonly number[], top: number, height: number, overscan = OVERSCAN_PX): [number, number] {
  const count = offsets.length - 1;
  if (count <= 0) return [0, 0];
  const first = rowAt(offsets, Math.max(0, top - overscan));
  let last = rowAt(offsets, top + height + overscan) + 1;
  last = Math.min(count, Math.max(last, first + 1));
  return [first, last];
}

interface Options {
  /** The scrolling element; rows are measured against it, so it must be their offset parent. */
  listRef: RefObject<HTMLElement | null>;
  /** The element holding the top spacer, the drawn rows (each with `data-key`) and the bottom spacer. */
  regionRef: RefObject<HTMLElement | null>;
  keys: readonly string[];
  estimate: (index: number) => number;
  /** Called when the view reaches or leaves the bottom. */
  onBottomChange?: () => void;
}

export interface MessageWindow {
  first: number;
  last: number;
  before: number;
  after: number;
  atBottom: RefObject<boolean>;
  onScroll: () => void;
  /** Follows the newest row from now on. */
  toBottom: () => void;
  /** Centres a row once it is among the keys; calls back when it is in view. */
  reveal: (key: string, shown: () => void) => void;
}

/**
 * Draws only the rows near the view of a long, bottom-anchored list with rows of varying height.
 * The view holds on to one row, so rows added above (older pages) or drawn at their real height
 * never move what the person is reading; at the bottom it follows new rows.
 */
export function useMessageWindow({ listRef, regionRef, keys, estimate, onBottomChange }: Options): MessageWindow {
  const heights = useRef(new Map<string, number>());
  const [measured, setMeasured] = useState(0);
  const [view, setView] = useState({ top: 0, height: 600 });
  const anchor = useRef<Anchor | null>(null);
  const atBottom = useRef(true);
  const pending = useRef<{ key: string; shown: () => void } | null>(null);
  const frame = useRef(0);
  // The scroll position last taken into account; another one is a scroll whose event is still queued.
  const seenTop = useRef(0);

  // `measured` changes whenever a drawn row's height does.
  const offsets = useMemo(() => rowOffsets(keys, heights.current, estimate), [keys, estimate, measured]);
  const index = useMemo(() => new Map(keys.map((k, i) => [k, i])), [keys]);
  const total = offsets[keys.length] ?? 0;

  let top = view.top;
  const target = pending.current && index.get(pending.current.key);
  if (target !== undefined && target !== null) top = offsets[target]! - view.height / 2;
  else if (atBottom.current) top = total - view.height;
  else if (anchor.current && index.has(anchor.current.key)) top = offsets[index.get(anchor.current.key)!]! + anchor.current.delta;
  const [first, last] = rowRange(offsets, Math.max(0, top), view.height);

  const rowElements = useCallback((): HTMLElement[] => {
    const region = regionRef.current;
    return region ? Array.from(region.querySelectorAll<HTMLElement>(':scope > [data-key]')) : [];
  }, [regionRef]);

  // Where the view stands, as a row drawn at its top; from the heights when none is drawn there.
  const anchorNow = useCallback(
    (list: HTMLElement): Anchor | null => {
      const y = list.scrollTop;
      const inView = rowElements().filter((el) => el.offsetTop + el.offsetHeight > y && el.offsetTop < y + list.clientHeight);
      // The first row changes (its day or author heading goes) when older ones arrive: hold the next.
      const held = inView.find((el) => el.dataset.key !== keys[0]) ?? inView[0];
      if (held) return { key: held.dataset.key!, delta: y - held.offsetTop };
      const region = regionRef.current;
      if (!region || keys.length === 0) return null;
      const i = rowAt(offsets, y - region.offsetTop);
      return { key: keys[i]!, delta: y - region.offsetTop - offsets[i]! };
    },
    [rowElements, regionRef, keys, offsets],
  );

  const follow = (list: HTMLElement): boolean => {
    seenTop.current = list.scrollTop;
    anchor.current = anchorNow(list);
    const bottom = list.scrollHeight - list.scrollTop - list.clientHeight < BOTTOM_PX;
    if (bottom === atBottom.current) return false;
    atBottom.current = bottom;
    return true;
  };

  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    // A render right after a scroll (a click that scrolled its button into view) must not undo it.
    if (Math.abs(list.scrollTop - seenTop.current) >= 1 && follow(list)) onBottomChange?.();
    let changed = false;
    // The drawn rows are read once: the scroll position set below does not change which they are.
    const rows = rowElements();
    for (const el of rows) {
      const key = el.dataset.key!;
      const h = el.offsetHeight;
      if (heights.current.get(key) !== h) {
        heights.current.set(key, h);
        changed = true;
      }
    }
    const drawn = (key: string) => rows.find((el) => el.dataset.key === key);
    const wanted = pending.current;
    const target = wanted ? drawn(wanted.key) : undefined;
    if (wanted && target) {
      pending.current = null;
      atBottom.current = false;
      list.scrollTop = target.offsetTop - (list.clientHeight - target.offsetHeight) / 2;
      anchor.current = anchorNow(list);
      wanted.shown();
    } else if (atBottom.current) {
      list.scrollTop = list.scrollHeight;
    } else if (anchor.current) {
      const row = drawn(anchor.current.key);
      if (row) {
        const y = row.offsetTop + anchor.current.delta;
        if (Math.abs(list.scrollTop - y) >= 1) list.scrollTop = y;
      }
      // Held by a drawn row from here on: heights found for rows above must not move the view.
      anchor.current = anchorNow(list);
    }
    seenTop.current = list.scrollTop;
    if (list.clientHeight !== view.height) setView((v) => ({ ...v, height: list.clientHeight }));
    if (changed) setMeasured((m) => m + 1);
  });

  // A narrower or taller view wraps rows anew: measure what is drawn again.
  useEffect(() => {
    const list = listRef.current;
    if (!list || typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(() => setMeasured((m) => m + 1));
    observer.observe(list);
    return () => observer.disconnect();
  }, [listRef]);

  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  const onScroll = () => {
    const list = listRef.current;
    if (!list) return;
    if (follow(list)) onBottomChange?.();
    if (!frame.current)
      frame.current = requestAnimationFrame(() => {
        frame.current = 0;
        setView((v) => (v.top === list.scrollTop && v.height === list.clientHeight ? v : { top: list.scrollTop, height: list.clientHeight }));
      });
  };

  const toBottom = useCallback(() => {
    atBottom.current = true;
    const list = listRef.current;
    if (list) list.scrollTop = list.scrollHeight;
    setMeasured((m) => m + 1);
  }, [listRef]);

  const reveal = useCallback((key: string, shown: () => void) => {
    pending.current = { key, shown };
    setMeasured((m) => m + 1);
  }, []);

  return { first, last, before: offsets[first] ?? 0, after: total - (offsets[last] ?? total), atBottom, onScroll, toBottom, reveal };
}
