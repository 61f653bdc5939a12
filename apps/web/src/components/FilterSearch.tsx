import { useEffect, useRef, useState } from 'react';
import { useDebounced } from '../lib/use-debounced.ts';

/**
 * The "Buscar" box of a list whose filters live in the address: what is typed is written there
 * once it settles, and the box follows outside changes (clearing filters, going back) unless the
 * person is typing.
 */
export function FilterSearch({
  id,
  value,
  placeholder,
  maxLength,
  delay,
  onWrite,
}: {
  id: string;
  value: string | undefined;
  placeholder: string;
  maxLength: number;
  delay: number;
  onWrite: (q: string | undefined) => void;
}) {
  const [q, setQ] = useState(value ?? '');
  const typed = useRef(false);
  const settled = useDebounced(q, delay);
  useEffect(() => {
    if (!typed.current) setQ(value ?? '');
  }, [value]);
  useEffect(() => {
    if (!typed.current) return;
    typed.current = false;
    const next = settled.trim().slice(0, maxLength) || undefined;
    if (next !== value) onWrite(next);
  }, [settled]); // eslint-disable-line react-hooks/exhaustive-deps
  return (
    <div className="field">
      <label className="field__label" htmlFor={id}>
        Buscar
      </label>
      <input
        id={id}
        type="search"
        placeholder={placeholder}
        value={q}
        maxLength={maxLength}
        onChange={(e) => {
          typed.current = true;
          setQ(e.target.value);
        }}
      />
    </div>
  );
}
