// The extension builder: the build state machine with its channel events, the
// approval against the balance, the audit that fixes first, revisions and
// versions, bug fixes, who may hear a build, and the planner's chat stream,
// chunk by chunk, with its preflight.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { request } from 'node:https';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, connected, multipart, user, waitFor, workspace } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(async () => {
  await sim.control('POST', '/control/reset');
  await sim.control('PUT', '/control/builds/engine', { mode: 'step' });
});

const grace = () => user(sim, 'acme', 'grace@acme.test').token;
const api = (path, options = {}) => call(sim, `/api${path}`, { token: grace(), ...options });
const build = async (id) => (await api(`/extension-builder/${id}`)).json.data;

async function listen(channel) {
  const s = await connected(sim);
  const auth = await call(sim, '/broadcasting/auth', {
    method: 'POST',
    token: grace(),
    body: { socket_id: s.socketId, channel_name: channel },
  });
  assert.equal(auth.status, 200, channel);
  s.send('pusher:subscribe', { channel, auth: auth.json.auth });
  await s.next('pusher_internal:subscription_succeeded');
  return s;
}

/** The plan chat as the page sends it; resolves the status, headers and each chunk as it came. */
function planChat(id, { message = 'Any risks?', abortAfterFirst = false } = {}) {
  const payload = JSON.stringify({ message });
  return new Promise((resolve, reject) => {
    const req = request(
      `${sim.origin}/api/extension-builder/${id}/plan-chat`,
      {
        method: 'POST',
        ca: readFileSync(sim.caPath),
        agent: false,
        headers: {
          Authorization: `Bearer ${grace()}`,
          'Content-Type': 'application/json',
          Accept: 'text/event-stream',
          'Content-Length': Buffer.byteLength(payload),
        },
      },
      (res) => {
        const chunks = [];
        res.on('data', (c) => {
          chunks.push(c);
          if (abortAfterFirst) req.destroy();
        });
        const done = (dropped) => resolve({ status: res.statusCode, headers: res.headers, chunks, dropped, bytes: Buffer.concat(chunks) });
        res.on('end', () => done(false));
        res.on('aborted', () => done(true));
        res.on('error', () => done(true));
      },
    );
    req.on('error', (err) => (abortAfterFirst ? undefined : reject(err)));
    req.end(payload);
  });
}

const dataLines = (bytes) =>
  bytes
    .toString('utf8')
    .split('\n')
    .map((l) => l.replace(/\r$/, ''))
    .filter((l) => l.startsWith('data: '))
    .map((l) => l.slice(6));

describe('plan chat stream', () => {
  test('"split" arrives in several chunks, one of them cut inside the cup, and reads to the message', async () => {
    const res = await planChat(504);
    assert.equal(res.status, 200);
    assert.equal(res.headers['content-type'], 'text/event-stream; charset=utf-8');
    assert.equal(res.headers['cache-control'], 'no-cache');
    assert.equal(res.headers['content-encoding'], undefined);
    assert.ok(res.chunks.length >= 3, `chunks: ${res.chunks.length}`);
    assert.ok(
      res.chunks.some((c) => c[0] === 0x95),
      'a chunk starts inside "☕"',
    );
    const events = dataLines(res.bytes).flatMap((l) => {
      try {
        return [JSON.parse(l)];
      } catch {
        return [];
      }
    });
    assert.deepEqual(
      events.map((e) => e.type),
      ['text', 'text', 'strip_signal', 'done'],
    );
    const chat = (await build(504)).plan_chat;
    assert.deepEqual(
      chat.slice(-2).map((m) => [m.role, m.content]),
      [
        ['user', 'Any risks?'],
        ['assistant', 'Here is the plan. Go make a cuppa ☕ done.'],
      ],
    );
  });

  test('each script answers as named', async () => {
    const cases = [
      ['crlf', (r) => r.status === 200 && r.bytes.includes('\r\n') && !/[^\r]\n/.test(r.bytes.toString())],
      ['wrong-type', (r) => r.status === 200 && r.headers['content-type'].startsWith('text/plain') && dataLines(r.bytes).length === 5],
      ['status-500', (r) => r.status === 500 && JSON.parse(r.bytes).message === 'Server Error'],
      ['status-402', (r) => r.status === 402],
      ['drop', (r) => r.dropped && r.bytes.toString().endsWith('"te')],
    ];
    for (const [script, holds] of cases) {
      await sim.control('POST', '/control/sse/plan-chat', { script });
      const res = await planChat(504);
      assert.ok(holds(res), `${script}: ${res.status} ${res.bytes.toString()}`);
    }
    // An error status keeps nothing of the exchange.
    await sim.control('POST', '/control/reset');
    await sim.control('POST', '/control/sse/plan-chat', { script: 'status-500' });
    await planChat(504);
    assert.equal((await build(504)).plan_chat.length, 3);
  });

  test('"never-ends" holds the stream open after its first chunk until the reader leaves', async () => {
    await sim.control('POST', '/control/sse/plan-chat', { script: 'never-ends' });
    const res = await planChat(504, { abortAfterFirst: true });
    assert.equal(res.status, 200);
    assert.match(res.chunks[0].toString(), /Thinking/);
    assert.equal(res.dropped, true);
  });

  test('a chat is refused outside the statuses that allow it, and without a message', async () => {
    assert.equal((await api('/extension-builder/501/plan-chat', { method: 'POST', body: { message: 'hi' } })).status, 422);
    assert.equal((await api('/extension-builder/504/plan-chat', { method: 'POST', body: { message: ' ' } })).status, 422);
    assert.equal((await call(sim, '/api/extension-builder/504/plan-chat', { method: 'POST', body: { message: 'hi' } })).status, 401);
  });

  test('the cross-origin preflight allows the stream request from the app', async () => {
    const res = await call(sim, '/api/extension-builder/504/plan-chat', {
      method: 'OPTIONS',
      origin: 'vask-app://app',
      headers: {
        'Access-Control-Request-Method': 'POST',
        'Access-Control-Request-Headers': 'authorization,content-type,accept,x-requested-with,x-xsrf-token',
      },
    });
    assert.equal(res.status, 204);
    assert.equal(res.headers['access-control-allow-origin'], 'vask-app://app');
    const allowed = res.headers['access-control-allow-headers'].toLowerCase().split(/,\s*/);
    for (const h of ['authorization', 'content-type', 'accept', 'x-requested-with', 'x-xsrf-token']) assert.ok(allowed.includes(h), h);
  });
});

describe('build state machine', () => {
  test('planning streams its words, stores the plan and ends in plan review', async () => {
    const s = await listen('private-build-stream.501');
    try {
      assert.equal((await api('/extension-builder/501/submit', { method: 'POST' })).json.data.status, 'planning');
      await sim.control('POST', '/control/builds/501/advance', { to: 'plan_review' });
      const deltas = [JSON.parse((await s.next('build.text_delta')).data).delta, JSON.parse((await s.next('build.text_delta')).data).delta];
      assert.equal(deltas.join(''), 'Reading the brief. The plan is ready.');
      await s.next('build.message_complete');
      await s.next('build.session_complete');
      const b = await build(501);
      assert.equal(b.status, 'plan_review');
      assert.match(b.plan_summary, /Total Estimated Build Cost: \*\*\$12\.00\*\*/);
      assert.match(b.plan_summary, /<script>/);
      assert.ok(b.plan_user.summary && b.plan_tech);
      assert.deepEqual(
        b.stage_history.map((h) => h.stage),
        ['drafting', 'planning', 'plan_review'],
      );
    } finally {
      s.close();
    }
  });

  test('approval is refused below the estimate with a top-up answer, and allowed at it', async () => {
    assert.deepEqual((await api('/extension-builder/504/estimate')).json.data, { total_estimate_local: 10, currency_symbol: '$' });
    await sim.control('PUT', '/control/billing/balance', { balance_local: 9.99 });
    const refused = await api('/extension-builder/504/approve', { method: 'POST' });
    assert.equal(refused.status, 402);
    assert.equal(refused.json.requires_topup, true);
    assert.equal((await build(504)).status, 'plan_review');
    await sim.control('PUT', '/control/billing/balance', { balance_local: 10 });
    const approved = await api('/extension-builder/504/approve', { method: 'POST' });
    assert.equal(approved.json.data.status, 'approved');
    assert.deepEqual(approved.json.data.plan_chat, []);
  });

  test('building writes every file in order, then security review and the sandbox rebuild', async () => {
    const s = await listen('private-build-stream.505');
    const sandbox = await listen('private-tenant.acme--test.sandbox');
    try {
      for (let i = 0; i < 7; i++) await sim.control('POST', '/control/builds/505/advance', { to: 'file' });
      const paths = [];
      for (let i = 0; i < 7; i++) paths.push(JSON.parse((await s.next('build.file_changed')).data).path);
      assert.deepEqual(paths, [
        'manifest.json',
        'migrations/001_create.sql',
        'index.js',
        'toolkit.js',
        'lang/en-US.json',
        'permissions.json',
        'README.md',
      ]);
      await sim.control('POST', '/control/builds/505/advance', { to: 'file' });
      await s.next('build.session_complete');
      assert.equal((await build(505)).status, 'security_review');
      assert.equal(JSON.parse((await sandbox.next('sandbox.ready')).data).extension_id, 'ext_live_builder');
      const files = (await api('/extension-builder/505/files')).json.data;
      assert.match(files['index.js'], /window\.AppExtension/);
      // Address files are served on the workspace, as JSON.
      assert.equal(files['manifest.json'], `${sim.origin}/api/extension-builder/505/raw/manifest.json`);
      const manifest = await call(sim, new URL(files['manifest.json']).pathname, { token: grace() });
      assert.equal(JSON.parse(manifest.text).id, 'ext_jobs');
    } finally {
      s.close();
      sandbox.close();
    }
  });

  test('a test sets the files a build has written', async () => {
    await sim.control('PUT', '/control/builds/506/files', { files: { 'index.js': 'throw new Error("boom")' } });
    assert.deepEqual((await api('/extension-builder/506/files')).json.data, { 'index.js': 'throw new Error("boom")' });
    await assert.rejects(sim.control('PUT', '/control/builds/506/files', { files: { 'index.js': 1 } }));
  });

  test('the first audit fixes and goes back to building, the next one passes', async () => {
    const first = (await api('/extension-builder/506/audit', { method: 'POST' })).json;
    assert.equal(first.auto_fixing, true);
    assert.ok(first.message);
    assert.equal(first.data.status, 'building');
    await sim.control('POST', '/control/builds/506/advance', { to: 'security_review' });
    const second = (await api('/extension-builder/506/audit', { method: 'POST' })).json;
    assert.equal(second.audit.passed, true);
    assert.ok(second.audit.run_at);
    assert.equal(second.data.audit_passed, true);
  });

  test('deploy goes through deploying to deployed; a refused deploy leaves security review', async () => {
    await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/extension-builder/506/deploy', status: 500, count: 1 });
    assert.equal((await api('/extension-builder/506/deploy', { method: 'POST' })).status, 500);
    assert.equal((await build(506)).status, 'security_review');
    assert.equal((await api('/extension-builder/506/deploy', { method: 'POST' })).json.data.status, 'deploying');
    await sim.control('POST', '/control/builds/506/advance', { to: 'deployed' });
    const b = await build(506);
    assert.equal(b.status, 'deployed');
    assert.equal(b.version, '1.0.0');
  });

  test('the auto engine runs a submitted build to plan review by itself', async () => {
    await sim.control('PUT', '/control/builds/engine', { mode: 'auto', stepMs: 20 });
    await api('/extension-builder/501/submit', { method: 'POST' });
    await waitFor(async () => (await build(501)).status === 'plan_review', { what: 'plan review' });
  });

  test('three post-build revisions, then none; a new version brings three back', async () => {
    for (const left of [3, 2, 1]) {
      assert.deepEqual((await api('/extension-builder/507/revision-fee')).json.data, { display: '$2.00', revisions_remaining: left });
      assert.equal((await api('/extension-builder/507/revision', { method: 'POST', body: { feedback: 'Bigger buttons' } })).status, 200);
      await sim.control('POST', '/control/builds/507/advance', { to: 'security_review' });
      await sim.control('POST', '/control/builds/507/advance', { to: 'deployed' });
    }
    assert.equal((await api('/extension-builder/507/revision-fee')).json.data.revisions_remaining, 0);
    assert.equal((await api('/extension-builder/507/revision', { method: 'POST', body: { feedback: 'More' } })).status, 422);
    assert.deepEqual((await api('/extension-builder/507/next-version')).json.data, { current_version: '1.0.0', next_version: '1.1.0' });
    const next = await api('/extension-builder/507/new-version', { method: 'POST', body: { description: 'Add notes' } });
    assert.equal(next.json.data.status, 'planning');
    assert.equal((await api('/extension-builder/507/revision-fee')).json.data.revisions_remaining, 3);
  });

  test('a paused build over budget resumes only once the balance covers it; cancel rejects', async () => {
    await sim.control('PUT', '/control/billing/balance', { balance_local: 1 });
    assert.equal((await api('/extension-builder/508/resume', { method: 'POST' })).status, 402);
    await sim.control('PUT', '/control/billing/balance', { balance_local: 50 });
    assert.equal((await api('/extension-builder/508/resume', { method: 'POST' })).json.data.status, 'building');
    assert.equal((await api('/extension-builder/508/cancel', { method: 'POST' })).json.data.status, 'rejected');
    assert.equal((await api('/extension-builder/507/cancel', { method: 'POST' })).status, 422);
  });

  test('bug fixes tell their outcome on the build channel and land in the list', async () => {
    const s = await listen('private-build-stream.507');
    try {
      for (const [outcome, event] of [
        ['completed', 'build.bug_fix_complete'],
        ['failed', 'build.bug_fix_failed'],
        ['rejected', 'build.bug_fix_rejected'],
      ]) {
        await sim.control('PUT', '/control/builds/engine', { bugFix: outcome });
        const res = await api('/extension-builder/507/bug-fix', { method: 'POST', body: { description: 'Filter lost' } });
        assert.equal(res.json.data.bug_fix_in_progress, true);
        await sim.control('POST', '/control/builds/507/advance', { to: 'bug_fix_file' });
        assert.equal(JSON.parse((await s.next('build.file_changed')).data).path, 'resources/extensions/ext_fx/src/App.js');
        await sim.control('POST', '/control/builds/507/advance', { to: `bug_fix_${outcome === 'completed' ? 'complete' : outcome}` });
        await s.next(event);
      }
      const list = (await api('/extension-builder/bug-fixes?page=1&per_page=25')).json;
      assert.deepEqual(
        list.data
          .slice(0, 3)
          .map((f) => f.status)
          .sort(),
        ['completed', 'failed', 'rejected'],
      );
      assert.equal(list.meta.total, 4);
      assert.deepEqual(
        (await build(507)).brief.bug_fix_history.map((h) => h.status),
        ['completed', 'failed', 'rejected'],
      );
      assert.equal(
        (await api('/extension-builder/507/bug-fix', { method: 'POST', body: {} })).json.error,
        'Describe the problem or pick a fix.',
      );
    } finally {
      s.close();
    }
  });

  test('briefs are made, saved and listed; other workspaces see none of them', async () => {
    const made = await api('/extension-builder', {
      method: 'POST',
      body: {
        name: 'Fleet',
        description: 'Vans',
        extension_type: 'app_extension',
        brief: { what_it_does: 'Vans', wizard_complete: false },
      },
    });
    const id = made.json.data.id;
    await api(`/extension-builder/${id}`, { method: 'PUT', body: { brief: { what_it_does: 'Vans and drivers', wizard_complete: true } } });
    assert.equal((await build(id)).brief.what_it_does, 'Vans and drivers');
    assert.ok((await api('/extension-builder')).json.data.some((b) => b.id === id));
    const gunnar = user(sim, 'globex', 'gunnar@globex.test').token;
    const globex = workspace(sim, 'globex');
    assert.deepEqual((await call(sim, '/api/extension-builder', { token: gunnar, base: globex.origin })).json.data, []);
  });

  test('an uploaded drawing comes back as a PNG address; a drawn icon lands in the brief', async () => {
    const svg = multipart({
      icon: {
        filename: 'logo.svg',
        type: 'image/svg+xml',
        bytes: Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"><script>x()</script></svg>'),
      },
    });
    const up = await api('/extension-builder/501/icon', { method: 'POST', ...svg });
    assert.equal(up.status, 200);
    assert.match(up.json.data.icon_url, /^data:image\/png;base64,/);
    const gif = multipart({ icon: { filename: 'logo.gif', type: 'image/gif', bytes: Buffer.from('GIF89a') } });
    assert.equal((await api('/extension-builder/501/icon', { method: 'POST', ...gif })).status, 422);
    const drawn = await api('/extension-builder/501/generate-icon', { method: 'POST', body: { feedback: 'bolder' } });
    assert.equal(drawn.json.data.brief.icon_generated, true);
    assert.match(drawn.json.data.brief.icon_url, /^data:image\/png;base64,/);
    // The wizard's saves carry the answers and keep the icon; the brief saved alone without one removes it.
    await api('/extension-builder/501', { method: 'PUT', body: { name: 'Kept', brief: { what_it_does: 'x' } } });
    assert.match((await build(501)).icon_url, /^data:image\/png;base64,/);
    const { icon_url: _url, icon_key: _key, ...bare } = (await build(501)).brief;
    await api('/extension-builder/501', { method: 'PUT', body: { brief: bare } });
    assert.equal((await build(501)).icon_url, null);
    assert.equal((await build(501)).brief.icon_url, undefined);
    const refs = multipart({ 'files[]': { filename: 'notes.md', type: 'text/markdown', bytes: Buffer.from('# notes') } });
    assert.deepEqual((await api('/extension-builder/501/files', { method: 'POST', ...refs })).json.data, [{ name: 'notes.md', size: 7 }]);
    assert.equal((await build(501)).brief.has_reference_files, true);
  });

  test('the control plane adds builds and bug fixes, which list and page as the seeded ones', async () => {
    const { ids } = await sim.control('POST', '/control/builds', { count: 30, status: 'deployed', name: 'Bulk', version: '2.0.0' });
    assert.equal(ids.length, 30);
    const listed = (await api('/extension-builder')).json.data;
    assert.equal(listed.length, 39);
    assert.deepEqual(
      listed
        .filter((b) => b.name.startsWith('Bulk '))
        .slice(0, 2)
        .map((b) => [b.name, b.status, b.version]),
      [
        ['Bulk 1', 'deployed', '2.0.0'],
        ['Bulk 2', 'deployed', '2.0.0'],
      ],
    );
    await sim.control('POST', '/control/builds/507/bug-fixes', { count: 26, status: 'failed' });
    const first = (await api('/extension-builder/bug-fixes?page=1&per_page=25')).json;
    assert.deepEqual([first.data.length, first.meta.total, first.meta.last_page], [25, 27, 2]);
    assert.deepEqual([first.data[0].description, first.data[0].status], ['Fix 26', 'failed']);
    const second = (await api('/extension-builder/bug-fixes?page=2&per_page=25')).json;
    assert.deepEqual(
      second.data.map((f) => f.description),
      ['Fix 1', 'The list forgets its filter'],
    );
    await assert.rejects(sim.control('POST', '/control/builds', { count: 2, status: 'lost' }), /status must be one of/);
    await assert.rejects(sim.control('POST', '/control/builds/999/bug-fixes', { count: 1 }), /No such build/);
  });

  test("a build channel is signed only for builds of the caller's workspace", async () => {
    const s = await connected(sim);
    try {
      const own = await call(sim, '/broadcasting/auth', {
        method: 'POST',
        token: grace(),
        body: { socket_id: s.socketId, channel_name: 'private-build-stream.504' },
      });
      assert.equal(own.status, 200);
      const unknown = await call(sim, '/broadcasting/auth', {
        method: 'POST',
        token: grace(),
        body: { socket_id: s.socketId, channel_name: 'private-build-stream.999' },
      });
      assert.equal(unknown.status, 403);
    } finally {
      s.close();
    }
  });
});
