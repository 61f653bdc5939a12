/** One person offered for a mention. */
export interface MentionOption {
  id: string;
  label: string;
}

export const mentionOptionId = (listId: string, index: number) => `${listId}-${index}`;

/**
 * The list under a text field that offers people to mention. The field keeps the focus and is the
 * combobox: it names this list in `aria-controls` and the active entry in `aria-activedescendant`.
 */
export function MentionSuggestions({
  id,
  options,
  active,
  onPick,
}: {
  id: string;
  options: readonly MentionOption[];
  active: number;
  onPick: (option: MentionOption) => void;
}) {
  if (!options.length) return null;
  return (
    <ul id={id} role="listbox" aria-label="Personas para mencionar" className="mention-list">
      {options.map((option, index) => (
        <li
          key={option.id}
          id={mentionOptionId(id, index)}
          role="option"
          aria-selected={index === active}
          className={`mention-list__option${index === active ? ' mention-list__option--active' : ''}`}
          // Keeps the focus in the field while picking with the pointer.
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => onPick(option)}
        >
          {option.label}
        </li>
      ))}
    </ul>
  );
}
