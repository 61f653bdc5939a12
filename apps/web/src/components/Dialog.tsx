import { Dialog as Primitive } from 'radix-ui';
import { X } from 'lucide-react';
import type { ReactNode } from 'react';

/** Modal window; full screen and scrolling below 640 px, a centred window from 640 px. */
export function Dialog({
  open,
  onOpenChange,
  title,
  description,
  children,
  preventClose = false,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  description?: ReactNode;
  children?: ReactNode;
  /** While something is being sent the dialog cannot be closed. */
  preventClose?: boolean;
}) {
  return (
    <Primitive.Root open={open} onOpenChange={(next) => (!next && preventClose ? undefined : onOpenChange(next))}>
      <Primitive.Portal>
        <Primitive.Overlay className="dialog-overlay" />
        <Primitive.Content
          className="dialog"
          onEscapeKeyDown={(e) => preventClose && e.preventDefault()}
          onPointerDownOutside={(e) => preventClose && e.preventDefault()}
          {...(description ? {} : { 'aria-describedby': undefined })}
        >
          <div className="dialog__head">
            <Primitive.Title className="dialog__title">{title}</Primitive.Title>
            <Primitive.Close asChild disabled={preventClose}>
              <button type="button" className="button button--ghost button--icon" aria-label="Cerrar">
                <X size={18} aria-hidden="true" />
              </button>
            </Primitive.Close>
          </div>
          {description && <Primitive.Description className="dialog__description">{description}</Primitive.Description>}
          <div className="dialog__content">{children}</div>
        </Primitive.Content>
      </Primitive.Portal>
    </Primitive.Root>
  );
}

/** Drawer from the left edge: the navigation on narrow windows. */
export function Sheet({
  open,
  onOpenChange,
  title,
  children,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  children: ReactNode;
}) {
  return (
    <Primitive.Root open={open} onOpenChange={onOpenChange}>
      <Primitive.Portal>
        <Primitive.Overlay className="dialog-overlay" />
        <Primitive.Content className="sheet" aria-describedby={undefined}>
          <div className="dialog__head">
            <Primitive.Title className="dialog__title">{title}</Primitive.Title>
            <Primitive.Close asChild>
              <button type="button" className="button button--ghost button--icon" aria-label="Cerrar">
                <X size={18} aria-hidden="true" />
              </button>
            </Primitive.Close>
          </div>
          {children}
        </Primitive.Content>
      </Primitive.Portal>
    </Primitive.Root>
  );
}
