// The direct channel's pending items against the real server: creation from the outbox, filters,
// the status table, the manual order, the trash, what each member sees and the live events.
import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { freshDatabase, startServer, type RunningServer, type TestDatabase } from '../../e2e/support/server.ts';
import { apiOf, call, DEMO_ACCOUNTS, DEMO_IDS, login, totp, type SessionAuth } from '../support/client.ts';
import { Stream } from '../support/sse.ts';
import { expectMatchesContract } from '../support/contract.ts';

const { tslp: TSLP, acme: ACME, cazl: CAZL, direccion: DIRECCION, asistente: ASISTENTE, equipo: EQUIPO } = DEMO_IDS;
const MAIN = '80000000-0000-4000-8000-000000000001';
const ITEMS = `/api/v1/channels/${MAIN}/items`;

describe('channel pending items', () => {
  // Kept apart from the server, which one test restarts on it.
  let database: TestDatabase;
  let server: RunningServer;
  let baseURL: string;
  let direccion: SessionAuth;
  let asistente: SessionAuth;
  const streams: Stream[] = [];
  beforeAll(async () => {
    database = freshDatabase();
    server = await startServer([], 0, {}, database);
    baseURL = server.baseURL;
    direccion = await login(baseURL, DEMO_ACCOUNTS.direccion);
    asistente = await login(baseURL, DEMO_ACCOUNTS.asistente);
  });
  afterAll(async () => {
    for (const s of streams) s.close();
    await server.stop();
    database.drop();
  });

  const api = apiOf(() => baseURL);
  const post = (auth: SessionAuth, body: Record<string, unknown>, company?: string) =>
    api(ITEMS, auth, { body: { clientRequestId: randomUUID(), assigneeIds: [DIRECCION], ...body }, company });
  async function create(auth: SessionAuth, body: Record<string, unknown>) {
    const res = await post(auth, body, (body.companyId as string | undefined) ?? undefined);
    expect(res.status, await res.clone().text()).toBe(201);
    return expectMatchesContract('post', '/api/v1/channels/{id}/items', res);
  }
  const detail = async (auth: SessionAuth, id: string) => {
    const res = await api(`${ITEMS}/${id}`, auth);
    expect(res.status).toBe(200);
    return expectMatchesContract('get', '/api/v1/channels/{id}/items/{itemId}', res);
  };
  const list = async (auth: SessionAuth, query: string) => {
    const res = await api(`${ITEMS}?${query}`, auth);
    expect(res.status, await res.clone().text()).toBe(200);
    return (await expectMatchesContract('get', '/api/v1/channels/{id}/items', res)).items as any[];
  };
  const write = (auth: SessionAuth, id: string, action: string, body: Record<string, unknown>) =>
    api(`${ITEMS}/${id}/${action}`, auth, { body });
  const ids = (rows: any[]) => rows.map((i) => i.id);

  it('comes seeded with items of every status, waiting on each member, with notes and a reminder', async () => {
    const seeded = (rows: any[]) => rows.filter((i) => i.id.startsWith('10000000-'));
    const live = [...seeded(await list(direccion, 'view=list')), ...seeded(await list(direccion, 'view=done'))];
    expect(new Set(live.map((i) => i.status))).toEqual(new Set(['new', 'in_progress', 'waiting_reply', 'blocked', 'done', 'discarded']));
    expect(new Set(live.filter((i) => i.status === 'waiting_reply').map((i) => i.waitingOnUserId))).toEqual(new Set([DIRECCION, ASISTENTE]));
    expect(new Set(live.map((i) => i.companyId))).toEqual(new Set([null, TSLP, ACME, CAZL]));
    expect(seeded(await list(direccion, 'view=trash')).length).toBeGreaterThan(0);
    // The assistant does not belong to Costa Azul.
    expect(seeded(await list(asistente, 'view=list')).some((i) => i.companyId === CAZL)).toBe(false);
    const blocked = await detail(direccion, live.find((i) => i.status === 'blocked').id);
    expect(blocked.pinnedNotes.length).toBe(1);
    const withReminder = live.find((i) => i.number === 2);
    expect((await detail(asistente, withReminder.id)).reminders).toMatchObject([{ status: 'scheduled', recipientUserId: ASISTENTE }]);
  });

  it('creates each item once with the next number, from the outbox with its company header', async () => {
    const clientRequestId = randomUUID();
    const body = { clientRequestId, title: '  Confirmar sede del evento  ', companyId: TSLP, assigneeIds: [ASISTENTE], level: 'high' };
    const first = await api(ITEMS, asistente, { body, company: TSLP });
    expect(first.status).toBe(201);
    const item = await expectMatchesContract('post', '/api/v1/channels/{id}/items', first);
    expect(item).toMatchObject({ title: 'Confirmar sede del evento', status: 'new', level: 'high', companyId: TSLP, version: 1 });
    expect(item.allowedTransitions).toEqual(['in_progress', 'waiting_reply', 'blocked', 'done', 'discarded']);
    // A resend of the outbox entry answers the same item.
    const again = await api(ITEMS, asistente, { body, company: TSLP });
    expect(again.status).toBe(200);
    expect((await again.json()).id).toBe(item.id);
    const next = await create(direccion, { title: 'Siguiente' });
    expect(next.number).toBe(item.number + 1);
    expect(next.companyId).toBeNull();
  });

  it('refuses bodies and people outside the rules', async () => {
    const invalid: [Record<string, unknown>, string, string][] = [
      [{ title: '   ' }, 'title', 'Escribe el título del pendiente.'],
      [{ title: 'x', assigneeIds: [] }, 'assigneeIds', 'Elige al menos un responsable.'],
      [{ title: 'x', status: 'waiting_reply' }, 'waitingOnUserId', 'Indica de quién se espera la respuesta.'],
      [{ title: 'x', status: 'blocked', blockedReason: ' ' }, 'blockedReason', 'Escribe el motivo del bloqueo.'],
      [{ title: 'x', status: 'done' }, 'status', ''],
      [{ title: 'x', due: { at: '2026-02-30T12:00' } }, 'due.at', ''],
    ];
    for (const [body, path, message] of invalid) {
      const res = await post(direccion, body);
      expect(res.status, path).toBe(400);
      const issue = (await res.json()).issues.find((i: any) => i.path === path);
      expect(issue, path).toBeTruthy();
      if (message) expect(issue.message).toBe(message);
    }
    const refused: [SessionAuth, Record<string, unknown>, string][] = [
      [direccion, { title: 'x', assigneeIds: [EQUIPO] }, 'ASSIGNEE_INVALID'],
      [direccion, { title: 'x', status: 'waiting_reply', waitingOnUserId: EQUIPO }, 'WAITING_ON_INVALID'],
      [asistente, { title: 'x', companyId: CAZL }, 'COMPANY_INVALID'],
    ];
    for (const [auth, body, code] of refused) {
      const res = await post(auth, body);
      expect(res.status, code).toBe(422);
      expect((await res.json()).code).toBe(code);
    }
  });

  it('filters by view, company, responsible, due date, focus week and literal text', async () => {
    const tag = randomUUID().slice(0, 8);
    const general = await create(direccion, { title: `${tag} general 100% listo`, assigneeIds: [DIRECCION, ASISTENTE] });
    const acme = await create(direccion, { title: `${tag} acme`, companyId: ACME, assigneeIds: [ASISTENTE], due: { at: '2020-01-10T12:00', allDay: true } });
    const late = await create(direccion, { title: `${tag} vencido`, due: { at: '2020-01-10T09:00:00-06:00' } });
    const done = await create(direccion, { title: `${tag} hecho` });
    await write(direccion, done.id, 'transition', { version: 1, to: 'done' });
    const discarded = await create(direccion, { title: `${tag} descartado` });
    await write(direccion, discarded.id, 'transition', { version: 1, to: 'discarded', reason: 'Ya no aplica' });
    const focused = await api(`${ITEMS}/${general.id}`, direccion, { method: 'PATCH', body: { version: 1, focusWeek: '2026-W51' } });
    expect(focused.status).toBe(200);

    const q = `q=${encodeURIComponent(tag)}`;
    expect(ids(await list(direccion, q)).sort()).toEqual([general.id, acme.id, late.id].sort());
    expect(ids(await list(direccion, `${q}&view=done`)).sort()).toEqual([done.id, discarded.id].sort());
    expect(ids(await list(direccion, `${q}&company=general`)).sort()).toEqual([general.id, late.id].sort());
    expect(ids(await list(direccion, `${q}&company=${ACME}`))).toEqual([acme.id]);
    expect(ids(await list(direccion, `${q}&overdue=true`)).sort()).toEqual([acme.id, late.id].sort());
    expect(ids(await list(direccion, `${q}&focusWeek=2026-W51`))).toEqual([general.id]);
    // Seen from each side: "mine" holds shared items, "the other's" only theirs, "both" the shared ones.
    expect(ids(await list(asistente, `${q}&assignee=me`)).sort()).toEqual([general.id, acme.id].sort());
    expect(ids(await list(asistente, `${q}&assignee=other`))).toEqual([late.id]);
    expect(ids(await list(direccion, `${q}&assignee=both`))).toEqual([general.id]);
    // The search text is literal: % and _ match only themselves.
    expect(ids(await list(direccion, `q=${encodeURIComponent(`${tag} general 100%`)}`))).toEqual([general.id]);
    expect(await list(direccion, `q=${encodeURIComponent(`${tag}%hecho`)}&view=done`)).toEqual([]);
    expect(await list(direccion, `q=${encodeURIComponent(`${tag}_general`)}`)).toEqual([]);

    for (const bad of ['view=todo', 'sort=title', 'assignee=nadie', `company=${randomUUID()}`, 'overdue=si', 'focusWeek=2026-51']) {
      const res = await api(`${ITEMS}?${bad}`, direccion);
      expect(res.status, bad).toBe(400);
      expect((await res.json()).code).toBe('VALIDATION_ERROR');
    }
    // A company of the direction is not one of the assistant's.
    expect((await api(`${ITEMS}?company=${CAZL}`, asistente)).status).toBe(400);
  });

  it('pages every sort in the order of the whole list, each item once', async () => {
    for (const sort of ['rank', 'due', 'level', 'updated']) {
      for (const view of ['list', 'done']) {
        const whole = ids(await list(direccion, `view=${view}&sort=${sort}`));
        const paged: string[] = [];
        let cursor: string | null = null;
        do {
          const res = await api(`${ITEMS}?view=${view}&sort=${sort}&limit=3${cursor ? `&cursor=${cursor}` : ''}`, direccion);
          const page = await expectMatchesContract('get', '/api/v1/channels/{id}/items', res);
          expect(page.items.length).toBeLessThanOrEqual(3);
          paged.push(...ids(page.items));
          cursor = page.nextCursor;
        } while (cursor);
        expect(paged, `${view} ${sort}`).toEqual(whole);
      }
    }
    for (const bad of ['limit=0', 'limit=501', 'cursor=bm9wZQ', 'sort=due&cursor=MXwy']) {
      const res = await api(`${ITEMS}?${bad}`, direccion);
      expect(res.status, bad).toBe(400);
    }
  });

  it('moves items through the status table, asking reasons and the person waited on', async () => {
    const item = await create(direccion, { title: 'Revisar contrato', status: 'in_progress' });
    let v = item.version;
    const step = async (body: Record<string, unknown>, status = 200) => {
      const res = await write(direccion, item.id, 'transition', { version: v, ...body });
      expect(res.status, `${JSON.stringify(body)}: ${await res.clone().text()}`).toBe(status);
      const out = await res.json();
      if (status === 200) v = out.version;
      return out;
    };
    expect((await step({ to: 'blocked' }, 422)).code).toBe('REASON_REQUIRED');
    expect((await step({ to: 'waiting_reply' }, 422)).code).toBe('WAITING_ON_REQUIRED');
    const blocked = await step({ to: 'blocked', reason: 'Falta la firma' });
    expect(blocked).toMatchObject({ status: 'blocked', blockedReason: 'Falta la firma' });
    const waiting = await step({ to: 'waiting_reply', waitingOnUserId: ASISTENTE });
    expect(waiting).toMatchObject({ status: 'waiting_reply', blockedReason: null, waitingOnUserId: ASISTENTE, waitingHours: 0, waitingAnswered: false });
    // An edit by the person waited on is their answer.
    const answered = await api(`${ITEMS}/${item.id}`, asistente, { method: 'PATCH', body: { version: v, description: 'Ya lo revisé' } });
    expect(answered.status).toBe(200);
    expect((await answered.json()).waitingAnswered).toBe(true);
    v += 1;
    const finished = await step({ to: 'done' });
    expect(finished.allowedTransitions).toEqual(['new', 'in_progress']);
    expect((await step({ to: 'waiting_reply', waitingOnUserId: ASISTENTE }, 409)).code).toBe('INVALID_TRANSITION');
    expect((await step({ to: 'in_progress' }, 422)).code).toBe('REASON_REQUIRED');
    expect(await step({ to: 'in_progress', reason: 'Faltó un anexo' })).toMatchObject({ status: 'in_progress', waitingOnUserId: null });
    const stale = await step({ version: 1, to: 'done' }, 409);
    expect(stale).toMatchObject({ code: 'VERSION_CONFLICT', current: { id: item.id, version: v } });
    const history = (await detail(direccion, item.id)).recentActivity.map((a: any) => a.summary);
    expect(history[0]).toBe('Mariana cambió el estado a «En curso»: Faltó un anexo.');
  });

  it('edits with the version, keeps earlier texts and accepts only task links of the company', async () => {
    const item = await create(direccion, { title: 'Cotizar audio', companyId: TSLP });
    const patch = (body: Record<string, unknown>, auth = direccion) => api(`${ITEMS}/${item.id}`, auth, { method: 'PATCH', body });
    const edited = await patch({ version: 1, title: 'Cotizar audio y luces', level: 'urgent', due: { at: '2026-12-20T12:00', allDay: true } });
    expect(await expectMatchesContract('patch', '/api/v1/channels/{id}/items/{itemId}', edited)).toMatchObject({
      version: 2, title: 'Cotizar audio y luces', level: 'urgent', dueAt: '2026-12-20T18:00:00.000Z', dueAllDay: true,
    });
    const conflict = await patch({ version: 1, title: 'Otro' });
    expect(conflict.status).toBe(409);
    expect(await conflict.json()).toMatchObject({ code: 'VERSION_CONFLICT', current: { title: 'Cotizar audio y luces' } });
    const revisions = await (await api(`/api/v1/channels/${MAIN}/revisions?entityType=item_title&entityId=${item.id}`, direccion)).json();
    expect(revisions[0].previousBody).toBe('Cotizar audio');

    const task = await (await api('/api/v1/tasks', direccion, { body: { title: 'Contratar luces' }, company: TSLP, key: randomUUID() })).json();
    const other = await (await api('/api/v1/tasks', direccion, { body: { title: 'De Acme' }, company: ACME, key: randomUUID() })).json();
    const refusals: [Record<string, unknown>, string][] = [
      [{ projectId: randomUUID() }, 'LINK_KIND_UNAVAILABLE'],
      [{ quoteId: randomUUID() }, 'LINK_KIND_UNAVAILABLE'],
      [{ taskId: other.id }, 'LINK_INVALID'],
      [{ taskId: randomUUID() }, 'LINK_INVALID'],
    ];
    for (const [links, code] of refusals) {
      const res = await patch({ version: 2, links });
      expect(res.status, code).toBe(422);
      expect((await res.json()).code).toBe(code);
    }
    const linked = await (await patch({ version: 2, links: { taskId: task.id, projectId: null } })).json();
    expect(linked.links.task).toEqual({ id: task.id, label: 'Contratar luces', accessible: true });
    // Moving the item to another company drops the task left behind, unless a task of that company is sent with it.
    expect((await (await patch({ version: 3, companyId: ACME, links: { taskId: task.id } })).json()).code).toBe('LINK_INVALID');
    expect(await (await patch({ version: 3, companyId: ACME })).json()).toMatchObject({ companyId: ACME, version: 4, links: { task: null } });
    expect((await (await patch({ version: 4, companyId: TSLP, links: { taskId: task.id } })).json()).links.task).toMatchObject({ id: task.id });
  });

  it('keeps one manual order for the channel', async () => {
    const tag = randomUUID().slice(0, 8);
    const a = await create(direccion, { title: `${tag} A`, placement: 'top' });
    const bb = await create(direccion, { title: `${tag} B`, placement: 'top' });
    const cc = await create(direccion, { title: `${tag} C`, placement: 'top' });
    const order = async () => ids(await list(direccion, `q=${tag}`));
    expect(await order()).toEqual([cc.id, bb.id, a.id]);
    // The third to the top goes before the former first; then below the first, after it.
    const moved = await write(direccion, a.id, 'move', { version: a.version, placement: { beforeItemId: cc.id } });
    expect(moved.status).toBe(200);
    expect(await order()).toEqual([a.id, cc.id, bb.id]);
    const again = await write(direccion, bb.id, 'move', { version: bb.version, placement: { afterItemId: a.id } });
    expect(again.status).toBe(200);
    expect(await order()).toEqual([a.id, bb.id, cc.id]);
    const bottom = await write(direccion, a.id, 'move', { version: (await moved.json()).version, placement: 'bottom' });
    expect(bottom.status).toBe(200);
    expect(await order()).toEqual([bb.id, cc.id, a.id]);
    const self = await write(direccion, cc.id, 'move', { version: cc.version, placement: { afterItemId: cc.id } });
    expect((await self.json()).code).toBe('PLACEMENT_INVALID');
    const bad = await write(direccion, cc.id, 'move', { version: cc.version, placement: 'middle' });
    expect(bad.status).toBe(400);
  });

  it('sends to the trash and restores, read-only in between', async () => {
    const item = await create(direccion, { title: 'Para la papelera' });
    const trashed = await api(`${ITEMS}/${item.id}?version=1`, direccion, { method: 'DELETE' });
    const body = await expectMatchesContract('delete', '/api/v1/channels/{id}/items/{itemId}', trashed);
    expect(body.deletedAt).not.toBeNull();
    expect(body.allowedTransitions).toEqual([]);
    expect(ids(await list(direccion, 'view=trash'))).toContain(item.id);
    expect(ids(await list(direccion, 'view=list'))).not.toContain(item.id);
    const edit = await api(`${ITEMS}/${item.id}`, direccion, { method: 'PATCH', body: { version: 2, title: 'x' } });
    expect((await edit.json()).code).toBe('ITEM_IN_TRASH');
    const restored = await write(direccion, item.id, 'restore', { version: 2 });
    expect(restored.status).toBe(200);
    expect((await restored.json()).deletedAt).toBeNull();
    expect((await (await write(direccion, item.id, 'restore', { version: 3 })).json()).code).toBe('ITEM_NOT_IN_TRASH');
  });

  it('marks changes unseen for the other member until they look', async () => {
    const item = await create(direccion, { title: 'Visto o no' });
    expect(item.unseen).toBe(false);
    expect((await detail(asistente, item.id)).unseen).toBe(true);
    const seen = await write(asistente, item.id, 'seen', { version: item.version });
    expect((await seen.json()).unseen).toBe(false);
    await api(`${ITEMS}/${item.id}`, direccion, { method: 'PATCH', body: { version: 1, level: 'low' } });
    expect((await detail(asistente, item.id)).unseen).toBe(true);
    expect((await detail(direccion, item.id)).unseen).toBe(false);
  });

  it('hides items of a company the reader does not belong to, also on the stream', async () => {
    const mine = await Stream.open(baseURL, direccion);
    const theirs = await Stream.open(baseURL, asistente);
    streams.push(mine, theirs);
    await mine.waitFor(() => mine.of('ready').length === 1);
    await theirs.waitFor(() => theirs.of('ready').length === 1);
    const hidden = await create(direccion, { title: 'Solo Costa Azul', companyId: CAZL });
    expect((await api(`${ITEMS}/${hidden.id}`, asistente)).status).toBe(404);
    const exported = await (await api(`/api/v1/channels/${MAIN}/export?what=items&format=csv`, direccion)).text();
    expect(exported.startsWith('numero,titulo,estado\r\n')).toBe(true);
    expect(exported).toContain(`\r\n${hidden.number},"Solo Costa Azul","Nuevo"\r\n`);
    expect(ids(await list(asistente, 'view=list'))).not.toContain(hidden.id);
    const counts = await expectMatchesContract('get', '/api/v1/channels/{id}/items/counts', await api(`${ITEMS}/counts`, asistente));
    expect(counts.tabs.map((t: any) => t.key)).toEqual(['all', 'general', TSLP, ACME]);
    await mine.waitFor(() => mine.of('item.created').some((e) => e.data.item?.id === hidden.id));
    await theirs.waitFor(() => theirs.of('entity.unavailable').some((e) => e.data.id === hidden.id));
    expect(theirs.of('item.created').some((e) => e.data.item?.id === hidden.id)).toBe(false);

    const shared = await create(direccion, { title: 'Para los dos' });
    await theirs.waitFor(() => theirs.of('item.created').some((e) => e.data.item?.id === shared.id));
    const event = theirs.of('item.created').find((e) => e.data.item?.id === shared.id)!;
    expect(event.data).toMatchObject({ channelId: MAIN, item: { unseen: true } });
    await api(`${ITEMS}/${shared.id}?version=1`, direccion, { method: 'DELETE' });
    await theirs.waitFor(() => theirs.of('item.deleted').some((e) => e.data.itemId === shared.id));
  });

  it('turns a message into an item once', async () => {
    const sent = await (
      await api(`/api/v1/channels/${MAIN}/messages`, asistente, { body: { clientMessageId: randomUUID(), body: 'Llamar al proveedor' } })
    ).json();
    const body = { clientRequestId: randomUUID(), title: 'Llamar al proveedor', assigneeIds: [ASISTENTE] };
    const path = `/api/v1/channels/${MAIN}/messages/${sent.id}/convert`;
    const first = await api(path, direccion, { body });
    const item = await expectMatchesContract('post', '/api/v1/channels/{id}/messages/{messageId}/convert', first);
    expect(first.status).toBe(201);
    const again = await api(path, direccion, { body });
    expect(again.status).toBe(200);
    expect((await again.json()).id).toBe(item.id);
    const page = await (await api(`/api/v1/channels/${MAIN}/messages?around=${sent.seq}`, direccion)).json();
    expect(page.items.find((m: any) => m.id === sent.id).convertedItem).toEqual({ id: item.id, number: item.number });
    // The same request id cannot also create a plain item.
    expect((await (await api(ITEMS, direccion, { body })).json()).code).toBe('REQUEST_REUSED');
  });

  it('brings to My Day the open items that wait on the person or are theirs and due by that day', async () => {
    const mexicoDay = (offset: number) =>
      new Intl.DateTimeFormat('en-CA', { timeZone: 'America/Mexico_City' }).format(new Date(Date.now() + offset * 86_400_000));
    const waiting = await create(direccion, { title: 'Día: espera', status: 'waiting_reply', waitingOnUserId: ASISTENTE });
    const late = await create(direccion, { title: 'Día: vencido', companyId: TSLP, assigneeIds: [ASISTENTE], due: { at: `${mexicoDay(-1)}T09:00` } });
    const today = await create(direccion, { title: 'Día: hoy', assigneeIds: [ASISTENTE], due: { at: `${mexicoDay(0)}T12:00`, allDay: true } });
    const excluded = [
      await create(direccion, { title: 'Día: mañana', companyId: TSLP, assigneeIds: [ASISTENTE], due: { at: `${mexicoDay(1)}T09:00` } }),
      await create(direccion, { title: 'Día: de otra empresa', companyId: ACME, assigneeIds: [ASISTENTE], due: { at: `${mexicoDay(-1)}T09:00` } }),
      await create(direccion, { title: 'Día: de Dirección', companyId: TSLP, assigneeIds: [DIRECCION], due: { at: `${mexicoDay(-1)}T09:00` } }),
    ];
    const closed = await create(direccion, { title: 'Día: hecho', assigneeIds: [ASISTENTE], due: { at: `${mexicoDay(-1)}T09:00` } });
    await write(direccion, closed.id, 'transition', { version: 1, to: 'done' });
    excluded.push(closed);

    const res = await api('/api/v1/my-day', asistente, { company: TSLP });
    const day = await expectMatchesContract('get', '/api/v1/my-day', res);
    const section = day.sections.channelItems;
    expect(section.status).toBe('ok');
    expect(day.counts.channelItems).toBe(section.total);
    const shown = new Map(section.items.map((i: any) => [i.id, i]));
    for (const item of excluded) expect(shown.has(item.id), item.title).toBe(false);
    expect(shown.get(waiting.id)).toMatchObject({ channelId: MAIN, number: waiting.number, waitingOnMe: true, overdue: false, companyId: null });
    expect((shown.get(waiting.id) as any).waitingSince).not.toBeNull();
    expect(shown.get(late.id)).toMatchObject({ waitingOnMe: false, waitingSince: null, overdue: true, companyId: TSLP, dueAllDay: false });
    expect(shown.get(today.id)).toMatchObject({ overdue: false });

    // The channel list and detail count the same items as the pane.
    const waitingOnMe = (await list(asistente, 'view=waiting')).filter((i) => i.waitingOnUserId === ASISTENTE).length;
    const summary = (await (await api('/api/v1/channels', asistente)).json()).find((c: any) => c.id === MAIN);
    expect(summary.itemCounts.waitingOnMe).toBe(waitingOnMe);
    const counts = await (await api(`${ITEMS}/counts`, asistente)).json();
    const channel = await (await api(`/api/v1/channels/${MAIN}`, asistente)).json();
    expect(channel.itemCounts.open).toBe(counts.tabs[0].open);
    expect(counts.tabs[0].open).toBe((await list(asistente, 'view=list')).length);
  });

  it('comments and pins notes once per request, and a comment of the person waited on answers', async () => {
    const item = await create(direccion, { title: 'Con comentarios', status: 'waiting_reply', waitingOnUserId: ASISTENTE });
    const path = `${ITEMS}/${item.id}/comments`;
    const note = { clientRequestId: randomUUID(), body: '  Llevar la carpeta azul  ', kind: 'note', pinned: true };
    const first = await api(path, direccion, { body: note });
    expect(first.status).toBe(201);
    const created = await expectMatchesContract('post', '/api/v1/channels/{id}/items/{itemId}/comments', first);
    expect(created).toMatchObject({ kind: 'note', body: 'Llevar la carpeta azul', authorName: 'Mariana Ortega Ruiz', deleted: false });
    const again = await api(path, direccion, { body: note });
    expect(again.status).toBe(200);
    expect((await again.json()).id).toBe(created.id);
    expect((await api(path, direccion, { body: { clientRequestId: randomUUID(), body: 'x', kind: 'comment', pinned: true } })).status).toBe(400);
    expect((await api(path, direccion, { body: { clientRequestId: randomUUID(), body: '   ' } })).status).toBe(400);

    const reply = await api(path, asistente, { body: { clientRequestId: randomUUID(), body: 'Ya la tengo' } });
    expect(reply.status).toBe(201);
    const seen = await detail(direccion, item.id);
    expect(seen).toMatchObject({ commentCount: 2, waitingAnswered: true, unseen: true });
    expect(seen.pinnedNotes).toEqual([{ id: created.id, authorName: 'Mariana Ortega Ruiz', body: 'Llevar la carpeta azul' }]);
    const page = await expectMatchesContract('get', '/api/v1/channels/{id}/items/{itemId}/comments', await api(path, asistente));
    expect(page.items.map((c: any) => c.body)).toEqual(['Llevar la carpeta azul', 'Ya la tengo']);
  });

  it('makes one task of an item in its company and links it', async () => {
    const item = await create(direccion, {
      title: 'Reservar hotel', companyId: TSLP, assigneeIds: [ASISTENTE], due: { at: '2026-12-22T12:00', allDay: true },
    });
    const path = `${ITEMS}/${item.id}/convert-to-task`;
    const body = { clientRequestId: randomUUID(), companyId: TSLP, title: 'Reservar hotel', priority: 'high' };
    const refusals: [SessionAuth, Record<string, unknown>, number, string][] = [
      [direccion, { ...body, clientRequestId: randomUUID(), companyId: ACME }, 422, 'COMPANY_MISMATCH'],
      [direccion, { ...body, clientRequestId: randomUUID(), assigneeId: EQUIPO }, 422, 'ASSIGNEE_INVALID'],
    ];
    for (const [auth, sent, status, code] of refusals) {
      const res = await api(path, auth, { body: sent });
      expect(res.status, code).toBe(status);
      expect((await res.json()).code).toBe(code);
    }
    const first = await api(path, direccion, { body });
    expect(first.status, await first.clone().text()).toBe(201);
    const linked = await expectMatchesContract('post', '/api/v1/channels/{id}/items/{itemId}/convert-to-task', first);
    expect(linked.links.task).toMatchObject({ label: 'Reservar hotel', accessible: true });
    const again = await api(path, direccion, { body });
    expect(again.status).toBe(200);
    expect((await again.json()).links.task.id).toBe(linked.links.task.id);
    const other = await api(path, direccion, { body: { ...body, clientRequestId: randomUUID() } });
    expect((await other.json()).code).toBe('ITEM_HAS_TASK');
    // The task went to the item's responsible, with the item's date.
    const task = await (await api(`/api/v1/tasks/${linked.links.task.id}`, direccion, { company: TSLP })).json();
    expect(task).toMatchObject({ title: 'Reservar hotel', priority: 'high', assignee: { id: ASISTENTE }, dueAllDay: true, dueAt: '2026-12-22T06:00:00.000Z' });
    const general = await create(direccion, { title: 'Sin empresa' });
    const refused = await api(`${ITEMS}/${general.id}/convert-to-task`, direccion, { body: { ...body, clientRequestId: randomUUID() } });
    expect((await refused.json()).code).toBe('COMPANY_REQUIRED');
  });

  it('completes a review once per period and fixes the focus of the week, at most 10 items', async () => {
    const focus = [await create(direccion, { title: 'Foco uno' }), await create(direccion, { title: 'Foco dos' })];
    const now = await (await api(`/api/v1/channels/${MAIN}/reviews/current?kind=weekly`, direccion)).json();
    expect(now.periodKey).toMatch(/^\d{4}-W\d{2}$/);
    expect(now.review).toBeNull();
    expect(now.groups.map((g: any) => g.key)).toEqual(['focus', 'candidates', 'overdue', 'blocked']);
    const post = (body: Record<string, unknown>) => api(`/api/v1/channels/${MAIN}/reviews`, direccion, { body: { kind: 'weekly', periodKey: now.periodKey, ...body } });

    const tooMany = await post({ focusItemIds: Array.from({ length: 11 }, () => randomUUID()) });
    expect(tooMany.status).toBe(400);
    expect((await tooMany.json()).issues[0].message).toBe('Marca hasta 10 pendientes como foco de la semana.');
    expect((await (await post({ periodKey: '2020-W01' })).json()).code).toBe('PERIOD_INVALID');
    expect((await (await post({ focusItemIds: [randomUUID()] })).json()).code).toBe('FOCUS_INVALID');

    const first = await post({ summary: 'Semana de cierre', focusItemIds: focus.map((i) => i.id) });
    expect(first.status).toBe(201);
    const done = await expectMatchesContract('post', '/api/v1/channels/{id}/reviews', first);
    expect(done.review).toMatchObject({ summary: 'Semana de cierre', version: 1 });
    expect(done.groups[0].items.map((i: any) => i.id).sort()).toEqual(focus.map((i) => i.id).sort());
    expect((await detail(asistente, focus[0].id)).focusWeek).toBe(now.periodKey);
    // Saved again: with its version only, and the focus follows the new choice.
    expect((await post({ summary: null })).status).toBe(409);
    const again = await post({ summary: null, version: 1, focusItemIds: [focus[1].id] });
    expect(again.status).toBe(200);
    const body = await again.json();
    expect(body.review).toMatchObject({ summary: null, version: 2 });
    expect(body.groups[0].items.map((i: any) => i.id)).toEqual([focus[1].id]);
    expect((await detail(direccion, focus[0].id)).focusWeek).toBeNull();

    const day = await expectMatchesContract('get', '/api/v1/channels/{id}/reviews/current', await api(`/api/v1/channels/${MAIN}/reviews/current?kind=day_end`, asistente));
    expect(day.periodKey).toBe(new Intl.DateTimeFormat('en-CA', { timeZone: 'America/Mexico_City' }).format(new Date()));
    expect(day.groups.map((g: any) => g.key)).toEqual(['done_today', 'waiting_on_me', 'overdue', 'due_today', 'blocked']);
    expect((await api(`/api/v1/channels/${MAIN}/reviews/current?kind=monthly`, asistente)).status).toBe(400);
  });

  // Last: it restarts the server with its clock moved on.
  it('fires a reminder once by the server clock, also across restarts', async () => {
    const item = await create(direccion, { title: 'Con recordatorio', assigneeIds: [ASISTENTE] });
    const path = `${ITEMS}/${item.id}/reminders`;
    // A wall time at UTC−6, two minutes from now.
    const wall = new Date(Date.now() + 120_000 - 6 * 3_600_000).toISOString().slice(0, 16);
    const refusals: [Record<string, unknown>, string][] = [
      [{ remindAt: '2020-01-01T10:00', recipientUserId: ASISTENTE }, 'REMINDER_IN_PAST'],
      [{ remindAt: wall, recipientUserId: EQUIPO }, 'RECIPIENT_INVALID'],
    ];
    for (const [body, code] of refusals) {
      const res = await api(path, direccion, { body });
      expect(res.status, code).toBe(422);
      expect((await res.json()).code).toBe(code);
    }
    const scheduled = await api(path, direccion, { body: { remindAt: wall, recipientUserId: ASISTENTE, note: 'Antes de la junta' } });
    expect(scheduled.status).toBe(201);
    const withReminder = await expectMatchesContract('post', '/api/v1/channels/{id}/items/{itemId}/reminders', scheduled);
    expect(withReminder.reminders).toMatchObject([{ status: 'scheduled', recipientUserId: ASISTENTE, note: 'Antes de la junta' }]);
    expect(Date.parse(withReminder.reminders[0].remindAt) - Date.parse(`${wall}:00Z`)).toBe(6 * 3_600_000);
    const cancelled = await api(path, direccion, { body: { remindAt: wall, recipientUserId: DIRECCION } });
    const other = (await cancelled.json()).reminders.find((r: any) => r.recipientUserId === DIRECCION);
    const cancel = await api(`/api/v1/channels/${MAIN}/reminders/${other.id}`, direccion, { method: 'DELETE' });
    expect(cancel.status).toBe(200);
    expect((await api(`/api/v1/channels/${MAIN}/reminders/${other.id}`, direccion, { method: 'DELETE' })).status).toBe(409);

    // One of an item closed before its time never fires.
    const closed = await create(direccion, { title: 'Cerrado antes de tiempo' });
    await api(`${ITEMS}/${closed.id}/reminders`, direccion, { body: { remindAt: wall, recipientUserId: ASISTENTE } });
    await write(direccion, closed.id, 'transition', { version: 1, to: 'done' });

    const notices = async (id = item.id) => {
      const page = await (await api(`/api/v1/channels/${MAIN}/messages?limit=100`, direccion)).json();
      return page.items.filter((m: any) => m.kind === 'system' && m.systemEvent?.itemId === id);
    };
    for (const offset of [300, 600]) {
      await server.stop();
      server = await startServer(['--clock-offset-seconds', String(offset)], 0, {}, database);
      baseURL = server.baseURL;
      // The second factor's code follows the server's clock.
      direccion = await login(baseURL, DEMO_ACCOUNTS.direccion, { totpCode: totp(undefined, offset / 30) });
      const end = Date.now() + 12_000;
      while ((await detail(direccion, item.id)).reminders.length > 0 && Date.now() < end) await new Promise((r) => setTimeout(r, 200));
      expect((await detail(direccion, item.id)).reminders).toEqual([]);
      const sent = await notices();
      expect(sent.map((m: any) => m.body)).toEqual(['Recordatorio para Julián: pendiente #' + item.number + '. Antes de la junta']);
      expect(await notices(closed.id)).toEqual([]);
    }
  });
});
