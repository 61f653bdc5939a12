import { toast } from '../components/toast.ts';

const CHECK_EVERY_MS = 5 * 60_000;

/** Browser build only: the worker keeps the app available offline and tells when a new version is out. */
export function registerServiceWorker(): void {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('/sw.js', { scope: '/' }).catch(() => undefined);

  let announced = false;
  navigator.serviceWorker.addEventListener('message', (event: MessageEvent) => {
    if (announced || (event.data as { type?: string } | null)?.type !== 'tsl:new-version') return;
    announced = true;
    toast({
      title: 'Hay una versión nueva de Tesela',
      description: 'Actualiza para usar lo más reciente. Lo que no hayas guardado se pierde.',
      tone: 'info',
      duration: 0,
      action: { label: 'Actualizar', run: () => window.location.reload() },
    });
  });

  let lastCheck = Date.now();
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState !== 'visible' || Date.now() - lastCheck < CHECK_EVERY_MS) return;
    lastCheck = Date.now();
    navigator.serviceWorker.controller?.postMessage({ type: 'tsl:check-version' });
  });
}
