import { useEffect, useState } from 'react';

/**
 * The value once it has stayed the same for `ms` milliseconds: search boxes and live checks wait on
 * it. Objects are compared by content, so a form's values rebuilt on every render still settle.
 */
export function useDebounced<T>(value: T, ms = 400): T {
  const [settled, setSettled] = useState(value);
  const key = value !== null && typeof value === 'object' ? JSON.stringify(value) : value;
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), ms);
    return () => clearTimeout(timer);
  }, [key, ms]); // eslint-disable-line react-hooks/exhaustive-deps
  return settled;
}
