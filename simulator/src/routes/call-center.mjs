// The AI call centre's side of the phone system: the calls being worked now,
// calls made outside the system logged by hand, and the activity, cost and
// profitability report, all read from the dialer's call log.
import { forbidden, invalid } from '../http.mjs';

const LIVE = ['pending', 'ringing', 'in_progress'];
const OUTCOMES = ['completed', 'no_answer', 'voicemail'];
const RANGES = [7, 30, 90];
const DAY_MS = 86_400_000;

const hasDialer = (user) => user.has_god_mode || (user.component_access ?? []).includes('component.dialer');
const dataOf = (call) => (call.data && typeof call.data === 'object' ? call.data : {});
const isHuman = (call) => dataOf(call).human === true;

export function register({ router }) {
  const route = (method, path, handler) =>
    router[method](`/api/ext_dialer${path}`, (ctx) => {
      if (!hasDialer(ctx.user)) throw forbidden();
      return handler(ctx);
    });

  route('get', '/active-calls', (ctx) => ({
    calls: ctx
      .store('dialer')
      .calls.filter((c) => LIVE.includes(c.status))
      .map((c) => ({
        id: c.id,
        status: c.status,
        to_number: c.to_number,
        contact_name: c.contact_name ?? null,
        deal_name: c.deal_name ?? null,
        name: c.name ?? c.purpose ?? null,
        placed_by: isHuman(c) ? 'human' : 'agent',
        created_at: c.created_at,
      })),
  }));

  route('post', '/manual-call', (ctx) => {
    const st = ctx.store('dialer');
    const body = ctx.body ?? {};
    const to = typeof body.to_number === 'string' ? body.to_number.trim() : '';
    if (!/^\+?[0-9][0-9 ()-]{2,18}$/.test(to)) throw invalid({ to_number: ['Enter the number you called.'] });
    if (!OUTCOMES.includes(body.outcome)) throw invalid({ outcome: ['Choose how the call went.'] });
    const seconds = body.duration_seconds;
    if (!Number.isInteger(seconds) || seconds < 0 || seconds > 86_400)
      throw invalid({ duration_seconds: ['The duration must be 0 to 24 hours.'] });
    if (body.note !== null && body.note !== undefined && (typeof body.note !== 'string' || body.note.length > 2000))
      throw invalid({ note: ['The note may be at most 2,000 characters.'] });
    st.nextId += 1;
    const now = new Date().toISOString();
    st.calls.push({
      id: `call-${st.nextId}`,
      direction: 'outbound',
      status: body.outcome,
      from_number: '+447700900001',
      to_number: to,
      contact_name: null,
      duration_seconds: seconds,
      cost_usd_cents: 0,
      created_at: now,
      started_at: now,
      data: { human: true, manual: true, note: body.note ?? null },
    });
    return { success: true };
  });

  route('get', '/call-center/report', (ctx) => {
    const range = Number(ctx.query.get('range') ?? 30);
    if (!RANGES.includes(range)) throw invalid({ range: ['The range is 7, 30 or 90 days.'] });
    const since = Date.now() - range * DAY_MS;
    const calls = ctx.store('dialer').calls.filter((c) => Date.parse(c.created_at) >= since && !LIVE.includes(c.status));
    const connected = calls.filter((c) => c.status === 'completed');
    const spend = calls.reduce((sum, c) => sum + (Number(c.cost_usd_cents) || 0), 0);
    const stages = ctx.store('deals').stages ?? [];
    const deals = ctx.store('records')?.deals ?? [];
    const touched = [
      ...new Set(
        calls
          .map((c) => c.deal_id)
          .filter((id) => id != null)
          .map(String),
      ),
    ];
    const won = touched
      .map((id) => deals.find((d) => String(d.id) === id))
      .filter((d) => d && stages.find((s) => String(s.id) === String(d.stage_id))?.win_probability === 100);
    const wonValue = won.reduce((sum, d) => sum + (Number(d.value) || 0), 0);
    const net = wonValue - spend / 100;
    return {
      success: true,
      activity: {
        total_calls: calls.length,
        connect_rate: calls.length ? (connected.length / calls.length) * 100 : 0,
        avg_duration_seconds: connected.length ? connected.reduce((s, c) => s + (c.duration_seconds ?? 0), 0) / connected.length : 0,
        agent_calls: calls.filter((c) => !isHuman(c)).length,
        human_calls: calls.filter(isHuman).length,
      },
      financial: { total_spend_cents: spend, avg_cost_per_call_cents: calls.length ? Math.round(spend / calls.length) : 0 },
      profitability: {
        deals_touched: touched.length,
        deals_won: won.length,
        win_rate: touched.length ? (won.length / touched.length) * 100 : 0,
        won_value: wonValue,
        net_profit: net,
        roi: spend > 0 ? net / (spend / 100) : null,
      },
    };
  });
}
