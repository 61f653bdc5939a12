import react from '@vitejs/plugin-react';
import { defineConfig, type Plugin } from 'vite';

// The digital-asset-links file names the group's tablet app; both values are deployment settings.
function assetLinks(): Plugin {
  return {
    name: 'tesela-asset-links',
    apply: 'build',
    generateBundle() {
      const fingerprints = (process.env.TESELA_ANDROID_CERT_SHA256 ?? '')
        .split(',')
        .map((s) => s.trim())
        .filter(Boolean);
      const links = [
        {
          relation: ['delegate_permission/common.handle_all_urls'],
          target: {
            namespace: 'android_app',
            package_name: process.env.TESELA_ANDROID_PACKAGE || 'mx.tesela.tablet',
            sha256_cert_fingerprints: fingerprints,
          },
        },
      ];
      this.emitFile({
        type: 'asset',
        fileName: '.well-known/assetlinks.json',
        source: `${JSON.stringify(links, null, 2)}\n`,
      });
    },
  };
}

// Every build gets its own identifier: a cache saved by another build is never restored.
const buildId = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;

export default defineConfig(({ command }) => ({
  define: { __TESELA_BUILD_ID__: JSON.stringify(command === 'build' ? buildId : 'dev') },
  plugins: [react(), assetLinks()],
  build: {
    sourcemap: true,
    target: 'es2022',
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        codeSplitting: {
          groups: [
            { name: 'vendor', test: /[\\/]node_modules[\\/](react|react-dom|scheduler|@tanstack)[\\/]/, priority: 2 },
            // What the entry imports travels with it as one file (many small chunks compress worse); the name
            // stays the entry's, which the service worker compares to notice a new version.
            { name: 'index', tags: ['$initial'], priority: 1 },
          ],
        },
      },
    },
  },
  server: {
    proxy: {
      '/api': 'http://localhost:8787',
      '/health': 'http://localhost:8787',
    },
  },
}));
