/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Address of the API server; empty means the page's own origin. */
  readonly VITE_API_BASE_URL?: string;
}
