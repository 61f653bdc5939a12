// Tesela's service worker: the start page and the built files stay available without a connection.
// Data (/api/…), /health and the channel's event stream always go to the network.
const SHELL_CACHE = 'tsl-shell-v1';
const ASSETS_CACHE = 'tsl-assets-v1';
const MAX_ASSETS = 250;
const REVALIDATED = ['/theme-init.js', '/manifest.webmanifest', '/favicon.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(refreshShell().catch(() => undefined));
  self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      const names = await caches.keys();
      await Promise.all(
        names
          .filter((name) => name.startsWith('tsl-') && name !== SHELL_CACHE && name !== ASSETS_CACHE)
          .map((name) => caches.delete(name)),
      );
      await self.clients.claim();
    })(),
  );
});

self.addEventListener('message', (event) => {
  if (event.data && event.data.type === 'tsl:check-version') event.waitUntil(refreshShell().catch(() => undefined));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  if (url.pathname.startsWith('/api/') || url.pathname === '/health') return;
  if (request.mode === 'navigate') {
    event.respondWith(navigation(request));
  } else if (url.pathname.startsWith('/assets/')) {
    event.respondWith(cacheFirst(request));
  } else if (REVALIDATED.includes(url.pathname) || url.pathname.startsWith('/icons/')) {
    event.respondWith(staleWhileRevalidate(event, request));
  }
});

const isHtml = (response) => (response.headers.get('Content-Type') || '').includes('text/html');
const entryChunk = (html) => {
  const match = /\/assets\/index-[^"'\s>]*?\.js/.exec(html);
  return match ? match[0] : null;
};

async function storeShell(response) {
  const cache = await caches.open(SHELL_CACHE);
  const html = await response.clone().text();
  const previous = await cache.match('/');
  if (previous) {
    const before = entryChunk(await previous.text());
    const after = entryChunk(html);
    if (before && after && before !== after) {
      const windows = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
      for (const client of windows) client.postMessage({ type: 'tsl:new-version' });
    }
  }
  await cache.put('/', response);
}

async function refreshShell() {
  const response = await fetch('/', { cache: 'no-store', credentials: 'same-origin' });
  if (response.ok && isHtml(response)) await storeShell(response);
}

async function storedShell() {
  const cache = await caches.open(SHELL_CACHE);
  return cache.match('/');
}

async function navigation(request) {
  try {
    const response = await fetch(request);
    if (response.ok && isHtml(response)) {
      await storeShell(response.clone());
      return response;
    }
    if (response.status >= 500) return (await storedShell()) || response;
    return response;
  } catch (error) {
    const shell = await storedShell();
    if (shell) return shell;
    throw error;
  }
}

async function cacheFirst(request) {
  const cache = await caches.open(ASSETS_CACHE);
  const cached = await cache.match(request);
  if (cached) return cached;
  const response = await fetch(request);
  // A missing file is answered with the start page; that is never stored as the file.
  if (response.ok && !isHtml(response)) {
    await cache.put(request, response.clone());
    const keys = await cache.keys();
    for (const key of keys.slice(0, Math.max(0, keys.length - MAX_ASSETS))) await cache.delete(key);
  }
  return response;
}

async function staleWhileRevalidate(event, request) {
  const cache = await caches.open(ASSETS_CACHE);
  const cached = await cache.match(request);
  const network = fetch(request).then(async (response) => {
    if (response.ok) await cache.put(request, response.clone());
    return response;
  });
  if (cached) {
    event.waitUntil(network.catch(() => undefined));
    return cached;
  }
  return network;
}
