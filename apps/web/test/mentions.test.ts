import { describe, expect, it } from 'vitest';
import { mentionMatches, mentionText, partialMention } from '../src/components/MentionSuggestions.tsx';

const people = [
  { id: 'u1', name: 'Sofía Ramírez Luna' },
  { id: 'u2', name: 'Mariana Ortega Ruiz' },
  { id: 'u3', name: 'Julián Pérez Soto' },
];

describe('mention suggestions', () => {
  it('takes "@" and letters before the caret, at the start or after white space only', () => {
    expect(partialMention('@Sof', 4)).toEqual({ start: 0, letters: 'Sof' });
    expect(partialMention('Revisa @So y', 10)).toEqual({ start: 7, letters: 'So' });
    expect(partialMention('Revisa @', 8)).toEqual({ start: 7, letters: '' });
    expect(partialMention('ana@demo', 8)).toBeNull();
    expect(partialMention('@Sof ', 5)).toBeNull();
  });

  it('finds people by the beginning of any of their names, without caring for accents or capitals', () => {
    expect(mentionMatches(people, 'sofi').map((p) => p.id)).toEqual(['u1']);
    expect(mentionMatches(people, 'JULIAN').map((p) => p.id)).toEqual(['u3']);
    expect(mentionMatches(people, 'so').map((p) => p.id)).toEqual(['u1', 'u3']);
    expect(mentionMatches(people, '').map((p) => p.id)).toEqual(['u1', 'u2', 'u3']);
  });

  it('writes the first name in place of the letters typed', () => {
    expect(mentionText(people[0]!)).toBe('@Sofía ');
  });
});
