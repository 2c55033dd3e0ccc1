// Listeners: the catalogue routes before the id route, the masked webhook
// secret, activation refusals as a list, the AI designer, the run engine and
// who may hear a listener's channels.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, connected, user, waitFor } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const grace = () => user(sim, 'acme', 'grace@acme.test').token;
const api = (path, options = {}) => call(sim, `/api${path}`, { token: grace(), ...options });

async function events(channel, token = grace(), base) {
  const s = await connected(sim, base ? { key: base.reverb.key } : undefined);
  const auth = await call(sim, '/broadcasting/auth', {
    method: 'POST',
    token,
    base: base?.origin,
    body: { socket_id: s.socketId, channel_name: channel },
  });
  return { s, auth };
}

describe('listener records', () => {
  test('the catalogue paths are not read as listener ids', async () => {
    for (const path of ['available-routes', 'available-actions', 'budget-presets', 'available-triggers', 'available-nodes']) {
      const res = await api(`/listeners/${path}`);
      assert.equal(res.status, 200, path);
      assert.ok(res.json.data, path);
    }
    const routes = (await api('/listeners/available-routes')).json.data;
    assert.ok(new Set(routes.map((r) => r.group)).size >= 3);
    assert.ok(routes.some((r) => r.name === 'contacts.store'));
    assert.equal((await api('/listeners/nope')).status, 404);
  });

  test('the gated tools of a listener come under data, and an unknown listener is a 404', async () => {
    const res = await api('/listeners/l-1/gated-tools');
    assert.equal(res.status, 200);
    assert.ok(Array.isArray(res.json.data.gated_tools) && res.json.data.gated_tools.length > 0);
    assert.equal((await api('/listeners/l-404/gated-tools')).status, 404);
  });

  test('a webhook secret is never answered, and a save without it keeps it', async () => {
    const [node] = (await api('/listeners/l-7')).json.data.flow_schema.nodes.filter((n) => n.type === 'webhook_out');
    assert.equal(node.config.webhook_secret, undefined);
    assert.equal(node.config.webhook_secret_set, true);
    const listed = (await api('/listeners')).json.data.find((l) => l.id === 'l-7');
    assert.doesNotMatch(JSON.stringify(listed), /whsec-stored-value/);

    const flow = (await api('/listeners/l-7')).json.data.flow_schema;
    flow.nodes[1].label = 'Post it now';
    const saved = await api('/listeners/l-7', { method: 'PUT', body: { flow_schema: flow } });
    assert.doesNotMatch(saved.text, /whsec/);
    assert.equal(saved.json.data.flow_schema.nodes[1].config.webhook_secret_set, true);
    const copy = (await api('/listeners/l-7/duplicate', { method: 'POST' })).json.data;
    assert.equal(copy.name, 'Post to the CRM (copy)');
    assert.equal(copy.flow_schema.nodes[1].config.webhook_secret_set, true);

    flow.nodes[1].config.webhook_secret = '';
    const cleared = await api('/listeners/l-7', { method: 'PUT', body: { flow_schema: flow } });
    assert.equal(cleared.json.data.flow_schema.nodes[1].config.webhook_secret_set, false);
  });

  test('activation is refused with errors as a list while the flow cannot run', async () => {
    const empty = await api('/listeners/l-3/activate', { method: 'POST' });
    assert.equal(empty.status, 422);
    assert.deepEqual(empty.json.errors, [{ message: 'Add at least one step.' }]);
    const cond = await api('/listeners/l-5/activate', { method: 'POST' });
    assert.equal(cond.status, 200, 'a missing branch is only a warning');
    const issues = (await api('/listeners/l-5/validate')).json.data.issues;
    assert.deepEqual(
      issues.map((i) => i.severity),
      ['warning'],
    );
    await api('/listeners/l-5/pause', { method: 'POST' });
    const log = (await api('/listeners/l-5/audit-logs?limit=50')).json.data;
    assert.deepEqual(
      log.map((e) => [e.from_status, e.to_status]),
      [
        ['active', 'paused'],
        ['draft', 'active'],
      ],
    );
  });

  test('a design answers after its delay with the listener and tells its channel', async () => {
    await sim.control('PUT', '/control/listeners/design', { delayMs: 50 });
    const { s, auth } = await events('private-listener.l-3');
    try {
      s.send('pusher:subscribe', { channel: 'private-listener.l-3', auth: auth.json.auth });
      await s.next('pusher_internal:subscription_succeeded');
      const res = await api('/listeners/l-3/design-flow', { method: 'POST', body: { prompt: 'Welcome new contacts' } });
      assert.equal(res.status, 200);
      assert.ok(res.json.data.flow_schema.nodes.length > 1);
      assert.equal(res.json.data.listener.id, 'l-3');
      const pushed = JSON.parse((await s.next('listener.updated')).data);
      assert.deepEqual(pushed.listener.flow_schema, res.json.data.flow_schema);
    } finally {
      s.close();
    }
  });
});

describe('channels', () => {
  test('listener and run channels open only for users of the listener’s workspace', async () => {
    const gunnar = user(sim, 'globex', 'gunnar@globex.test').token;
    const globex = sim.workspaces.find((w) => w.slug === 'globex');
    for (const [channel, token, base, status] of [
      ['private-listener.l-1', grace(), undefined, 200],
      ['private-listener.run.r-106', grace(), undefined, 200],
      ['private-listener.l-1', gunnar, globex, 403],
      ['private-listener.run.r-106', gunnar, globex, 403],
      ['private-listener.g-1', gunnar, globex, 200],
      ['private-listener.g-1', grace(), undefined, 403],
    ]) {
      const { s, auth } = await events(channel, token, base);
      s.close();
      assert.equal(auth.status, status, `${channel} on ${base?.slug ?? 'acme'}`);
    }
  });
});

describe('the run engine', () => {
  test('a trigger walks the flow, telling each node and the run, with the log and states', async () => {
    await sim.control('PUT', '/control/listeners/engine', { stepMs: 20 });
    const run = (await api('/listeners/l-1/trigger', { method: 'POST', body: { payload: {} } })).json.data;
    assert.equal(run.status, 'pending');
    const done = await waitFor(async () => {
      const now = (await api(`/listeners/l-1/runs/${run.id}`)).json.data;
      return now.status === 'completed' && now;
    });
    assert.deepEqual(
      done.logs.map((l) => [l.node_id, l.status]),
      [
        ['trigger_1', 'completed'],
        ['action_101', 'completed'],
        ['notify_101', 'completed'],
      ],
    );
    assert.equal(done.node_states.notify_101.status, 'completed');
    assert.equal((await api('/listeners/l-1/test-run', { method: 'POST', body: {} })).json.data.is_test_run, true);
  });

  test('in step mode the control plane moves a run, fails, skips and times out', async () => {
    await sim.control('PUT', '/control/listeners/engine', { mode: 'step', stepMs: 10 });
    const run = (await api('/listeners/l-1/trigger', { method: 'POST', body: {} })).json.data;
    const control = (action, body) => sim.control('POST', `/control/listeners/l-1/runs/${run.id}/${action}`, body);
    assert.equal((await control('step')).run.node_states.trigger_1.status, 'completed');
    assert.equal((await control('skip')).run.node_states.action_101.status, 'skipped');
    const failed = (await control('fail', { error_message: 'Nobody to tell', continue: true })).run;
    assert.deepEqual([failed.status, failed.node_states.notify_101.status], ['completed', 'failed']);

    const second = (await api('/listeners/l-1/trigger', { method: 'POST', body: {} })).json.data;
    assert.equal((await sim.control('POST', `/control/listeners/l-1/runs/${second.id}/timeout`)).run.status, 'timed_out');
    const third = (await api('/listeners/l-1/trigger', { method: 'POST', body: {} })).json.data;
    assert.equal((await sim.control('POST', `/control/listeners/l-1/runs/${third.id}/fail`)).run.status, 'failed');
  });

  test('cancelling a running run tells its channel', async () => {
    const { s, auth } = await events('private-listener.run.r-106');
    try {
      s.send('pusher:subscribe', { channel: 'private-listener.run.r-106', auth: auth.json.auth });
      await s.next('pusher_internal:subscription_succeeded');
      assert.equal((await api('/listeners/l-1/runs/r-106/cancel', { method: 'POST' })).status, 200);
      assert.equal(JSON.parse((await s.next('listener.run.updated')).data).run.status, 'cancelled');
      assert.equal((await api('/listeners/l-2/runs/r-106')).status, 404, 'a run is found under its own listener only');
    } finally {
      s.close();
    }
  });
});
