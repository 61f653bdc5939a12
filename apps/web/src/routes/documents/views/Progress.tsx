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
