// The studio's agent connection under the developer and the workspace base:
// expiries, verdicts, last-seen and the permission reset set through /control/.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
let grace;
before(async () => {
  sim = await startSimulator();
  grace = user(sim, 'acme', 'grace@acme.test');
});
afterEach(() => sim.control('POST', '/control/reset'));
after(() => sim?.stop());

const api = (path, opts = {}) => call(sim, path, { token: grace.token, ...opts });
const set = (body) => sim.control('POST', '/control/studio-connect', body);
const BASES = [
  ['developer', '/api/developer/mcp', {}],
  ['workspace', '/api/mcp', { client: 'claude', mode: 'build' }],
];
const daysLeft = (at) => Math.round((Date.parse(at) - Date.now()) / 86_400_000);

describe('the studio connection', () => {
  for (const [name, base, body] of BASES) {
    test(`${name}: credentials expire as set, and the issued pair reaches the MCP server`, async () => {
      const expiries = [];
      for (const days of [2, 10, 20]) {
        await set({ expires_in_days: days });
        const { json } = await api(`${base}/quick-setup`, { method: 'POST', body: { client: 'claude', ...body } });
        expiries.push(daysLeft(json.data.expires_at));
        if (days === 20) {
          const rpc = await call(sim, '/mcp/v1', {
            method: 'POST',
            headers: { authorization: `Bearer ${json.data.token}`, 'x-api-key': json.data.api_key },
            body: { jsonrpc: '2.0', id: 1, method: 'tools/list' },
          });
          assert.equal(rpc.status, 200);
          assert.ok(rpc.json.result.tools.length > 0);
        }
      }
      assert.deepEqual(expiries, [2, 10, 20]);
    });

    test(`${name}: the check answers the set verdict until the permission reset`, async () => {
      const check = async () => (await api(`${base}/test`, { method: 'POST' })).json.data;
      assert.equal((await check()).connected, false);
      await api(`${base}/quick-setup`, { method: 'POST', body });
      assert.equal((await check()).tool_count > 0, true);

      await set({ verdict: 'developer_gate_excludes_every_remaining_tool' });
      assert.deepEqual((await check()).diagnostics.verdict, 'developer_gate_excludes_every_remaining_tool');
      await api(`${base}/reset-permissions`, { method: 'POST' });
      assert.equal(
        (await check()).diagnostics.verdict,
        'developer_gate_excludes_every_remaining_tool',
        'only the allowlist verdict is reset',
      );

      await set({ verdict: 'permission_allowlist_excludes_every_tool' });
      const zero = await check();
      assert.deepEqual([zero.connected, zero.tool_count, zero.diagnostics.permission_list_size], [true, 0, 3]);
      assert.equal((await api(`${base}/reset-permissions`, { method: 'POST' })).status, 200);
      assert.deepEqual((await check()).diagnostics, { verdict: 'ok' });
    });

    test(`${name}: last-seen is never until set, then that many seconds ago`, async () => {
      const seen = async () => (await api(`${base}/last-seen`)).json.data;
      assert.deepEqual(await seen(), { ever_seen: false, at: null });
      for (const seconds of [10, 60, 7200]) {
        await set({ last_seen_seconds: seconds });
        const { ever_seen, at } = await seen();
        assert.equal(ever_seen, true);
        assert.ok(Math.abs((Date.now() - Date.parse(at)) / 1000 - seconds) < 5);
      }
    });
  }

  test('the developer check hears the allowlist switch too', async () => {
    await api('/api/developer/mcp/quick-setup', { method: 'POST', body: {} });
    await sim.control('POST', '/control/mcp/allowlist-none', { on: true });
    const { json } = await api('/api/developer/mcp/test', { method: 'POST' });
    assert.equal(json.data.diagnostics.verdict, 'permission_allowlist_excludes_every_tool');
  });

  test('the control refuses values of the wrong kind', async () => {
    for (const body of [{ expires_in_days: 'soon' }, { verdict: 5 }, { last_seen_seconds: -1 }]) {
      await assert.rejects(set(body), { status: 422 }, JSON.stringify(body));
    }
  });
});
