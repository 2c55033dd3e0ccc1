// Calls that AI agents made to a contact, newest first, as the dialer lists
// them for the contact tab.
import { forbidden, invalid } from '../http.mjs';

// Brightwater (contact 2) was called twice: once it connected, once nobody answered.
const SEEDED_CALLS = [
  {
    id: 'dc-2',
    contact_id: '2',
    agent_name: 'Riley',
    direction: 'outbound',
    status: 'no_answer',
    to_number: '+44 20 7946 0018',
    from_number: '+44 20 7946 0000',
    started_at: '2026-03-02T10:15:00.000Z',
    duration_seconds: 0,
  },
  {
    id: 'dc-1',
    contact_id: '2',
    agent_name: 'Riley',
    direction: 'outbound',
    status: 'completed',
    to_number: '+44 20 7946 0018',
    from_number: '+44 20 7946 0000',
    started_at: '2026-02-20T09:00:00.000Z',
    duration_seconds: 125,
  },
];

export function register({ router }) {
  router.get('/api/ext_dialer/calls', (ctx) => {
    if (!ctx.user.has_god_mode && !(ctx.user.component_access ?? []).includes('component.dialer')) throw forbidden();
    const contact = ctx.query.get('contact_id');
    const limit = Number(ctx.query.get('limit') ?? 50);
    if (!Number.isInteger(limit) || limit < 1 || limit > 200) throw invalid({ limit: ['The limit must be from 1 to 200.'] });
    const records = ctx.store('records');
    records.dialerCalls ??= structuredClone(SEEDED_CALLS);
    const calls = records.dialerCalls.filter((c) => !contact || String(c.contact_id) === contact);
    return { calls: structuredClone(calls.sort((a, b) => b.started_at.localeCompare(a.started_at)).slice(0, limit)) };
  });
}
