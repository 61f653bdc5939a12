import { useSyncExternalStore } from 'react';

/** A window-wide value with synchronous, ordered notifications. */
export interface Store<T> {
  get(): T;
  set(value: T): void;
  subscribe(listener: (value: T) => void): () => void;
}

export function createStore<T>(initial: T): Store<T> {
  let value = initial;
  const listeners = new Set<(value: T) => void>();
  return {
    get: () => value,
    set(next) {
      if (Object.is(next, value)) return;
      value = next;
      // A copy, so that a listener that unsubscribes another does not skip anyone this round.
      for (const listener of [...listeners]) listener(value);
    },
    subscribe(listener) {
      // Wrapped so that one function subscribed twice counts twice and unsubscribes once each.
      const entry = (v: T) => listener(v);
      listeners.add(entry);
      return () => listeners.delete(entry);
    },
  };
}

export function useStore<T>(store: Store<T>): T {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}
