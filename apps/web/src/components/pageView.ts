import { useEffect, useState, type RefObject } from 'react';

export interface PageView {
  /** How far the viewport's top sits below the element's top (0 while the element starts below it). */
  top: number;
  height: number;
}

/**
 * Where the viewport stands over an element of a page that scrolls as a whole, for lists that
 * draw only the rows in view. Read once per frame; content above the element moving it counts too.
 */
export function usePageView(ref: RefObject<HTMLElement | null>, enabled = true): PageView {
  const [view, setView] = useState<PageView>({ top: 0, height: 800 });
  useEffect(() => {
    const el = ref.current;
    if (!el || !enabled) return;
    let frame = 0;
    const read = () => {
      frame = 0;
      const top = Math.max(0, -el.getBoundingClientRect().top);
      const height = window.innerHeight || 800;
      setView((v) => (v.top === top && v.height === height ? v : { top, height }));
    };
    const onChange = () => {
      if (!frame) frame = requestAnimationFrame(read);
    };
    read();
    window.addEventListener('scroll', onChange, { passive: true });
    window.addEventListener('resize', onChange);
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(onChange) : null;
    observer?.observe(document.body);
    return () => {
      window.removeEventListener('scroll', onChange);
      window.removeEventListener('resize', onChange);
      observer?.disconnect();
      if (frame) cancelAnimationFrame(frame);
    };
  }, [ref, enabled]);
  return view;
}

/** The rows of a fixed-height table to draw for a view: `first` to `last`, exclusive, with a margin. */
export function rowWindow(view: PageView, count: number, rowHeight: number, headHeight: number, overscan: number) {
  return {
    first: Math.max(0, Math.floor((view.top - headHeight) / rowHeight) - overscan),
    last: Math.min(count, Math.ceil((view.top + view.height) / rowHeight) + overscan),
  };
}
