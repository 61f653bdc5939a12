import { Search } from 'lucide-react';
import { lazy, Suspense, useEffect, useState } from 'react';
import type { Scope } from '../../lib/session.ts';

const Palette = lazy(() => import('../../routes/search/views/Palette.tsx').then((m) => ({ default: m.Palette })));

/** The header's search button; Ctrl+K or Cmd+K opens the palette from anywhere but the search fields. */
export function SearchButton({ scope, wide }: { scope: Scope; wide: boolean }) {
  const [open, setOpen] = useState(false);
  const [loaded, setLoaded] = useState(false);
  useEffect(() => {
    function onKey(e: KeyboardEvent) {
      if (!(e.ctrlKey || e.metaKey) || e.key.toLowerCase() !== 'k') return;
      if (e.target instanceof Element && e.target.closest('[data-no-shortcuts]')) return;
      e.preventDefault();
      setLoaded(true);
      setOpen(true);
    }
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  return (
    <>
      <button
        type="button"
        className="button button--ghost search-button"
        aria-label="Buscar (Ctrl+K)"
        onClick={() => {
          setLoaded(true);
          setOpen(true);
        }}
      >
        <Search size={18} aria-hidden="true" />
        {wide && (
          <kbd className="search-button__hint" aria-hidden="true">
            Ctrl K
          </kbd>
        )}
      </button>
      {loaded && (
        <Suspense fallback={null}>
          <Palette key={scope.slug} open={open} onOpenChange={setOpen} />
        </Suspense>
      )}
    </>
  );
}
