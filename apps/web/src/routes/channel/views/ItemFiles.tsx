import { useState } from 'react';
import { Alert } from '../../../components/elements.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { useStore } from '../../../lib/store.ts';
import { DocumentPickerDialog } from '../../documents/views/DocumentPickerDialog.tsx';
import { useAttachToItem, useRemoveAttachment } from '../api.ts';
import type { ItemDetail } from '../items.ts';
import type { Channel } from '../model.ts';
import { itemError } from './ItemDialogs.tsx';
import { FileList, useDocumentCompanies } from './Files.tsx';

/** The item's files, and documents attached from the item's own library (any of the person's for a General item). */
export function ItemFiles({ channel, item, readOnly }: { channel: Channel; item: ItemDetail; readOnly: boolean }) {
  const connected = useStore(connectionStore);
  const attach = useAttachToItem(channel.id);
  const remove = useRemoveAttachment(channel.id);
  const [picking, setPicking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const readable = useDocumentCompanies();
  const libraries = item.companyId ? readable.filter((c) => c === item.companyId) : readable;
  if (!channel.features.attachments) return null;
  const none = item.attachments.length === 0 && item.hiddenAttachmentCount === 0;
  return (
    <section aria-labelledby="channel-item-files" className="channel-detail__section">
      <h4 id="channel-item-files">Archivos</h4>
      {none && <p className="channel-items__empty">Sin archivos.</p>}
      <FileList
        files={item.attachments}
        hidden={item.hiddenAttachmentCount}
        className="channel-detail__list"
        removing={!connected || remove.isPending}
        onRemove={
          readOnly
            ? undefined
            : (file) => {
                setError(null);
                remove.mutate(file.id, { onError: (err) => setError(itemError(err)) });
              }
        }
      />
      {error && <Alert tone="danger">{error}</Alert>}
      {!readOnly && libraries.length > 0 && (
        <button type="button" className="button button--outline button--small" disabled={!connected} onClick={() => setPicking(true)}>
          Adjuntar documento
        </button>
      )}
      {picking && (
        <DocumentPickerDialog
          companyIds={libraries}
          allowUpload
          title={`Adjuntar a #${item.number}`}
          submitLabel="Adjuntar"
          pending={attach.isPending}
          error={attach.isError ? <p className="text-danger" role="alert">{itemError(attach.error)}</p> : null}
          onClose={() => setPicking(false)}
          onPick={(picked) =>
            attach.mutate({ itemId: item.id, documentIds: [picked.documentId] }, { onSuccess: () => setPicking(false) })
          }
        />
      )}
    </section>
  );
}
