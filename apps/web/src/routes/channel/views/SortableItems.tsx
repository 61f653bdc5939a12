import {
  closestCenter,
  DndContext,
  KeyboardSensor,
  PointerSensor,
  TouchSensor,
  useSensor,
  useSensors,
  type Announcements,
  type DragEndEvent,
  type UniqueIdentifier,
} from '@dnd-kit/core';
import { SortableContext, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { GripVertical } from 'lucide-react';
import { useMemo, useRef, useState, type ReactNode } from 'react';
import { Alert } from '../../../components/elements.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { ApiError } from '../../../lib/errors.ts';
import { useStore } from '../../../lib/store.ts';
import { useMoveItem } from '../api.ts';
import { MOVE_TEXT, moveIn, placementFor, type Item, type ItemQuery } from '../items.ts';
import { useItemWindow } from './itemWindow.ts';

/** The open list in its manual order: dragged by pointer, touch or keyboard, or moved with Alt and an arrow. */
export function SortableItems({
  channelId,
  query,
  items,
  renderRow,
}: {
  channelId: string;
  query: ItemQuery;
  items: Item[];
  renderRow: (item: Item, handle: ReactNode) => ReactNode;
}) {
  const connected = useStore(connectionStore);
  const move = useMoveItem(channelId, query);
  const [live, setLive] = useState('');
  const left = useRef(false);
  const [error, setError] = useState<string | null>(null);
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 4 } }),
    useSensor(TouchSensor, { activationConstraint: { delay: 150, tolerance: 6 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const total = items.length;
  const listRef = useRef<HTMLOListElement>(null);
  const keys = useMemo(() => items.map((i) => i.id), [items]);
  const shown = useItemWindow(listRef, keys);
  // The row being dragged stays drawn wherever the page scrolls, or the drag would lose it.
  const [dragged, setDragged] = useState<UniqueIdentifier | null>(null);
  const draggedAt = dragged === null ? -1 : keys.indexOf(String(dragged));
  const first = draggedAt >= 0 ? Math.min(shown.first, draggedAt) : shown.first;
  const last = draggedAt >= 0 ? Math.max(shown.last, draggedAt + 1) : shown.last;
  const numberOf = (id: UniqueIdentifier) => items.find((i) => i.id === id)?.number ?? 0;
  const positionOf = (id: UniqueIdentifier) => items.findIndex((i) => i.id === id) + 1;
  // Announcing the same sentence twice must still be heard.
  const announce = (text: string) => {
    setLive('');
    requestAnimationFrame(() => setLive(text));
  };

  const moveTo = (from: number, to: number): boolean => {
    const placement = placementFor(
      items.map((i) => i.id),
      from,
      to,
    );
    if (!placement) return false;
    const item = items[from]!;
    setError(null);
    move.mutate(
      { item, placement, next: moveIn(items, from, to) },
      {
        onError: (err) => {
          const text = err instanceof ApiError && (err.status === 409 || err.status === 422) ? MOVE_TEXT.conflict : MOVE_TEXT.failed;
          setError(text);
          announce(text);
        },
      },
    );
    return true;
  };

  const announcements: Announcements = {
    onDragStart: ({ active }) => {
      left.current = false;
      return MOVE_TEXT.picked(numberOf(active.id));
    },
    onDragOver: ({ active, over }) => {
      // The drag starts over its own place; saying so would cut the instructions short.
      if (!left.current && over?.id === active.id) return undefined;
      left.current = true;
      return over ? MOVE_TEXT.over(numberOf(active.id), positionOf(over.id), total) : MOVE_TEXT.outside(numberOf(active.id));
    },
    onDragMove: () => undefined,
    onDragEnd: ({ active, over }) =>
      over && over.id !== active.id ? MOVE_TEXT.moved(numberOf(active.id), positionOf(over.id), total) : MOVE_TEXT.dropped(numberOf(active.id)),
    onDragCancel: ({ active }) => MOVE_TEXT.cancelled(numberOf(active.id)),
  };

  const onDragEnd = ({ active, over }: DragEndEvent) => {
    setDragged(null);
    if (!over) return;
    moveTo(positionOf(active.id) - 1, positionOf(over.id) - 1);
  };

  const onAltArrow = (e: React.KeyboardEvent, index: number) => {
    if (!e.altKey || (e.key !== 'ArrowUp' && e.key !== 'ArrowDown')) return;
    e.preventDefault();
    if (!connected) return announce(MOVE_TEXT.failed);
    const to = index + (e.key === 'ArrowUp' ? -1 : 1);
    if (moveTo(index, to)) announce(MOVE_TEXT.moved(items[index]!.number, to + 1, total));
  };

  return (
    <>
      {error && <Alert tone="danger">{error}</Alert>}
      <DndContext
        sensors={sensors}
        collisionDetection={closestCenter}
        onDragStart={({ active }) => setDragged(active.id)}
        onDragCancel={() => setDragged(null)}
        onDragEnd={onDragEnd}
        accessibility={{ announcements, screenReaderInstructions: { draggable: MOVE_TEXT.instructions } }}
      >
        <SortableContext items={keys} strategy={verticalListSortingStrategy}>
          <ol
            ref={listRef}
            className="channel-item-list"
            aria-label="Lista de pendientes"
            style={shown.space(first, last)}
          >
            {items.slice(first, last).map((item, k) => {
              const index = first + k;
              return (
                <SortableRow key={item.id} item={item} position={index + 1} disabled={!connected || move.isPending} onKeyDown={(e) => onAltArrow(e, index)}>
                  {(handle) => renderRow(item, handle)}
                </SortableRow>
              );
            })}
          </ol>
        </SortableContext>
      </DndContext>
      <div className="visually-hidden" role="status" aria-live="polite">
        {live}
      </div>
    </>
  );
}

function SortableRow({
  item,
  position,
  disabled,
  onKeyDown,
  children,
}: {
  item: Item;
  position: number;
  disabled: boolean;
  onKeyDown: (e: React.KeyboardEvent) => void;
  children: (handle: ReactNode) => ReactNode;
}) {
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({ id: item.id, disabled });
  const handle = (
    <span className="channel-item__handle">
      <button
        type="button"
        ref={setActivatorNodeRef}
        className="button button--outline button--icon button--small"
        aria-label={`Mover pendiente #${item.number}`}
        {...attributes}
        {...listeners}
        aria-disabled={disabled || undefined}
      >
        <GripVertical size={14} aria-hidden="true" />
      </button>
      <span className="channel-item__position" aria-hidden="true">
        {position}
      </span>
    </span>
  );
  return (
    <li
      ref={setNodeRef}
      data-key={item.id}
      className={`channel-item-sortable${isDragging ? ' channel-item-sortable--dragging' : ''}`}
      style={{ transform: transform ? `translate3d(${transform.x}px, ${transform.y}px, 0)` : undefined, transition }}
      onKeyDown={onKeyDown}
    >
      {children(handle)}
    </li>
  );
}
