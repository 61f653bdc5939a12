/** The file name of a download: the quoted filename of Content-Disposition, else the fixed one. */
export function downloadName(disposition: string | null, fallback: string): string {
  const match = disposition ? /filename="([^"]+)"/i.exec(disposition) : null;
  // Only the last path element: a name never chooses a folder.
  const name = match?.[1]?.split(/[\\/]/).pop()?.trim();
  return name ? name : fallback;
}

/** Hands a downloaded body to the browser as a file of that name and type. */
export function saveFile(data: Blob, name: string, type?: string): void {
  const url = URL.createObjectURL(type && data.type !== type ? new Blob([data], { type }) : data);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
