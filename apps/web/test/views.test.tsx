import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { FilterSearch } from '../src/components/FilterSearch.tsx';
import { QueryError } from '../src/components/QueryError.tsx';
import { SaveButton } from '../src/components/SaveButton.tsx';
import { connectionStore } from '../src/lib/api.ts';
import { ApiError } from '../src/lib/errors.ts';
import { appCodeInput } from '../src/lib/auth.ts';
import { recoveryCodeComplete, recoveryCodeInput } from '../src/routes/auth/views/LoginPage.tsx';

describe('SaveButton', () => {
  it('follows the connection flag by whether the operation can wait offline', () => {
    act(() => connectionStore.set(true));
    render(
      <form>
        <SaveButton pending={false}>Guardar</SaveButton>
        <SaveButton pending={false} offlineCapable>
          Guardar tarea
        </SaveButton>
      </form>,
    );
    expect(screen.getByRole('button', { name: 'Guardar' })).toBeEnabled();
    act(() => connectionStore.set(false));
    expect(screen.getByRole('button', { name: 'Guardar' })).toBeDisabled();
    expect(screen.getByText('Sin conexión: no se puede guardar.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Guardar tarea' })).toBeEnabled();
    expect(screen.getByText('Sin conexión: se guardará en este equipo y se enviará al reconectar.')).toBeInTheDocument();
    act(() => connectionStore.set(true));
  });

  it('cannot be pressed twice while saving', () => {
    render(<SaveButton pending>Guardar</SaveButton>);
    expect(screen.getByRole('button', { name: 'Guardar' })).toBeDisabled();
  });
});

describe('QueryError', () => {
  it('names the company in a company scope and offers a retry', () => {
    let retried = 0;
    render(
      <QueryClientProvider client={new QueryClient()}>
        <QueryError error={new ApiError(403, { code: 'FORBIDDEN' })} companyName="Acme" onRetry={() => retried++} />
      </QueryClientProvider>,
    );
    expect(screen.getByRole('alert')).toHaveTextContent('No se pudo cargar la información');
    expect(screen.getByRole('alert')).toHaveTextContent('No tienes permiso para esta acción en Acme.');
    act(() => screen.getByRole('button', { name: 'Reintentar' }).click());
    expect(retried).toBe(1);
  });
});

describe('code step input', () => {
  it.each([
    ['12a3 45 678', '123456'],
    ['98-76', '9876'],
  ])('app code %j keeps %j', (typed, kept) => {
    expect(appCodeInput(typed)).toBe(kept);
  });

  it.each([
    ['abcde-fghjk', 'ABCDE-FGHJK', true],
    ['ABCDE-FGHJ', 'ABCDE-FGHJ', false],
    ['abcde fghjk', 'ABCDE FGHJK', true],
    ['abcde-fghjk-lmnopq', 'ABCDE-FGHJK-LMNO', false],
  ])('recovery code %j shows %j, complete %s', (typed, shown, complete) => {
    expect(recoveryCodeInput(typed)).toBe(shown);
    expect(recoveryCodeComplete(recoveryCodeInput(typed))).toBe(complete);
  });
});

describe('FilterSearch', () => {
  it('writes what is typed once it settles, trimmed, and follows outside changes while idle', () => {
    vi.useFakeTimers();
    try {
      const written: (string | undefined)[] = [];
      const view = render(<FilterSearch id="q" value={undefined} placeholder="Título" maxLength={5} delay={300} onWrite={(q) => written.push(q)} />);
      const box = screen.getByLabelText<HTMLInputElement>('Buscar');
      fireEvent.change(box, { target: { value: ' g' } });
      fireEvent.change(box, { target: { value: ' guion largo ' } });
      act(() => vi.advanceTimersByTime(299));
      expect(written).toEqual([]);
      act(() => vi.advanceTimersByTime(1));
      expect(written).toEqual(['guion']);
      // Going back in history puts the address's value in the box; clearing writes nothing.
      view.rerender(<FilterSearch id="q" value="foro" placeholder="Título" maxLength={5} delay={300} onWrite={(q) => written.push(q)} />);
      expect(box.value).toBe('foro');
      fireEvent.change(box, { target: { value: '   ' } });
      act(() => vi.advanceTimersByTime(300));
      expect(written).toEqual(['guion', undefined]);
    } finally {
      vi.useRealTimers();
    }
  });
});
