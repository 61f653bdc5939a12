import { useEffect, useRef, type RefObject } from 'react';

export interface Point {
  x: number;
  y: number;
}

/**
 * Where the pointer or finger was last seen, up to its release. On a busy page a drag library may
 * still hold the target of an earlier move when the drop arrives; the release point does not lag.
 */
export function useReleasePoint(): RefObject<Point | null> {
  const point = useRef<Point | null>(null);
  useEffect(() => {
    const pointer = (e: PointerEvent) => {
      point.current = { x: e.clientX, y: e.clientY };
    };
    const touch = (e: TouchEvent) => {
      const t = e.changedTouches[0];
      if (t) point.current = { x: t.clientX, y: t.clientY };
    };
    const options = { capture: true, passive: true };
    const pointerEvents = ['pointerdown', 'pointermove', 'pointerup'] as const;
    const touchEvents = ['touchstart', 'touchmove', 'touchend'] as const;
    for (const type of pointerEvents) window.addEventListener(type, pointer, options);
    for (const type of touchEvents) window.addEventListener(type, touch, options);
    return () => {
      for (const type of pointerEvents) window.removeEventListener(type, pointer, options);
      for (const type of touchEvents) window.removeEventListener(type, touch, options);
    };
  }, []);
  return point;
}

/**
 * The value of `attribute` on the drop zone under the point, if any. The dragged element itself,
 * carried under the pointer but still inside the zone it came from, is looked through.
 */
export function dropZoneAt(point: Point, attribute: string, dragged?: Element | null): string | undefined {
  if (typeof document.elementsFromPoint !== 'function') return undefined;
  for (const element of document.elementsFromPoint(point.x, point.y)) {
    if (dragged?.contains(element)) continue;
    const zone = element.closest(`[${attribute}]`);
    if (zone) return zone.getAttribute(attribute) ?? undefined;
  }
  return undefined;
}
