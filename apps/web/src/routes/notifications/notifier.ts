/** What the interface may ask of the operating system's notices. */
export interface DesktopNotifier {
  available: boolean;
  permission: 'granted' | 'denied' | 'default';
  requestPermission: () => Promise<'granted' | 'denied'>;
  show: (title: string, body?: string) => Promise<void>;
}

/** The one installed everywhere: neither the browser build nor the desktop program shows notices. */
export const unavailableNotifier: DesktopNotifier = {
  available: false,
  permission: 'denied',
  requestPermission: async () => 'denied',
  show: async () => {
    throw new Error('Los avisos de Windows solo están disponibles en la aplicación de escritorio.');
  },
};

let installed: DesktopNotifier = unavailableNotifier;

export function installNotifier(notifier: DesktopNotifier): void {
  installed = notifier;
}

export function desktopNotifier(): DesktopNotifier {
  return installed;
}
