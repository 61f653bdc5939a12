export const MISSING_ROOT = 'No existe el elemento #root';

/** Finds the `#root` element and hands it to `render`; the entry stops when it is missing. */
export function mountApp(doc: Document, render: (root: HTMLElement) => void): void {
  const root = doc.getElementById('root');
  if (!root) throw new Error(MISSING_ROOT);
  render(root);
}
