import type { ReactNode } from 'react';
import { createStore } from '../../lib/store.ts';

/** Places in the frame that later parts fill: global search and the notification bell. */
export interface FrameSlots {
  search?: ReactNode;
  bell?: ReactNode;
}

export const frameSlots = createStore<FrameSlots>({});

export function fillFrameSlots(patch: Partial<FrameSlots>): void {
  frameSlots.set({ ...frameSlots.get(), ...patch });
}
