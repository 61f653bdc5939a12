import { useEffect, useId, useState, type KeyboardEvent, type RefObject, type SyntheticEvent } from 'react';

/** A person who can be mentioned. */
export interface MentionCandidate {
  id: string;
  name: string;
}

const MAX_SHOWN = 8;

/** Lower case without accents, so "sofi" finds "Sofía". */
export function normaliseName(text: string): string {
  return text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
}

/** The partial mention that ends at the caret: "@" and letters, at the start or after white space. */
export function partialMention(text: string, caret: number): { start: number; letters: string } | null {
  const before = text.slice(0, caret);
  const found = /(?:^|\s)@([\p{L}\p{M}]*)$/u.exec(before);
  if (!found) return null;
  const letters = found[1] ?? '';
  return { start: before.length - letters.length - 1, letters };
}

/** How a person is matched: by any of their names (the default) or by the first name only. */
export type MentionMatch = 'any-name' | 'first-name';

/** People whose names (or first name) begin with the letters typed. */
export function mentionMatches(candidates: readonly MentionCandidate[], letters: string, match: MentionMatch = 'any-name'): MentionCandidate[] {
  const typed = normaliseName(letters);
  const words = (c: MentionCandidate) => normaliseName(c.name).trim().split(/\s+/);
  return candidates
    .filter((c) => (match === 'first-name' ? [words(c)[0] ?? ''] : words(c)).some((word) => word.startsWith(typed)))
    .slice(0, MAX_SHOWN);
}

/** What replaces the partial mention: "@" and the first name, then a space. */
export const mentionText = (candidate: MentionCandidate) => `@${candidate.name.trim().split(/\s+/)[0] ?? candidate.name} `;

/**
 * Escape in a text field whose suggestions are open closes the suggestions, not the dialog around
 * it: pass the dialog's Escape event here.
 */
export function keepDialogForSuggestions(event: globalThis.KeyboardEvent): void {
  const field = event.target instanceof Element ? event.target : null;
  if (field?.getAttribute('role') === 'combobox' && field.getAttribute('aria-expanded') === 'true') event.preventDefault();
}

/**
 * Suggestions of people while "@" and letters are typed in a text field (a combobox with its
 * listbox). Arrow keys move, Enter or Tab chooses, Escape closes the list for the text as it
 * stands. Choosing replaces the typed "@letters" with "@{first name} " and hands the new text and
 * the person to `onChoose`.
 */
export function useMentionSuggestions({
  text,
  candidates,
  fieldRef,
  onChoose,
  label = 'Personas para mencionar',
  match = 'any-name',
}: {
  text: string;
  candidates: readonly MentionCandidate[];
  fieldRef: RefObject<HTMLTextAreaElement | HTMLInputElement | null>;
  onChoose: (candidate: MentionCandidate, nextText: string) => void;
  label?: string;
  match?: MentionMatch;
}) {
  const listId = useId();
  const [caret, setCaret] = useState<number | null>(null);
  const [active, setActive] = useState(0);
  const [closedFor, setClosedFor] = useState<string | null>(null);
  const partial = caret === null ? null : partialMention(text, Math.min(caret, text.length));
  const options = partial ? mentionMatches(candidates, partial.letters, match) : [];
  const open = options.length > 0 && closedFor !== text;
  const shown = Math.min(active, Math.max(0, options.length - 1));

  useEffect(() => setActive(0), [partial?.start, partial?.letters]);

  function choose(candidate: MentionCandidate) {
    if (!partial || caret === null) return;
    const insert = mentionText(candidate);
    const end = Math.min(caret, text.length);
    const next = text.slice(0, partial.start) + insert + text.slice(end);
    const at = partial.start + insert.length;
    onChoose(candidate, next);
    setCaret(at);
    // The field shows the new text on the next frame; the caret goes after the name.
    requestAnimationFrame(() => {
      const field = fieldRef.current;
      if (!field) return;
      field.focus();
      field.setSelectionRange(at, at);
    });
  }

  const readCaret = (event: SyntheticEvent<HTMLTextAreaElement | HTMLInputElement>) => setCaret(event.currentTarget.selectionStart);

  function onKeyDown(event: KeyboardEvent<HTMLTextAreaElement | HTMLInputElement>) {
    if (!open) return;
    const count = options.length;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      setActive((shown + (event.key === 'ArrowDown' ? 1 : count - 1)) % count);
    } else if ((event.key === 'Enter' && !event.shiftKey) || event.key === 'Tab') {
      event.preventDefault();
      const candidate = options[shown];
      if (candidate) choose(candidate);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      setClosedFor(text);
    }
  }

  const optionId = (index: number) => `${listId}-${index}`;
  return {
    open,
    fieldProps: {
      role: 'combobox' as const,
      'aria-autocomplete': 'list' as const,
      'aria-expanded': open,
      'aria-controls': listId,
      'aria-activedescendant': open ? optionId(shown) : undefined,
      onKeyDown,
      onSelect: readCaret,
      onClick: readCaret,
      onBlur: () => setCaret(null),
    },
    list: (
      <ul id={listId} role="listbox" aria-label={label} className="mention-list" hidden={!open}>
        {open &&
          options.map((candidate, index) => (
            <li
              key={candidate.id}
              id={optionId(index)}
              role="option"
              aria-selected={index === shown}
              className="mention-list__option"
              // Pressing keeps the focus in the field, so the choice lands where the caret is.
              onMouseDown={(e) => {
                e.preventDefault();
                choose(candidate);
              }}
            >
              {candidate.name}
            </li>
          ))}
      </ul>
    ),
  };
}
