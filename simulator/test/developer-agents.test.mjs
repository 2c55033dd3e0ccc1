// The studio's developer agent: agents per user with their messages, the
// credit balance, and the reply scripts: what each one sends, the balance
// "full" leaves, and what an error status keeps of the exchange.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';
import { AGENT_ERROR, AGENT_REPLY } from '../src/developer-agent-scripts.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const tokenOf = (email) => user(sim, 'acme', email).token;
const grace = () => tokenOf('grace@acme.test');
const api = (path, options = {}) => call(sim, `/api${path}`, { token: grace(), ...options });

async function newAgent(token = grace()) {
  const res = await call(sim, '/api/developer/agents', { method: 'POST', token, body: { mode: 'agent', extension_id: 101 } });
  assert.equal(res.status, 200);
  return res.json.data;
}

const send = (id, content = 'Hello') =>
  api(`/developer/agents/${id}/messages`, {
    method: 'POST',
    headers: { Accept: 'text/event-stream' },
    body: { content, mentions: [], step_context: 'plan_review' },
  });

describe('the developer agent', () => {
  test('an agent belongs to the user who made it and keeps each exchange', async () => {
    const agent = await newAgent();
    assert.deepEqual([agent.mode, agent.extension_id], ['agent', 101]);
    const res = await send(agent.id);
    assert.equal(res.status, 200);
    assert.match(res.headers['content-type'], /^text\/event-stream/);
    const { messages } = (await api(`/developer/agents/${agent.id}`)).json.data;
    assert.deepEqual(
      messages.map((m) => [m.role, m.content]),
      [
        ['user', 'Hello'],
        ['assistant', AGENT_REPLY],
      ],
    );
    assert.equal((await call(sim, `/api/developer/agents/${agent.id}`, { token: tokenOf('ada@acme.test') })).status, 404);
    assert.equal((await call(sim, `/api/developer/agents/${agent.id}`)).status, 401);
  });

  test('requests without their fields are refused', async () => {
    assert.equal((await api('/developer/agents', { method: 'POST', body: { mode: 'agent' } })).status, 422);
    const agent = await newAgent();
    assert.equal((await send(agent.id, '  ')).status, 422);
    assert.equal((await send(999)).status, 404);
  });

  test('each script frames the same events its own way', async () => {
    const agent = await newAgent();
    const full = (await send(agent.id)).text;
    assert.match(full, /event: brief_updated\ndata: \{"brief_id":31\}\n/);
    assert.match(full, /event: readiness\ndata: \{"ready":true,"missing":\[\]\}\n/);
    assert.match(full, /event: step_navigate\ndata: \{"direction":"next"\}\n/);
    assert.match(full, /event: balance\ndata: \{"balance_usd_cents":1234/);
    for (const [script, holds] of [
      ['crlf', (text) => text === full.replaceAll('\n', '\r\n')],
      ['split-event', (text) => text === full],
      ['error-event', (text) => text.includes(`event: error\ndata: {"message":"${AGENT_ERROR}"}\n`) && /" and more"/.test(text)],
    ]) {
      await sim.control('POST', '/control/sse/agent', { script });
      const res = await send(agent.id);
      assert.equal(res.status, 200, script);
      assert.ok(holds(res.text), `${script}: ${res.text}`);
    }
  });

  test('"full" leaves the balance it announced; a 402 keeps nothing of the exchange', async () => {
    assert.deepEqual((await api('/developer/credit-balance')).json, { balance_usd_cents: 500, balance_local: 4, currency_symbol: '$' });
    const agent = await newAgent();
    await send(agent.id);
    assert.deepEqual((await api('/developer/credit-balance')).json, { balance_usd_cents: 1234, balance_local: 9.87, currency_symbol: '£' });
    await sim.control('POST', '/control/sse/agent', { script: 'status-402' });
    const refused = await send(agent.id, 'Again');
    assert.equal(refused.status, 402);
    assert.equal(refused.json.message, 'Not enough credit.');
    assert.equal((await api(`/developer/agents/${agent.id}`)).json.data.messages.length, 2);
  });

  test('the control plane sets the balance, seeds a brief and refuses an unknown script', async () => {
    await sim.control('PUT', '/control/developer-agents/balance', { balance_usd_cents: 0 });
    assert.equal((await api('/developer/credit-balance')).json.balance_usd_cents, 0);
    await sim.control('PUT', '/control/developer-agents/briefs/31', { name: 'Agent Brief', status: 'plan_review' });
    assert.deepEqual((({ id, name, status }) => ({ id, name, status }))((await api('/developer/studio/31')).json.data), {
      id: 31,
      name: 'Agent Brief',
      status: 'plan_review',
    });
    await sim.control('PUT', '/control/developer-agents/briefs/31', { context: 'tenant', name: 'Tenant Brief', status: 'plan_review' });
    const tenant = (await api('/extension-builder/31')).json.data;
    assert.deepEqual([tenant.name, tenant.status], ['Tenant Brief', 'plan_review']);
    await assert.rejects(sim.control('POST', '/control/sse/agent', { script: 'nope' }));
  });
});
