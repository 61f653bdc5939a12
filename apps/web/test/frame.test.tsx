import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SegmentedControl } from '../src/components/SegmentedControl.tsx';
import { ToastStack } from '../src/components/ToastStack.tsx';
import { dismissToast, toast, toastStore } from '../src/components/toast.ts';
import { swatchBackground } from '../src/components/frame/ScopeSwatch.tsx';
import { unsentChangesText } from '../src/components/frame/UserMenu.tsx';
import { nextSearch, searchValidator } from '../src/lib/search.ts';
import { SEARCH } from '../src/routes/search-shapes.ts';

describe('search validators', () => {
  it.each([
    ['myDay', { fecha: '2026-02-30', solo: 'mias' }, { solo: 'mias' }],
    ['myDay', { fecha: '2024-02-29', solo: 'todas' }, { fecha: '2024-02-29' }],
    ['channel', { q: 'a', mensaje: 0, empresa: 'general' }, { empresa: 'general' }],
    ['channel', { q: '  hola ', mensaje: '7', pendiente: 'ABCDEF01-2345-6789-abcd-ef0123456789' }, { q: 'hola', mensaje: 7, pendiente: 'ABCDEF01-2345-6789-abcd-ef0123456789' }],
    ['tasks', { q: 5, trash: 1, view: 'grid', due: 'today' }, { q: '5', trash: 1, due: 'today' }],
    ['tasks', { q: 'x'.repeat(201), trash: '1' }, { trash: 1 }],
    ['project', { projectId: 'x', tab: 'Tareas', view: 'board' }, { view: 'board' }],
    ['project', { tab: 'tareas' }, { tab: 'tareas' }],
    ['clients', { q: `  ${'y'.repeat(150)}`, tipo: 'vendor' }, { q: 'y'.repeat(100) }],
    ['agenda', { calendarios: ',0f8fad5b-d9cb-469f-a165-70867728950e', fecha: '2026-13-01' }, { calendarios: ',0f8fad5b-d9cb-469f-a165-70867728950e' }],
    ['agenda', { calendarios: 'abc' }, {}],
    ['financeList', { pagina: 1, estado: 'todas' }, { estado: 'todas' }],
    ['financeList', { pagina: '3' }, { pagina: 3 }],
    ['financeNew', { supplierId: '0f8fad5b-d9cb-469f-a165-70867728950e', quoteId: 'no' }, { supplierId: '0f8fad5b-d9cb-469f-a165-70867728950e' }],
    ['search', { q: 'z'.repeat(120), m: 'tasks' }, { q: 'z'.repeat(100), m: 'tasks' }],
  ] as const)('%s %j', (view, input, expected) => {
    expect(searchValidator(SEARCH[view])(input as Record<string, unknown>)).toEqual(expected);
  });

  it('writes parameters by each view rule', () => {
    const current = { view: 'board', q: 'x' };
    expect(nextSearch('set-replace', current, { fecha: '2026-11-16' })).toEqual({ search: { fecha: '2026-11-16' }, replace: true });
    expect(nextSearch('merge-push', current, { q: undefined, status: 'open' })).toEqual({
      search: { view: 'board', status: 'open' },
      replace: false,
    });
    expect(nextSearch('merge-push', current, { q: 'y' }, { replace: true }).replace).toBe(true);
    expect(nextSearch('merge-always-push', current, { q: 'y' }, { replace: true }).replace).toBe(false);
    expect(nextSearch('tab-replace', current, { tab: 'importar' })).toEqual({ search: { tab: 'importar' }, replace: true });
    expect(nextSearch('tab-push', current, { tab: undefined })).toEqual({ search: {}, replace: false });
  });
});

describe('toasts', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    for (const t of toastStore.get()) dismissToast(t.id);
  });
  afterEach(() => vi.useRealTimers());

  it('keeps the newest three and closes each after its duration', () => {
    render(<ToastStack />);
    act(() => {
      toast({ title: 'uno' });
      toast({ title: 'dos', action: { label: 'Deshacer', run: () => undefined } });
      toast({ title: 'tres', duration: 0 });
      toast({ title: 'cuatro' });
    });
    expect(toastStore.get().map((t) => t.title)).toEqual(['dos', 'tres', 'cuatro']);
    act(() => vi.advanceTimersByTime(5000));
    expect(toastStore.get().map((t) => t.title)).toEqual(['dos', 'tres']);
    act(() => vi.advanceTimersByTime(3000));
    expect(toastStore.get().map((t) => t.title)).toEqual(['tres']);
    act(() => vi.advanceTimersByTime(60_000));
    expect(screen.getByRole('status')).toHaveTextContent('tres');
    act(() => screen.getByRole('button', { name: 'Cerrar aviso' }).click());
    expect(toastStore.get()).toEqual([]);
  });

  it('pauses while hovered and keeps the time left; danger is announced assertively', () => {
    render(<ToastStack />);
    act(() => {
      toast({ title: 'Falló', tone: 'danger' });
    });
    const item = screen.getByRole('alert');
    expect(item).toHaveAttribute('aria-live', 'assertive');
    act(() => vi.advanceTimersByTime(3000));
    fireEvent.mouseEnter(item);
    act(() => vi.advanceTimersByTime(10_000));
    expect(toastStore.get()).toHaveLength(1);
    fireEvent.mouseLeave(item);
    act(() => vi.advanceTimersByTime(1900));
    expect(toastStore.get()).toHaveLength(1);
    act(() => vi.advanceTimersByTime(200));
    expect(toastStore.get()).toHaveLength(0);
  });

  it('runs the action and then closes', () => {
    const run = vi.fn();
    render(<ToastStack />);
    act(() => {
      toast({ title: 'Hay una versión nueva de Tesela', action: { label: 'Actualizar', run }, duration: 0 });
    });
    act(() => screen.getByRole('button', { name: 'Actualizar' }).click());
    expect(run).toHaveBeenCalled();
    expect(toastStore.get()).toEqual([]);
  });
});

describe('segmented control', () => {
  function Harness() {
    const [value, setValue] = useState<'a' | 'b' | 'c' | 'd'>('b');
    return (
      <SegmentedControl
        label="Vista"
        value={value}
        onChange={setValue}
        options={[
          { value: 'a', label: 'A' },
          { value: 'b', label: 'B' },
          { value: 'c', label: 'C', disabled: true },
          { value: 'd', label: 'D' },
        ]}
      />
    );
  }

  it('enters at the selected option and moves with arrows, Home and End, skipping disabled ones', () => {
    render(<Harness />);
    const radio = (name: string) => screen.getByRole('radio', { name });
    expect(radio('B')).toHaveAttribute('tabindex', '0');
    expect(radio('A')).toHaveAttribute('tabindex', '-1');
    fireEvent.keyDown(radio('B'), { key: 'ArrowRight' });
    expect(radio('D')).toHaveAttribute('aria-checked', 'true');
    expect(radio('D')).toHaveFocus();
    fireEvent.keyDown(radio('D'), { key: 'ArrowDown' });
    expect(radio('A')).toHaveAttribute('aria-checked', 'true');
    fireEvent.keyDown(radio('A'), { key: 'ArrowLeft' });
    expect(radio('D')).toHaveAttribute('aria-checked', 'true');
    fireEvent.keyDown(radio('D'), { key: 'Home' });
    expect(radio('A')).toHaveAttribute('aria-checked', 'true');
    fireEvent.keyDown(radio('A'), { key: 'End' });
    expect(radio('D')).toHaveAttribute('aria-checked', 'true');
  });
});

describe('frame texts', () => {
  it('splits the corporate swatch in equal bands', () => {
    expect(swatchBackground([])).toBe('var(--muted)');
    expect(swatchBackground(['#111'])).toBe('#111');
    expect(swatchBackground(['#111', '#222', '#333'])).toBe(
      'linear-gradient(to right, #111 0.0000% 33.3333%, #222 33.3333% 66.6667%, #333 66.6667% 100.0000%)',
    );
  });

  it('words the unsent-changes warning by count', () => {
    expect(unsentChangesText(1)).toBe(
      'Hay 1 cambio guardado en este equipo que todavía no llega al servidor. Si cierras sesión se descartará.',
    );
    expect(unsentChangesText(2)).toBe(
      'Hay 2 cambios guardados en este equipo que todavía no llegan al servidor. Si cierras sesión se descartarán.',
    );
  });
});
