import type { ReactNode } from 'react';
import { createStore } from '../../lib/store.ts';

/**
 * Places in the frame that later parts fill: the offline indicator and notices, global search,
 * and the notification bell.
 */
export interface FrameSlots {
  offlineIndicator?: ReactNode;
  notices?: ReactNode;
  search?: ReactNode;
  bell?: ReactNode;
  onPersonChange?: (userId: string) => void;
}

export const frameSlots = createStore<FrameSlots>({});

export function fillFrameSlots(patch: Partial<FrameSlots>): void {
  frameSlots.set({ ...frameSlots.get(), ...patch });
}
