import { createAppApi, createHealthQuery, resolveBaseUrl, setStepUpMiddleware } from './api.ts';
import { createAuth } from './auth.ts';
import { hostApiBaseUrl, hostInvoke, isDesktopHost } from './host.ts';
import { createDesktopPlatform, createWebPlatform } from './platform.ts';
import { createMeQuery } from './session.ts';
import { stepUpMiddleware } from './step-up.ts';

/** Chosen once at load: the desktop host keeps its token in the vault, a browser uses the cookie. */
export const platform = isDesktopHost() ? createDesktopPlatform(hostInvoke) : createWebPlatform();

// Inside the desktop host the API address is the host's build setting; the web build uses its own origin.
export const api = createAppApi(platform, resolveBaseUrl(hostApiBaseUrl() ?? import.meta.env.VITE_API_BASE_URL));

setStepUpMiddleware(stepUpMiddleware());

export const healthQuery = createHealthQuery(api);
export const meQuery = createMeQuery(api);
export const { login, loginWithPasskey, logout } = createAuth(api, platform);
