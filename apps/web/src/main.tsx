import { QueryClientProvider } from '@tanstack/react-query';
import { RouterProvider } from '@tanstack/react-router';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { toast } from './components/toast.ts';
import { createQueryClient, setUnauthorizedHandler } from './lib/api.ts';
import { isDesktopHost } from './lib/host.ts';
import { mountApp } from './lib/mount.ts';
import { registerServiceWorker } from './lib/service-worker.ts';
import { initTheme } from './lib/theme.ts';
import { keepFocusedFieldVisible } from './lib/viewport.ts';
import { createAppRouter, registerModules } from './routes/tree.tsx';
import { initOffline, sessionExpiredOffline } from './lib/offline/controller.ts';
import './styles/app.css';

initTheme();
registerModules();
keepFocusedFieldVisible();
const queryClient = createQueryClient();
const router = createAppRouter(queryClient);

setUnauthorizedHandler(() => {
  // Before anyone was loaded the route guard decides; on the sign-in page nothing is left to do.
  if (queryClient.getQueryData(['me']) === undefined || router.state.location.pathname === '/login') return;
  queryClient.clear();
  void sessionExpiredOffline();
  void router.navigate({ to: '/login', search: { reason: 'expired' }, replace: true });
});

// The saved cache is restored (for the person the server confirms) before the first view.
await initOffline(queryClient).catch(() => undefined);

mountApp(document, (root) => {
  createRoot(root).render(
    <StrictMode>
      <QueryClientProvider client={queryClient}>
        <RouterProvider router={router} />
      </QueryClientProvider>
    </StrictMode>,
  );
});

// The start sequence may outlast the load event; the worker is registered after it either way.
if (!isDesktopHost() && import.meta.env.PROD) {
  if (document.readyState === 'complete') registerServiceWorker();
  else window.addEventListener('load', registerServiceWorker, { once: true });
}
// Inside the host: the daily update check after load, then every 6 hours.
if (isDesktopHost()) void import('./lib/desktop-update.ts').then((m) => m.startDesktopUpdates(toast));
