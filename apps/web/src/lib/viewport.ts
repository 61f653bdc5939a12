const NOT_TEXT_INPUTS = new Set(['checkbox', 'radio', 'range', 'file', 'button', 'submit']);

function isFormField(el: Element | null): el is HTMLElement {
  if (!(el instanceof HTMLElement)) return false;
  if (el instanceof HTMLInputElement) return !NOT_TEXT_INPUTS.has(el.type);
  return el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement || el.isContentEditable;
}

/** On touch devices the on-screen keyboard shrinks the visible area: keep the focused field in it. */
export function keepFocusedFieldVisible(win: Window = window): void {
  const viewport = win.visualViewport;
  if (!viewport) return;
  viewport.addEventListener('resize', () => {
    const el = win.document.activeElement;
    if (!isFormField(el)) return;
    const rect = el.getBoundingClientRect();
    const top = viewport.offsetTop;
    const bottom = top + viewport.height;
    if (rect.top < top || rect.bottom > bottom) el.scrollIntoView({ block: 'center', inline: 'nearest' });
  });
}
