// The dialer tab's side of the phone system: the set-up answer, the call log
// with its transcripts, recordings and ending a live call, campaign batches,
// SMS threads and the texts that came in. A call engine driven by control
// calls plays call events on the call's own channel and the tenant's
// "dialer-calls" channel, as the server does while its agent talks.
import { ApiError, forbidden, invalid, notFound } from '../http.mjs';
import { tenantKey } from '../realtime/channels.mjs';

const LIVE = ['pending', 'ringing', 'in_progress'];
const STATUSES = [...LIVE, 'completed', 'failed', 'no_answer', 'busy', 'cancelled'];
const BATCH_ACTIONS = { pause: 'paused', resume: 'processing', cancel: 'cancelled' };
const EVENT = '.dialer.call.event';

const hasDialer = (user) => user.has_god_mode || (user.component_access ?? []).includes('component.dialer');
const dialerOf = (ws) => ws.store.dialer;
const callsChannel = (ws) => `private-tenant.${tenantKey(ws.tenant)}.dialer-calls`;

function positive(text, fallback, max) {
  const n = Number(text);
  return Number.isInteger(n) && n > 0 ? Math.min(n, max) : fallback;
}

const dataOf = (call) => {
  if (call.data && typeof call.data === 'object') return call.data;
  try {
    return JSON.parse(call.data ?? '{}') ?? {};
  } catch {
    return {};
  }
};

function matches(call, q) {
  const keyword = (q.get('keyword') ?? '').trim().toLowerCase();
  if (keyword) {
    const fields = [call.contact_name, call.from_number, call.to_number, call.purpose, dataOf(call).contact_name];
    if (
      !fields.some((v) =>
        String(v ?? '')
          .toLowerCase()
          .includes(keyword),
      )
    )
      return false;
  }
  const direction = q.get('direction');
  if (direction && call.direction !== direction) return false;
  const status = q.get('status');
  if (status && call.status !== status) return false;
  const number = q.get('phone_number');
  if (number && call.from_number !== number && call.to_number !== number) return false;
  const from = q.get('date_from');
  if (from && /^\d{4}-\d{2}-\d{2}$/.test(from) && call.created_at.slice(0, 10) < from) return false;
  const contact = q.get('contact_id');
  if (contact && String(call.contact_id ?? '') !== contact) return false;
  return true;
}

/** Plays one call event on both channels; a status or an ending changes the stored call first. */
export function playCallEvent(broadcast, ws, call, { type, payload = {} }) {
  if (typeof payload.status === 'string' && STATUSES.includes(payload.status)) call.status = payload.status;
  if (type === 'call_connected' && !LIVE.includes(call.status)) call.status = 'in_progress';
  if (type === 'call_ended' || type === 'call_failed') {
    call.status = payload.status ?? (type === 'call_failed' ? 'failed' : 'completed');
    if (Number.isFinite(payload.duration_seconds)) call.duration_seconds = payload.duration_seconds;
    if (Number.isFinite(payload.cost_usd_cents)) call.cost_usd_cents = payload.cost_usd_cents;
  }
  if (type === 'transcript_partial' && payload.partial !== true && typeof payload.text === 'string') {
    const lines = (dialerOf(ws).transcripts[call.id] ??= []);
    lines.push({
      speaker: payload.speaker ?? 'agent',
      text: payload.text,
      ...(Array.isArray(payload.tool_calls) ? { tool_calls: structuredClone(payload.tool_calls) } : {}),
    });
  }
  const data = { call_id: call.id, type, payload };
  broadcast(ws, `private-dialer-call.${call.id}`, EVENT, data);
  broadcast(ws, callsChannel(ws), EVENT, data);
}

export function register({ router, channels }) {
  channels.allow((name, { user, workspace }) => {
    const m = /^dialer-call\.([A-Za-z0-9_-]+)$/.exec(name);
    if (!m) return null;
    if (!hasDialer(user)) return 'deny';
    return dialerOf(workspace).calls.some((c) => c.id === m[1]) ? 'allow' : 'deny';
  });

  const store = (ctx) => ctx.store('dialer');
  const route = (method, path, handler) =>
    router[method](`/api/ext_dialer${path}`, (ctx) => {
      if (!hasDialer(ctx.user)) throw forbidden();
      return handler(ctx);
    });
  const callOf = (ctx) => {
    const call = store(ctx).calls.find((c) => c.id === ctx.params.id);
    if (!call) throw notFound('No such call.');
    return call;
  };

  route('get', '/onboarding-status', (ctx) => ({ onboarded: store(ctx).onboarded }));

  route('get', '/calls', (ctx) => {
    const q = ctx.query;
    const limit = positive(q.get('limit'), 50, 200);
    const all = store(ctx).calls.filter((c) => matches(c, q));
    const sorted = [...all].sort((a, b) => b.created_at.localeCompare(a.created_at));
    return {
      calls: structuredClone(sorted.slice(0, limit)),
      direction_counts: {
        inbound: all.filter((c) => c.direction === 'inbound').length,
        outbound: all.filter((c) => c.direction === 'outbound').length,
      },
    };
  });

  route('get', '/calls/:id', (ctx) => {
    const call = callOf(ctx);
    return { call: structuredClone(call), transcript: structuredClone(store(ctx).transcripts[call.id] ?? []) };
  });

  route('get', '/calls/:id/recording', (ctx) => {
    const call = callOf(ctx);
    if (!call.recording_url) throw forbidden('This call has no recording you may hear.');
    return { success: true, url: `${ctx.workspace.origin}/media/voicemail/1.wav` };
  });

  route('post', '/calls/:id/end', (ctx) => {
    const call = callOf(ctx);
    if (!LIVE.includes(call.status)) return { success: true, call: structuredClone(call) };
    playCallEvent(ctx.sim.broadcast, ctx.workspace, call, {
      type: 'call_ended',
      payload: { status: 'cancelled', duration_seconds: call.duration_seconds, cost_usd_cents: call.cost_usd_cents },
    });
    return { success: true, call: structuredClone(call) };
  });

  // A person's call is logged before the page's voice device dials it.
  route('post', '/human-call', (ctx) => {
    const st = store(ctx);
    const typed = typeof ctx.body?.to_number === 'string' ? ctx.body.to_number.replace(/[\s().-]/g, '') : '';
    if (!/^\+?[0-9]{3,16}$/.test(typed)) return { success: false, message: 'Enter a number to call.' };
    if (!(ctx.store('voice').numbers ?? []).length) return { success: false, error: 'This workspace has no phone number yet.' };
    st.nextId += 1;
    const to = typed.startsWith('+') ? typed : `+${typed.replace(/^0/, '44')}`;
    const record = ctx.body?.record === true;
    const call = {
      id: `call-${st.nextId}`,
      direction: 'outbound',
      status: 'pending',
      from_number: '+447700900001',
      to_number: to,
      contact_id: ctx.body?.contact_id ?? null,
      contact_name: null,
      duration_seconds: 0,
      cost_usd_cents: 0,
      created_at: new Date().toISOString(),
      started_at: null,
      data: { human: true, record },
    };
    st.calls.push(call);
    return { success: true, to_number: to, call_id: call.id, tenant_id: String(ctx.workspace.tenant.id), record };
  });

  // The server's agent places the call from a brief.
  route('post', '/calls', (ctx) => {
    const st = store(ctx);
    const body = ctx.body ?? {};
    const number = typeof body.phone_number === 'string' ? body.phone_number.trim() : '';
    const objective = typeof body.objective === 'string' ? body.objective.trim() : '';
    if (!/^\+?[0-9][0-9 ()-]{2,18}$/.test(number)) throw new ApiError(422, { success: false, message: 'Enter a number to call.' });
    if (objective.length < 10 || objective.length > 1000)
      throw new ApiError(422, { success: false, message: 'Describe the call in 10 to 1,000 characters.' });
    st.nextId += 1;
    const call = {
      id: `call-${st.nextId}`,
      direction: 'outbound',
      status: 'pending',
      from_number: '+447700900001',
      to_number: number,
      contact_id: body.contact_id ?? null,
      contact_name: null,
      purpose: typeof body.purpose === 'string' ? body.purpose.slice(0, 120) : null,
      objective,
      duration_seconds: 0,
      cost_usd_cents: 0,
      created_at: new Date().toISOString(),
      started_at: null,
      data: { record: body.record === true },
    };
    st.calls.push(call);
    return { success: true, call: structuredClone(call) };
  });

  route('get', '/batches', (ctx) => {
    // campaigns started from the outbound dialog are waiting batches too
    const started = (ctx.store('voiceAgents')?.batches ?? []).map((b) => ({
      id: b.id,
      name: b.name,
      status: b.status === 'queued' ? 'pending' : b.status,
      total_items: b.items_count ?? 0,
      completed_items: 0,
      failed_items: 0,
      spent_usd_cents: 0,
      deal_campaign: b.deal_campaign === true,
    }));
    return { batches: structuredClone([...store(ctx).batches, ...started]) };
  });

  route('post', '/batches/:id/:action', (ctx) => {
    const next = Object.hasOwn(BATCH_ACTIONS, ctx.params.action) ? BATCH_ACTIONS[ctx.params.action] : null;
    if (!next) throw notFound();
    const batch = store(ctx).batches.find((b) => b.id === ctx.params.id);
    if (!batch) throw notFound('No such batch.');
    batch.status = next;
    return { success: true, batch: structuredClone(batch) };
  });

  route('get', '/sms', (ctx) => ({ messages: structuredClone(store(ctx).sms) }));

  route('post', '/sms', (ctx) => {
    const st = store(ctx);
    const to = typeof ctx.body?.to_number === 'string' ? ctx.body.to_number.trim() : '';
    const body = typeof ctx.body?.body === 'string' ? ctx.body.body.trim() : '';
    if (!/^\+?[0-9][0-9 ()-]{2,18}$/.test(to)) throw invalid({ to_number: ['Enter a destination number.'] });
    if (body === '' || body.length > 1600) throw invalid({ body: ['The message needs 1 to 1,600 characters.'] });
    if (st.smsOutOfCredit)
      throw new ApiError(402, { success: false, error: 'insufficient_credits', message: 'Not enough AI credit to send.' });
    st.nextId += 1;
    const [first] = ctx.store('voice').numbers;
    const message = {
      id: st.nextId,
      direction: 'outbound',
      from_number: first ? `+${first.number.replace(/^\+/, '')}` : null,
      to_number: to,
      body,
      status: 'queued',
      created_at: new Date().toISOString(),
    };
    st.sms.push(message);
    ctx.sim.broadcast(ctx.workspace, `private-tenant.${tenantKey(ctx.workspace.tenant)}.extension.ext_dialer`, '.extension.data.created', {
      table: 'ext_dialer_sms_messages',
      record_id: message.id,
    });
    return { success: true, message: structuredClone(message) };
  });

  route('get', '/sms/replies', (ctx) => {
    const q = ctx.query;
    const perPage = positive(q.get('per_page'), 25, 100);
    const page = positive(q.get('page'), 1, 10_000);
    const text = (q.get('q') ?? '').trim().toLowerCase();
    const all = store(ctx).replies;
    let rows = [...all].sort((a, b) => b.created_at.localeCompare(a.created_at));
    if (text)
      rows = rows.filter((r) =>
        [r.body, r.from_number, r.contact_name].some((v) =>
          String(v ?? '')
            .toLowerCase()
            .includes(text),
        ),
      );
    if (q.get('unread_only') === '1') rows = rows.filter((r) => !r.read);
    return {
      replies: structuredClone(rows.slice((page - 1) * perPage, page * perPage)),
      total: rows.length,
      unread_count: all.filter((r) => !r.read).length,
    };
  });

  route('post', '/sms/mark-read', (ctx) => {
    const ids = ctx.body?.ids;
    if (ids !== undefined && !Array.isArray(ids)) throw invalid({ ids: ['The ids must be a list.'] });
    const chosen = ids === undefined ? null : new Set(ids.map(String));
    for (const reply of store(ctx).replies) if (!chosen || chosen.has(String(reply.id))) reply.read = true;
    return { unread_count: store(ctx).replies.filter((r) => !r.read).length };
  });
}

export function control({ router, ControlError, object, workspace, realtime }) {
  const broadcast = (ws, channel, event, data) => realtime.broadcast({ channel, event, data, workspace: ws.slug });

  router.put('/control/workspaces/:workspace/dialer/state', (ctx) => {
    const st = dialerOf(workspace(ctx.params.workspace));
    const { onboarded, sms_out_of_credit: short } = object(ctx.body);
    for (const [name, value] of [
      ['onboarded', onboarded],
      ['sms_out_of_credit', short],
    ])
      if (value !== undefined && typeof value !== 'boolean') throw new ControlError(`${name} must be true or false`);
    if (onboarded !== undefined) st.onboarded = onboarded;
    if (short !== undefined) st.smsOutOfCredit = short;
    return { onboarded: st.onboarded, sms_out_of_credit: st.smsOutOfCredit };
  });

  // A new call as the server logs it; `started_at` is kept as written (the server may send it without a zone).
  router.post('/control/workspaces/:workspace/dialer/calls', (ctx) => {
    const st = dialerOf(workspace(ctx.params.workspace));
    const fields = object(ctx.body);
    if (fields.status !== undefined && !STATUSES.includes(fields.status))
      throw new ControlError(`status must be one of ${STATUSES.join(', ')}`);
    st.nextId += 1;
    const call = {
      id: `call-${st.nextId}`,
      direction: 'outbound',
      status: 'ringing',
      from_number: '+447700900001',
      to_number: '+447700900555',
      contact_name: null,
      duration_seconds: 0,
      cost_usd_cents: 0,
      created_at: new Date().toISOString(),
      started_at: null,
      data: {},
      ...structuredClone(fields),
    };
    if (st.calls.some((c) => c.id === call.id)) throw new ControlError(`call ${call.id} exists`);
    st.calls.push(call);
    return { call: structuredClone(call) };
  });

  // Call events in order, `gap_ms` apart (0: all at once).
  router.post('/control/workspaces/:workspace/dialer/calls/:id/events', async (ctx) => {
    const ws = workspace(ctx.params.workspace);
    const call = dialerOf(ws).calls.find((c) => c.id === ctx.params.id);
    if (!call) throw new ControlError(`no call ${ctx.params.id}`);
    const { events, gap_ms: gap = 0 } = object(ctx.body);
    if (!Array.isArray(events) || events.some((e) => typeof e?.type !== 'string'))
      throw new ControlError('events must be a list of {type, payload}');
    if (!Number.isInteger(gap) || gap < 0 || gap > 10_000) throw new ControlError('gap_ms must be 0 to 10000');
    for (const [i, event] of events.entries()) {
      if (i > 0 && gap > 0) await new Promise((r) => setTimeout(r, gap));
      playCallEvent(broadcast, ws, call, event);
    }
    return { call: structuredClone(call) };
  });
}
