import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { UPLOAD_CODE_TEXT } from '../model.ts';
import type { UploadStage } from '../upload.ts';

/** The stage of an upload as a bar with its words. */
export function Progress({ stage }: { stage: UploadStage }) {
  return (
    <div className="docs-progress" role="status">
      <progress max={100} value={stage.percent} aria-label={stage.label} />
      <span>{stage.label}</span>
    </div>
  );
}

/** Why an upload failed, and whether choosing the file again can mend it. */
export interface UploadFailure {
  text: string;
  pickAgain: boolean;
}

export function uploadFailure(err: unknown, companyName?: string): UploadFailure {
  const text = err instanceof ApiError ? UPLOAD_CODE_TEXT[err.code] : undefined;
  return text ? { text, pickAgain: true } : { text: errorMessage(err, companyName), pickAgain: false };
}

export function UploadFailureAlert({ failure, onPickAgain }: { failure: UploadFailure; onPickAgain: () => void }) {
  return (
    <div className="alert alert--danger" role="alert">
      <div className="alert__body">
        <p className="alert__title">No se pudo subir el archivo</p>
        <p className="alert__text">{failure.text}</p>
      </div>
      {failure.pickAgain && (
        <button type="button" className="button button--outline button--small" onClick={onPickAgain}>
          Elegir otro archivo
        </button>
      )}
    </div>
  );
}
