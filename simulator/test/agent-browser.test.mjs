// Agent-browser sessions: the REST family the panel reads, the scripted
// planner the desktop loop asks, the fixture shop it drives and the
// screencast source of web sessions.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { request as httpsRequest } from 'node:https';
import { after, before, beforeEach, describe, test } from 'node:test';
import jpeg from 'jpeg-js';
import WebSocket from 'ws';
import { RowJpegEncoder } from '../src/agent-browser/jpeg-rows.mjs';
import { renderFrame } from '../src/agent-browser/screencast.mjs';
import { startSimulator } from '../src/index.mjs';
import { call, connected, user, waitFor } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const sam = (path, opts = {}) => call(sim, path, { token: user(sim, 'acme', 'sam@acme.test').token, ...opts });
const APP = 'vask-app://app';

async function listenTenant() {
  const s = await connected(sim);
  const channel = 'private-tenant.acme--test';
  const auth = await sam('/broadcasting/auth', { method: 'POST', body: { socket_id: s.socketId, channel_name: channel } });
  s.send('pusher:subscribe', { channel, auth: auth.json.auth });
  await s.next('pusher_internal:subscription_succeeded');
  return { next: async () => JSON.parse((await s.next('agent_browser.session')).data), close: s.close };
}

function openCast(url, origin = APP) {
  return new Promise((resolve) => {
    const ws = new WebSocket(url, { ca: readFileSync(sim.caPath), origin });
    const frames = [];
    ws.on('message', (data, binary) => binary && frames.push(Buffer.from(data)));
    ws.once('open', () => resolve({ ws, frames, opened: true }));
    ws.once('unexpected-response', (_req, res) => resolve({ opened: false, status: res.statusCode }));
    ws.once('error', () => resolve({ opened: false }));
  });
}

const castUrl = async (id = 101, maxWidth = 1280) =>
  (await sam(`/api/agent-browser/sessions/${id}/screencast-url?quality=75&maxWidth=${maxWidth}&fps=12`)).json;

describe('sessions', () => {
  test('the catalogue variant decides whether create_job is on by default; browser_drive needs the desktop in both', async () => {
    for (const [variant, defaultOn] of [
      ['A', false],
      ['B', true],
    ]) {
      await sim.control('PUT', '/control/agent-browser/catalogue', { variant });
      const tools = (await sam('/api/agent-browser/tool-catalogue')).json.data;
      assert.equal(tools.find((t) => t.key === 'create_job').default_on, defaultOn);
      assert.equal(tools.find((t) => t.key === 'browser_drive').needs_desktop, true);
    }
  });

  test('a plan lists the tools its task asks for; a short task is refused', async () => {
    const plan = (await sam('/api/agent-browser/plan', { method: 'POST', body: { task: 'Email the invoice to Bob' } })).json;
    assert.equal(plan.success, true);
    assert.deepEqual(plan.tools.sort(), ['create_invoice', 'send_email', 'web_read', 'web_search']);
    assert.equal((await sam('/api/agent-browser/plan', { method: 'POST', body: { task: 'hi' } })).status, 422);
  });

  test('a web session gets its browser by a status event; controls change the status and announce it; delete drops it', async () => {
    const live = await listenTenant();
    try {
      const created = (
        await sam('/api/agent-browser/sessions', {
          method: 'POST',
          body: { task: 'Find a plumber', enabled_tools: ['web_search'], env: 'web' },
        })
      ).json;
      assert.equal(created.success, true);
      const id = created.data.id;
      assert.equal(typeof id, 'number');
      assert.deepEqual(await live.next(), { session_id: id, kind: 'status', data: { status: 'running', tab_id: `srv-${id}` } });
      for (const [action, status] of [
        ['pause', 'paused'],
        ['resume', 'running'],
        ['cancel', 'cancelled'],
      ]) {
        const answer = (await sam(`/api/agent-browser/sessions/${id}/control`, { method: 'POST', body: { action } })).json;
        assert.deepEqual(answer, { success: true, data: { status } });
        assert.deepEqual(await live.next(), { session_id: id, kind: 'status', data: { status } });
      }
      assert.equal((await sam(`/api/agent-browser/sessions/${id}`)).json.data.status, 'cancelled');
      assert.equal((await sam(`/api/agent-browser/sessions/${id}`, { method: 'DELETE' })).status, 204);
      assert.equal((await sam(`/api/agent-browser/sessions/${id}`)).status, 404);
    } finally {
      live.close();
    }
  });

  test('bad session bodies and control actions are refused', async () => {
    for (const body of [
      { task: '', enabled_tools: [], env: 'web' },
      { task: 'x', enabled_tools: 'all', env: 'web' },
      { task: 'x', enabled_tools: [], env: 'phone' },
    ]) {
      assert.equal((await sam('/api/agent-browser/sessions', { method: 'POST', body })).status, 422, JSON.stringify(body));
    }
    assert.equal((await sam('/api/agent-browser/sessions/101/control', { method: 'POST', body: { action: 'explode' } })).status, 422);
  });

  test('history comes 10 rows a page over 3 pages', async () => {
    const pages = await Promise.all([1, 2, 3, 9].map(async (p) => (await sam(`/api/agent-browser/history?page=${p}`)).json));
    assert.deepEqual(
      pages.map((p) => [p.page, p.last_page, p.data.length]),
      [
        [1, 3, 10],
        [2, 3, 10],
        [3, 3, 3],
        [3, 3, 3],
      ],
    );
  });

  test('a steer recording is transcribed; one without audio is refused', async () => {
    const boundary = 'b0undary';
    const part = (headers, content) => `--${boundary}\r\n${headers}\r\n\r\n${content}\r\n`;
    const body = (withAudio) =>
      (withAudio
        ? part('Content-Disposition: form-data; name="audio"; filename="steer.webm"\r\nContent-Type: audio/webm', 'RIFFDATA')
        : '') +
      part('Content-Disposition: form-data; name="duration_seconds"', '2') +
      `--${boundary}--\r\n`;
    // the steer goes to the user's own current chat, heard as the scripted transcript
    const chat = (await sam('/api/agents')).json.data[0].id;
    await sim.control('PUT', '/control/agents/transcript', { text: ' also check the returns policy ' });
    const send = (withAudio) =>
      sam(`/api/agents/${chat}/transcribe`, {
        method: 'POST',
        headers: { 'Content-Type': `multipart/form-data; boundary=${boundary}` },
        body: body(withAudio),
      });
    assert.equal((await send(true)).json.text.trim(), 'also check the returns policy');
    assert.equal((await send(false)).status, 422);
  });
});

describe('screencast', () => {
  test('an address opens one socket once, from an app origin only, and streams 1280 x 720 baseline JPEG frames', async () => {
    const { success, url } = await castUrl();
    assert.equal(success, true);
    assert.match(url, /^wss:\/\/127\.0\.0\.1:\d+\/cast\/ab\/101\?t=/);
    const foreign = await openCast((await castUrl()).url, 'https://evil.test');
    assert.equal(foreign.status, 403);
    const cast = await openCast(url);
    assert.equal(cast.opened, true);
    await waitFor(() => cast.frames.length >= 2, { what: 'two frames' });
    const frame = cast.frames[0];
    assert.deepEqual([frame[0], frame[1], frame.at(-2), frame.at(-1)], [0xff, 0xd8, 0xff, 0xd9]);
    const image = jpeg.decode(frame);
    assert.deepEqual([image.width, image.height], [1280, 720]);
    cast.ws.close();
    assert.equal((await openCast(url)).status, 401, 'a token counts once');
  });

  test('input messages are recorded in order and change the picture; drop closes with 1001; refuse gives no address', async () => {
    const cast = await openCast((await castUrl()).url);
    const messages = [
      { type: 'click', x: 100, y: 200 },
      { type: 'text', text: 'a' },
      { type: 'key', key: 'Shift', code: 'ShiftLeft', keyCode: 16 },
    ];
    for (const m of messages) cast.ws.send(JSON.stringify(m));
    await waitFor(async () => (await sim.control('GET', '/control/screencast/inputs')).inputs.length === 3, { what: 'three inputs' });
    assert.deepEqual(
      (await sim.control('GET', '/control/screencast/inputs')).inputs.map((i) => i.message),
      messages,
    );
    const seen = cast.frames.length;
    await waitFor(() => cast.frames.length > seen, { what: 'a later frame' });
    const { data } = jpeg.decode(cast.frames.at(-1));
    const at = (x, y) => [...data.subarray((y * 1280 + x) * 4, (y * 1280 + x) * 4 + 3)];
    const [r, g, b] = at(100, 200);
    assert.ok(r > 180 && g < 90 && b < 90, `a red crosshair at the click, got ${[r, g, b]}`);
    const closed = new Promise((resolve) => cast.ws.once('close', resolve));
    assert.equal((await sim.control('POST', '/control/screencast/drop')).dropped, 1);
    assert.equal(await closed, 1001);
    await sim.control('PUT', '/control/screencast/refuse', { on: true });
    assert.deepEqual(await castUrl(), { success: false });
  });

  test('frames joined from cached rows decode to the same pixels as a whole-frame encode, frame after frame', () => {
    const encoder = new RowJpegEncoder();
    // Sizes whose height is and is not a whole number of 8-pixel rows, and states that change a few rows or all of them.
    const states = [
      { counter: 1, background: [40, 90, 120], click: null, textChars: 0, url: '' },
      { counter: 2, background: [40, 90, 120], click: null, textChars: 0, url: '' },
      { counter: 2, background: [40, 90, 120], click: { x: 30, y: 14 }, textChars: 5, url: 'https://shop.test/' },
      { counter: 99999, background: [200, 10, 60], click: { x: 0, y: 0 }, textChars: 500, url: 'x' },
    ];
    for (const width of [1280, 50, 37]) {
      const height = Math.round((width * 9) / 16);
      for (const [i, state] of states.entries()) {
        const data = renderFrame({ width, height, ...state });
        const frame = encoder.encode({ data, width, height }, 75);
        assert.deepEqual([frame[0], frame[1], frame.at(-2), frame.at(-1)], [0xff, 0xd8, 0xff, 0xd9]);
        const ours = jpeg.decode(frame);
        const whole = jpeg.decode(jpeg.encode({ data, width, height }, 75).data);
        assert.deepEqual([ours.width, ours.height], [width, height]);
        assert.ok(Buffer.from(ours.data).equals(Buffer.from(whole.data)), `${width} x ${height}, state ${i}`);
      }
    }
  });

  test('the fps hook sets the rate of new streams over what their address asks; a rate past 30 is refused', async () => {
    await assert.rejects(sim.control('PUT', '/control/screencast/fps', { fps: 31 }));
    await sim.control('PUT', '/control/screencast/fps', { fps: 30 });
    // Small frames: encoding full-size ones in this process would cap the rate on a busy machine.
    const cast = await openCast((await castUrl(101, 320)).url);
    await waitFor(() => cast.frames.length >= 1, { what: 'the first frame' });
    const first = cast.frames.length;
    await new Promise((r) => setTimeout(r, 2000));
    // 12 a second were asked for; 30 are sent. A loaded machine delivers fewer,
    // so what counts is more than the address asked for.
    assert.ok(cast.frames.length - first > 24, `${cast.frames.length - first} frames in two seconds`);
    cast.ws.close();
  });

  test('a session without a server browser has no stream', async () => {
    assert.deepEqual(await castUrl(102), { success: false });
  });
});

describe('planner', () => {
  const desktopSession = async (task) =>
    (await sam('/api/agent-browser/sessions', { method: 'POST', body: { task, enabled_tools: ['browser_drive'], env: 'desktop' } })).json
      .data.id;
  const step = async (id, body) =>
    sam(`/api/agent-browser/sessions/${id}/next-step`, {
      method: 'POST',
      body: { snapshot: { nodes: [] }, last_error: null, extracted: null, steer: null, ...body },
    });

  test('a script answers its steps in turn, fills $ref from the snapshot, sends 500s and keeps every request', async () => {
    await sim.control('POST', '/control/planner', {
      task_contains: 'scripted',
      steps: [
        { http_status: 500, answer: {} },
        {
          expect: { last_error: 'planning request failed' },
          answer: { success: true, action: { tool: 'browserInteract', args: { ref: { $ref: { role: 'button', name: 'Go' } } } } },
        },
      ],
      on_exhausted: 'noop',
    });
    const id = await desktopSession('a scripted task');
    assert.equal((await step(id)).status, 500);
    const snapshot = {
      url: 'http://x.test/',
      nodes: [
        { ref: 'e1', role: 'link', name: 'Go' },
        { ref: 'e2', role: 'button', name: 'Go' },
      ],
    };
    const answer = (await step(id, { snapshot, last_error: 'planning request failed' })).json;
    assert.deepEqual(answer.action.args, { ref: 'e2' });
    assert.deepEqual((await step(id)).json, { success: true, action: { tool: 'noop' } });
    const { runs } = await sim.control('GET', '/control/planner/runs');
    assert.deepEqual(
      runs.map((r) => [r.session, r.pass]),
      [
        [id, 1],
        [id, 2],
        [id, 3],
      ],
    );
    assert.equal(runs[1].body.last_error, 'planning request failed');
  });

  test('a mismatch answers a failure naming the step and marks the plan failed', async () => {
    await sim.control('POST', '/control/planner', {
      task_contains: 'picky',
      steps: [{ expect: { url: 'http://x.test/a' }, answer: { success: true, done: true } }],
    });
    const id = await desktopSession('a picky task');
    const answer = (await step(id, { snapshot: { url: 'http://x.test/b', nodes: [] } })).json;
    assert.equal(answer.success, false);
    assert.match(answer.error, /^sim: step 1 expected url http:\/\/x\.test\/a/);
    const { plans } = await sim.control('GET', '/control/planner/runs');
    assert.match(plans[0].failed, /^step 1/);
  });

  test('with events each pass announces step, address and cost, and done stores and announces the summary', async () => {
    const id = await desktopSession('an eventful task');
    await sim.control('POST', '/control/planner', {
      session_id: id,
      events: true,
      steps: [
        { answer: { success: true, action: { tool: 'browserInteract', args: { action: 'click', ref: 'e1' } } } },
        { answer: { success: true, done: true, summary: 'All done.' } },
      ],
    });
    const live = await listenTenant();
    try {
      await step(id, { snapshot: { url: 'http://x.test/', nodes: [] } });
      const first = [await live.next(), await live.next(), await live.next()];
      assert.deepEqual(
        first.map((e) => e.kind),
        ['step', 'url', 'cost'],
      );
      assert.equal(first[0].data.label, 'browserInteract click');
      assert.deepEqual(first[2].data, { cost_usd_cents: 7 });
      await step(id, { snapshot: { url: 'http://x.test/', nodes: [] } });
      const second = [await live.next(), await live.next(), await live.next()];
      assert.deepEqual(
        second.map((e) => e.kind),
        ['url', 'cost', 'status'],
      );
      assert.deepEqual(second[2].data, { status: 'done', summary: 'All done.' });
      assert.equal((await sam(`/api/agent-browser/sessions/${id}`)).json.data.summary, 'All done.');
    } finally {
      live.close();
    }
  });

  test('a hold step keeps its answer until released, and a reset lets it go too', async () => {
    await sim.control('POST', '/control/planner', {
      task_contains: 'held',
      steps: [
        { hold: true, answer: { success: true, action: { tool: 'noop' } } },
        { hold: true, answer: { success: true, done: true } },
      ],
    });
    const id = await desktopSession('a held task');
    const held = async () => (await sim.control('GET', '/control/planner/runs')).held;
    let answered = false;
    const first = step(id).then((r) => ((answered = true), r));
    await waitFor(async () => (await held()) === 1, { what: 'the first answer held' });
    // Another round trip to the simulator: the held answer still has not come.
    assert.equal((await sim.control('GET', '/control/planner/runs')).runs.length, 1);
    assert.equal(answered, false);
    assert.deepEqual(await sim.control('POST', '/control/planner/release'), { released: 1 });
    assert.deepEqual((await first).json, { success: true, action: { tool: 'noop' } });
    assert.equal(await held(), 0);
    const second = step(id);
    await waitFor(async () => (await held()) === 1, { what: 'the second answer held' });
    await sim.control('POST', '/control/reset');
    assert.equal((await second).json.done, true);
    assert.equal(await held(), 0);
  });

  test('an unknown script or a plan without a match rule is refused', async () => {
    await assert.rejects(sim.control('POST', '/control/planner', { script: 'nope', task_contains: 'x' }), /422/);
    await assert.rejects(sim.control('POST', '/control/planner', { script: 'done-now' }), /422/);
  });
});

describe('fixture shop', () => {
  const shop = (path, init) => fetch(sim.shopOrigin + path, { redirect: 'manual', ...init });

  test('serves its pages with their exact titles on a loopback port of its own', async () => {
    assert.match(sim.shopOrigin, /^http:\/\/127\.0\.0\.1:\d+$/);
    for (const [path, title] of [
      ['/', 'Fixture Shop'],
      ['/search?q=trail', 'Search: trail'],
      ['/product/trail-shoe-x2', 'Trail Shoe X2'],
      ['/basket', 'Basket'],
      ['/p/3', 'Page 3'],
    ]) {
      const html = await (await shop(path)).text();
      assert.ok(html.includes(`<title>${title}</title>`), `${path}: ${title}`);
    }
  });

  test('an order takes the basket, redirects to its confirmation and is logged once; reset clears the log', async () => {
    await shop('/basket/add', { method: 'POST', body: JSON.stringify({ size: 'M' }) });
    assert.ok((await (await shop('/basket')).text()).includes('Trail Shoe X2 — Size M — €129.00'));
    const placed = await shop('/order', {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: 'email=ada%40acme.test',
    });
    assert.equal(placed.status, 303);
    assert.equal(placed.headers.get('location'), '/order/1001');
    assert.ok((await (await shop('/order/1001')).text()).includes('Order number: 1001'));
    await shop('/__fixture/log', { method: 'POST', body: JSON.stringify({ trusted: 'click' }) });
    const log = await (await shop('/__fixture/log')).json();
    assert.deepEqual(log.orders, [{ number: 1001, email: 'ada@acme.test', items: [{ item: 'trail-shoe-x2', size: 'M' }] }]);
    assert.equal(log.trusted.click, 1);
    await sim.control('POST', '/control/reset');
    assert.deepEqual((await (await shop('/__fixture/log')).json()).orders, []);
  });

  test('with a secure port the same shop, log and all, answers over HTTPS as shop.test under the run certificate', async () => {
    const own = await startSimulator({ shopSecurePort: 0 });
    try {
      const { port } = new URL(own.shopSecureOrigin);
      assert.match(own.shopSecureOrigin, /^https:\/\/shop\.test:\d+$/);
      const get = (path) =>
        new Promise((resolve, reject) => {
          const options = {
            host: '127.0.0.1',
            port,
            path,
            servername: 'shop.test',
            headers: { host: 'shop.test' },
            ca: readFileSync(own.caPath),
          };
          httpsRequest(options, (res) => {
            let body = '';
            res.on('data', (chunk) => (body += chunk));
            res.on('end', () => resolve(body));
          })
            .on('error', reject)
            .end();
        });
      assert.ok((await get('/sale')).includes('<title>Sale</title>'));
      await fetch(own.shopOrigin + '/__fixture/log', { method: 'POST', body: JSON.stringify({ trusted: 'click' }) });
      assert.equal(JSON.parse(await get('/__fixture/log')).trusted.click, 1);
    } finally {
      await own.stop();
    }
  });
});
