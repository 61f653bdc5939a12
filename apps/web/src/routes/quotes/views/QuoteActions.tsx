import { useNavigate } from '@tanstack/react-router';
import { useState } from 'react';
import { InlineConfirm } from '../../../components/InlineConfirm.tsx';
import { errorMessage } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { previewPdf, useDuplicateQuote, useTrashQuote } from '../api.ts';
import type { QuoteDetail } from '../model.ts';
import { useOnline } from './parts.tsx';

/** Preview, duplicate and trash, each only when the server lists it for this person and state. */
export function QuoteActions({ detail, version }: { detail: QuoteDetail; version: number }) {
  const { key, label } = useScope();
  const navigate = useNavigate();
  const online = useOnline();
  const duplicate = useDuplicateQuote(key, detail.id);
  const trash = useTrashQuote(key, detail.id);
  const [error, setError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const allowed = (action: QuoteDetail['allowedActions'][number]) => detail.allowedActions.includes(action);
  const fail = (e: unknown) => setError(errorMessage(e, label));

  return (
    <div className="quote-actions">
      {allowed('preview_pdf') && (
        <button type="button" className="button button--outline" disabled={!online} onClick={() => previewPdf(key, detail.id).catch(fail)}>
          Vista previa PDF
        </button>
      )}
      {allowed('duplicate') && (
        <button
          type="button"
          className="button button--outline"
          disabled={!online || duplicate.isPending}
          onClick={() =>
            duplicate.mutate(undefined, {
              onSuccess: (copy) => void navigate({ to: '/c/$scope/cotizaciones/$quoteId', params: { scope: key.slug, quoteId: copy.id } }),
              onError: fail,
            })
          }
        >
          Duplicar
        </button>
      )}
      {allowed('trash') &&
        (confirming ? (
          <InlineConfirm
            question="¿Mover esta cotización a la papelera?"
            cancelLabel="Cancelar"
            confirmLabel="Papelera"
            onConfirm={() =>
              trash.mutate(version, {
                onSuccess: () => void navigate({ to: '/c/$scope/cotizaciones', params: { scope: key.slug } }),
                onError: fail,
              })
            }
            onCancel={() => setConfirming(false)}
          />
        ) : (
          <button type="button" className="button button--outline" disabled={!online} onClick={() => setConfirming(true)}>
            Papelera
          </button>
        ))}
      {error && (
        <p className="text-danger" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
