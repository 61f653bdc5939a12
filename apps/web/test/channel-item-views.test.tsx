import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { connectionStore } from '../src/lib/api.ts';
import { ScopeProvider } from '../src/lib/scope.tsx';
import type { Me, Scope } from '../src/lib/session.ts';
import type { Item, ItemDetail, ItemQuery } from '../src/routes/channel/items.ts';
import type { Channel } from '../src/routes/channel/model.ts';
import { ItemEditForm } from '../src/routes/channel/views/ItemEditForm.tsx';
import { ItemLinks } from '../src/routes/channel/views/ItemLinks.tsx';
import { SortableItems } from '../src/routes/channel/views/SortableItems.tsx';

const me = { user: { id: 'u1', displayName: 'Ana Ruiz' }, companies: [{ id: 'c1', name: 'Tesela Producciones', code: 'TSLP', permissions: [] }] } as unknown as Me;
const scope = { kind: 'corporate', slug: 'corporativo' } as unknown as Scope;
const channel = {
  id: 'ch1',
  members: [
    { userId: 'u1', displayName: 'Ana Ruiz' },
    { userId: 'u2', displayName: 'Julián Pérez Soto' },
  ],
} as unknown as Channel;
const v1 = {
  id: 'i1',
  number: 3,
  version: 1,
  title: 'Llamar al foro',
  description: null,
  companyId: 'c1',
  level: 'normal',
  assigneeIds: ['u1'],
  dueAt: null,
  focusWeek: null,
  attachmentCount: 0,
  links: { project: null, companyContact: null, quote: null, task: null },
} as unknown as ItemDetail;

function wrap(node: ReactNode) {
  return (
    <QueryClientProvider client={new QueryClient()}>
      <ScopeProvider me={me} scope={scope}>
        {node}
      </ScopeProvider>
    </QueryClientProvider>
  );
}

const title = () => screen.getByLabelText<HTMLInputElement>('Título');
const save = () => screen.getByRole('button', { name: 'Guardar cambios' });

afterEach(() => vi.unstubAllGlobals());

describe('the item edit form', () => {
  it('takes in a newer version while clean, keeps the text while dirty, and is clean again when reverted', () => {
    act(() => connectionStore.set(true));
    const view = render(wrap(<ItemEditForm channel={channel} item={v1} />));
    expect(save()).toBeDisabled();
    view.rerender(wrap(<ItemEditForm channel={channel} item={{ ...v1, version: 2, title: 'Llamar al foro hoy' }} />));
    expect(title().value).toBe('Llamar al foro hoy');
    expect(save()).toBeDisabled();

    fireEvent.change(title(), { target: { value: 'Mi versión' } });
    expect(save()).toBeEnabled();
    view.rerender(wrap(<ItemEditForm channel={channel} item={{ ...v1, version: 3, title: 'De la otra persona' }} />));
    expect(title().value).toBe('Mi versión');

    // Both responsibles unchecked: nothing to send, and it says why.
    fireEvent.click(screen.getByRole('checkbox', { name: 'Ana Ruiz' }));
    expect(save()).toBeDisabled();
    expect(screen.getByText('Elige al menos un responsable.')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Ana Ruiz' }));

    // Back to the version it was based on: clean, so the newer one is taken in.
    fireEvent.change(title(), { target: { value: 'Llamar al foro hoy' } });
    expect(title().value).toBe('De la otra persona');
  });

  it('opens the conflict panel on a version conflict, keeping what was typed', async () => {
    act(() => connectionStore.set(true));
    const current = { ...v1, version: 4, title: 'Título de ella', level: 'urgent' };
    const sent: unknown[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (request: Request) => {
        sent.push(await request.clone().json());
        return new Response(JSON.stringify({ statusCode: 409, code: 'VERSION_CONFLICT', message: 'Otra versión', currentVersion: 4, current }), {
          status: 409,
          headers: { 'Content-Type': 'application/json' },
        });
      }),
    );
    render(wrap(<ItemEditForm channel={channel} item={v1} />));
    fireEvent.change(title(), { target: { value: 'Mi título' } });
    fireEvent.click(save());
    await screen.findByRole('button', { name: 'Usar la versión actual' });
    expect(sent).toEqual([expect.objectContaining({ version: 1, title: 'Mi título' })]);
    const rows = screen.getAllByRole('row').slice(1).map((r) => within(r).getAllByRole('cell').map((c) => c.textContent));
    expect(rows).toEqual(expect.arrayContaining([['Título', 'Mi título', 'Título de ella']]));
    expect(title().value).toBe('Mi título');

    fireEvent.click(screen.getByRole('button', { name: 'Usar la versión actual' }));
    await waitFor(() => expect(title().value).toBe('Título de ella'));
    expect(screen.getByLabelText<HTMLSelectElement>('Nivel').value).toBe('urgent');
    expect(save()).toBeDisabled();
  });
});

describe('the links of an item', () => {
  const withTasks = (permissions: string[]) =>
    ({
      ...me,
      permissions: { corporate: ['direct_channel:read', 'direct_channel:update'] },
      companies: [{ ...me.companies[0], permissions }],
    }) as unknown as Me;
  const both = ['tasks:read', 'tasks:create'];
  const hidden = { id: 't1', label: null, accessible: false };

  it.each([
    ['a company item without a task', both, {}, true, false, 'Sin vínculos.', true, true],
    ['a General item', both, { companyId: null }, true, false, 'Sin vínculos.', false, false],
    ['without tasks:create there', ['tasks:read'], {}, true, false, 'Sin vínculos.', true, false],
    ['a task it may not read', both, { links: { ...v1.links, task: hidden } }, true, false, 'Tarea vinculada (sin acceso)', true, false],
    ['a channel that makes no tasks', both, {}, false, false, 'Sin vínculos.', false, false],
    ['a read-only item', both, {}, true, true, 'Sin vínculos.', false, false],
  ] as const)('%s', (_, permissions, change, tasks, readOnly, text, edit, create) => {
    render(
      <QueryClientProvider client={new QueryClient()}>
        <ScopeProvider me={withTasks([...permissions])} scope={scope}>
          <ItemLinks channel={{ ...channel, features: { tasks } } as unknown as Channel} item={{ ...v1, ...change } as ItemDetail} readOnly={readOnly} />
        </ScopeProvider>
      </QueryClientProvider>,
    );
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Editar vínculos' }) !== null).toBe(edit);
    expect(screen.queryByRole('button', { name: 'Crear tarea' }) !== null).toBe(create);
  });

  it('opens Crear tarea on the item, the responsible left to the server', () => {
    act(() => connectionStore.set(true));
    render(
      <QueryClientProvider client={new QueryClient()}>
        <ScopeProvider me={withTasks(both)} scope={scope}>
          <ItemLinks channel={{ ...channel, features: { tasks: true } } as unknown as Channel} item={{ ...v1, level: 'urgent' } as ItemDetail} readOnly={false} />
        </ScopeProvider>
      </QueryClientProvider>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Crear tarea' }));
    const dialog = screen.getByRole('dialog', { name: 'Crear tarea desde #3' });
    expect(dialog).toHaveTextContent('Se crea en Tareas de Tesela Producciones y queda vinculada a este pendiente.');
    expect(within(dialog).getByLabelText<HTMLSelectElement>('Responsable').value).toBe('auto');
    expect(within(dialog).getByLabelText<HTMLSelectElement>('Prioridad').value).toBe('urgent');
    expect(within(dialog).getByLabelText<HTMLInputElement>('Título').value).toBe('Llamar al foro');
  });
});

describe('the manual list of a long channel', () => {
  it('draws only the rows near the view, holding the space of the rest', () => {
    const items = Array.from({ length: 1000 }, (_, i) => ({ ...v1, id: `i${i}`, number: i + 1, title: `Pendiente ${i + 1}` })) as unknown as Item[];
    render(wrap(<SortableItems channelId="ch1" query={{ view: 'list', sort: 'rank' } as ItemQuery} items={items} renderRow={(item, handle) => <div>{handle}{item.title}</div>} />));
    const handles = screen.getAllByRole('button', { name: /^Mover pendiente #\d+$/ });
    expect(handles.length).toBeGreaterThan(5);
    expect(handles.length).toBeLessThan(100);
    expect(handles[0]).toHaveAccessibleName('Mover pendiente #1');
    const list = screen.getByRole('list', { name: 'Lista de pendientes' });
    expect(list.style.paddingTop).toBe('0px');
    expect(parseFloat(list.style.paddingBottom)).toBeGreaterThan(50_000);
  });
});
