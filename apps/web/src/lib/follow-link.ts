import { useNavigate } from '@tanstack/react-router';
import { useCallback, type MouseEvent } from 'react';

/**
 * A plain link's click followed by the router: in long lists a router link per row costs too much
 * while scrolling. Clicks with a modifier or another button keep the browser's own behaviour.
 */
export function useFollowLink(): (e: MouseEvent<HTMLAnchorElement>) => void {
  const navigate = useNavigate();
  return useCallback(
    (e: MouseEvent<HTMLAnchorElement>) => {
      if (e.button !== 0 || e.metaKey || e.ctrlKey || e.shiftKey || e.altKey) return;
      e.preventDefault();
      void navigate({ href: e.currentTarget.getAttribute('href') ?? '/' });
    },
    [navigate],
  );
}
