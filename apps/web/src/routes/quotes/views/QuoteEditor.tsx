import { useQuery } from '@tanstack/react-query';
import { useNavigate } from '@tanstack/react-router';
import { useCallback, useMemo, useState, type FormEvent } from 'react';
import { Alert } from '../../../components/elements.tsx';
import { ConflictPanel } from '../../../components/offline/ConflictPanel.tsx';
import { SaveButton } from '../../../components/SaveButton.tsx';
import { formatAmount } from '../../../lib/decimal-text.ts';
import { ApiError, errorMessage } from '../../../lib/errors.ts';
import { useScope } from '../../../lib/scope.tsx';
import { brandsQuery, issuersQuery, taxRatesQuery, useCreateQuote, useSaveDraft } from '../api.ts';
import {
  calcRequest,
  emptyHeader,
  headerFromVersion,
  issuesByPath,
  moveRow,
  quoteContent,
  rowFromItem,
  type HeaderState,
  type ItemRowState,
  type QuoteDetail,
} from '../model.ts';
import { AddLine } from './AddLine.tsx';
import { HeaderFields, type HeaderPatch } from './HeaderFields.tsx';
import { LinesTable, type RowPatch } from './LinesTable.tsx';
import { QuoteActions } from './QuoteActions.tsx';
import { TotalsPanel } from './TotalsPanel.tsx';
import { useCalculation } from './useCalculation.ts';

interface Conflict {
  current: QuoteDetail;
  mine: { header: HeaderState; rows: ItemRowState[]; total: string | null };
}

/** The draft's form: header, lines and the server's totals; `detail` is null for a new quote. */
export function QuoteEditor({ detail, preset = null }: { detail: QuoteDetail | null; preset?: { id: string; name: string } | null }) {
  const { key, label, can } = useScope();
  const navigate = useNavigate();
  const editable = detail === null || detail.allowedActions.includes('edit');
  const seeCosts = can('quote_costs', 'read');
  const editCosts = seeCosts && can('quote_costs', 'update');
  const [header, setHeader] = useState<HeaderState>(() =>
    detail ? headerFromVersion(detail.title, detail.currentVersion) : { ...emptyHeader(), companyContactId: preset?.id ?? '' },
  );
  const [rows, setRows] = useState<ItemRowState[]>(() => detail?.currentVersion.items.map(rowFromItem) ?? []);
  const [base, setBase] = useState(() => (detail ? { version: detail.version, projectId: detail.projectId } : null));
  const [conflict, setConflict] = useState<Conflict | null>(null);
  const [failure, setFailure] = useState<{ message: string; issues: Map<string, string> } | null>(null);
  const [idempotencyKey] = useState(() => crypto.randomUUID());
  // Adding waits for the rates: a line added before them would miss the company's default tax.
  const ratesQuery = useQuery(taxRatesQuery(key));
  const rates = ratesQuery.data?.items ?? [];
  const brands = useQuery(brandsQuery(key)).data?.items;
  const issuers = useQuery(issuersQuery(key)).data?.items;
  const create = useCreateQuote(key);
  const save = useSaveDraft(key, detail?.id ?? '');
  const pending = create.isPending || save.isPending;

  // A new quote takes the company's first brand and its default issuer until the person picks others.
  const shownHeader = useMemo(() => {
    if (detail) return header;
    const brandId = header.brandId ?? brands?.[0]?.id ?? null;
    const issuerLegalEntityId = header.issuerLegalEntityId ?? issuers?.find((i) => i.isDefault)?.legalEntityId ?? null;
    return { ...header, brandId, issuerLegalEntityId };
  }, [detail, header, brands, issuers]);

  const calc = useCalculation(key, rows, shownHeader.currency, seeCosts, editable);
  // The stored amounts stand for the lines only while the lines are still exactly the stored ones.
  const storedBody = useMemo(() => {
    if (!detail) return null;
    const request = calcRequest(detail.currentVersion.items.map(rowFromItem), headerFromVersion(detail.title, detail.currentVersion).currency, seeCosts);
    return request ? JSON.stringify(request) : null;
  }, [detail, seeCosts]);
  const stored = detail?.currentVersion;
  const storedMatches = !editable || (storedBody !== null && calc.body === storedBody);
  const amounts: (string | null)[] = calc.lineTotals
    ? [...calc.lineTotals]
    : storedMatches && stored
      ? stored.items.map((i) => i.lineTotal)
      : rows.map(() => null);
  const totals = editable && calc.result ? calc.result.answer.totals : stored ? { ...stored, costs: stored.costs } : null;

  const patchHeader = useCallback((patch: HeaderPatch) => setHeader((h) => ({ ...h, ...patch })), []);
  const patchRow = useCallback((rowKey: string, patch: RowPatch) => setRows((rs) => rs.map((r) => (r.key === rowKey ? { ...r, ...patch } : r))), []);
  const move = useCallback((index: number, delta: -1 | 1) => setRows((rs) => moveRow(rs, index, delta)), []);
  const add = useCallback((row: ItemRowState) => setRows((rs) => [...rs, row]), []);
  const remove = useCallback((rowKey: string) => setRows((rs) => rs.filter((r) => r.key !== rowKey)), []);

  const onError = (error: unknown, mine: Conflict['mine']) => {
    if (error instanceof ApiError && error.isConflict && error.body.current) {
      setConflict({ current: error.body.current as QuoteDetail, mine });
      setFailure(null);
      return;
    }
    setFailure({ message: errorMessage(error, label), issues: error instanceof ApiError ? issuesByPath(error.body) : new Map() });
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!editable || pending) return;
    const content = quoteContent(shownHeader, rows, editCosts);
    const mine = { header: shownHeader, rows, total: calc.lineTotals && calc.result ? formatAmount(calc.result.answer.totals.total, shownHeader.currency) : null };
    setFailure(null);
    if (!detail || !base) {
      create.mutate(
        { content, idempotencyKey },
        {
          onSuccess: (created) => void navigate({ to: '/c/$scope/cotizaciones/$quoteId', params: { scope: key.slug, quoteId: created.id } }),
          onError: (error) => onError(error, mine),
        },
      );
      return;
    }
    save.mutate(
      { ...content, version: base.version, projectId: base.projectId },
      {
        onSuccess: (saved) => {
          setBase({ version: saved.version, projectId: saved.projectId });
          setConflict(null);
          // Lines new to the server get their ids, so the next save keeps their identity.
          setRows((rs) => rs.map((r, i) => ({ ...r, id: saved.currentVersion.items[i]?.id ?? r.id, costTouched: false })));
        },
        onError: (error) => onError(error, mine),
      },
    );
  };

  const conflictView = conflict && detail && (
    <ConflictView
      conflict={conflict}
      onKeepMine={() => {
        setBase({ version: conflict.current.version, projectId: conflict.current.projectId });
        setConflict(null);
      }}
      onUseCurrent={() => {
        const v = conflict.current.currentVersion;
        setHeader(headerFromVersion(conflict.current.title, v));
        setRows(v.items.map(rowFromItem));
        setBase({ version: conflict.current.version, projectId: conflict.current.projectId });
        setConflict(null);
      }}
    />
  );

  return (
    <form className="quote-editor stack" onSubmit={submit} noValidate>
      {!editable && detail && (
        <Alert tone="info">{`Esta versión no se puede editar en su estado actual (${detail.statusLabel}).`}</Alert>
      )}
      <HeaderFields
        header={shownHeader}
        knownClient={detail ? { id: detail.companyContactId, name: detail.clientName } : preset}
        isNew={detail === null}
        disabled={!editable}
        issues={failure?.issues ?? EMPTY}
        onChange={patchHeader}
      />
      <LinesTable
        rows={rows}
        amounts={amounts}
        rates={rates}
        disabled={!editable}
        showCost={seeCosts}
        editCost={editCosts}
        issues={failure?.issues ?? EMPTY}
        onChange={patchRow}
        onMove={move}
        onRemove={remove}
      />
      {editable && <AddLine currency={shownHeader.currency} rates={rates} withCost={seeCosts} disabled={ratesQuery.isPending} onAdd={add} />}
      <TotalsPanel
        totals={detail || calc.result ? totals : null}
        currency={shownHeader.currency}
        calculating={calc.calculating}
        warning={calc.error ? errorMessage(calc.error, label) : null}
      />
      {conflictView}
      {failure && (
        <Alert tone="danger" title="No se guardó">
          {failure.message}
        </Alert>
      )}
      <div className="actions">
        {editable && <SaveButton pending={pending}>{detail ? 'Guardar' : 'Crear borrador'}</SaveButton>}
        {detail && <QuoteActions detail={detail} version={base?.version ?? detail.version} />}
      </div>
    </form>
  );
}

const EMPTY: ReadonlyMap<string, string> = new Map();

function ConflictView({ conflict, onKeepMine, onUseCurrent }: { conflict: Conflict; onKeepMine: () => void; onUseCurrent: () => void }) {
  const { current, mine } = conflict;
  if (current.status !== 'draft')
    return <Alert tone="warning">{`La cotización cambió a ${current.statusLabel}; tus cambios no se aplicaron.`}</Alert>;
  const v = current.currentVersion;
  const rows = [
    { label: 'Título', mine: mine.header.title.trim(), current: current.title },
    { label: 'Cliente', mine: mine.header.companyContactId === current.companyContactId ? current.clientName : 'otro', current: current.clientName },
    { label: 'Vigencia', mine: mine.header.validUntil, current: v.validUntil },
    { label: 'Total', mine: mine.total, current: formatAmount(v.total, v.currency) },
    { label: 'Nº de conceptos', mine: String(mine.rows.length), current: String(v.items.length) },
  ];
  return <ConflictPanel rows={rows} onKeepMine={onKeepMine} onUseCurrent={onUseCurrent} />;
}
