import { createStore } from '../lib/store.ts';

export type ToastTone = 'neutral' | 'success' | 'warning' | 'danger' | 'info';

export interface ToastInput {
  title: string;
  description?: string;
  tone?: ToastTone;
  action?: { label: string; run: () => void };
  /** Milliseconds; 0 keeps the toast until it is closed. Default 5000, or 8000 with an action. */
  duration?: number;
}

export interface Toast extends Required<Pick<ToastInput, 'title' | 'tone' | 'duration'>> {
  id: number;
  description?: string;
  action?: ToastInput['action'];
}

const MAX_TOASTS = 3;
let nextId = 1;

/** The one toast queue of the interface, newest last. */
export const toastStore = createStore<readonly Toast[]>([]);

export function toast(input: ToastInput): number {
  const id = nextId++;
  const entry: Toast = {
    id,
    title: input.title,
    description: input.description,
    tone: input.tone ?? 'neutral',
    action: input.action,
    duration: input.duration ?? (input.action ? 8000 : 5000),
  };
  toastStore.set([...toastStore.get(), entry].slice(-MAX_TOASTS));
  return id;
}

export function dismissToast(id: number): void {
  const list = toastStore.get();
  if (list.some((t) => t.id === id)) toastStore.set(list.filter((t) => t.id !== id));
}
