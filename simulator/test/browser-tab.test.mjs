// Server browser sessions behind the live view: their answers' shapes, the
// receive-only screencast, and input by REST changing its picture.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, afterEach, before, describe, test } from 'node:test';
import jpeg from 'jpeg-js';
import WebSocket from 'ws';
import { startSimulator } from '../src/index.mjs';
import { call, user, waitFor } from '../test-support/helpers.mjs';

const APP = 'vask-app://app';
let sim;
let grace;
before(async () => {
  sim = await startSimulator();
  grace = user(sim, 'acme', 'grace@acme.test');
});
afterEach(() => sim.control('POST', '/control/reset'));
after(() => sim?.stop());

const api = (path, opts = {}) => call(sim, path, { token: grace.token, ...opts });
const pixel = (bytes, x, y) => {
  const { data, width } = jpeg.decode(bytes);
  const i = (y * width + x) * 4;
  return [data[i], data[i + 1], data[i + 2]];
};
const near = (a, b) => a.every((c, i) => Math.abs(c - b[i]) < 24);
const screenshot = async () => Buffer.from((await api('/api/browser-tab/sessions/bt-1/screenshot')).json.data.base64, 'base64');

describe('server browser sessions', () => {
  test('the session and its screenshot have the shapes the live view reads', async () => {
    const session = await api('/api/browser-tab/sessions/bt-1');
    assert.equal(session.json.success, true);
    assert.equal(session.json.data.data.current_url, 'https://shop.test/');
    const shot = await api('/api/browser-tab/sessions/bt-1/screenshot');
    assert.equal(shot.json.data.format, 'jpeg');
    const bytes = Buffer.from(shot.json.data.base64, 'base64');
    assert.deepEqual([bytes[0], bytes[1]], [0xff, 0xd8]);
    assert.equal(jpeg.decode(bytes).width, 1280);
    assert.equal((await api('/api/browser-tab/sessions/nope')).status, 404);
  });

  test('REST input changes the picture: the address strip, the click crosshair and the typed-text bar', async () => {
    const before = await screenshot();
    assert.equal(
      (await api('/api/browser-tab/sessions/bt-1/navigate', { method: 'POST', body: { url: 'https://shop.test/basket' } })).json.success,
      true,
    );
    const navigated = await screenshot();
    assert.equal(near(pixel(before, 5, 710), pixel(navigated, 5, 710)), false, 'the address strip changed colour');
    assert.deepEqual(
      (await api('/api/browser-tab/sessions/bt-1/navigate', { method: 'POST', body: { url: 'javascript:alert(1)' } })).json,
      {
        success: false,
        error: 'This address cannot be opened.',
      },
    );
    await api('/api/browser-tab/sessions/bt-1/click-at', { method: 'POST', body: { x: 400, y: 300 } });
    // A 1 px line comes back blurred by the JPEG coding: reddish, not pure red.
    const [r, g, b] = pixel(await screenshot(), 400, 300);
    assert.ok(r > g + 40 && r > b + 40, `a red crosshair at the click: ${[r, g, b]}`);
    await api('/api/browser-tab/sessions/bt-1/keyboard', { method: 'POST', body: { text: 'hello' } });
    assert.ok(near(pixel(await screenshot(), 20, 85), [0, 200, 0]), 'a green bar for the typed text');
    assert.equal((await api('/api/browser-tab/sessions/bt-1', { method: 'DELETE' })).json.success, true);
    assert.equal((await api('/api/browser-tab/sessions/bt-1/screenshot')).status, 404);
  });

  test('the screencast address is nested, wss, one-time and streams frames; nothing is expected back', async () => {
    const answer = await api('/api/browser-tab/sessions/bt-1/screencast-url?quality=80&maxWidth=1280&fps=15');
    assert.equal(answer.json.success, true);
    const url = new URL(answer.json.data.url);
    assert.equal(url.protocol, 'wss:');
    assert.equal(url.pathname, '/cast/bt/bt-1');
    const ws = new WebSocket(url.href, { ca: readFileSync(sim.caPath), origin: APP });
    const frames = [];
    ws.on('message', (data, binary) => binary && frames.push(Buffer.from(data)));
    await waitFor(() => frames.length >= 3, { what: 'three frames' });
    assert.equal(jpeg.decode(frames[0]).height, 720);
    ws.close();
    const again = new WebSocket(url.href, { ca: readFileSync(sim.caPath), origin: APP });
    const status = await new Promise((resolve) => again.once('unexpected-response', (_req, res) => resolve(res.statusCode)));
    assert.equal(status, 401, 'the token is single use');
    const { inputs } = await sim.control('GET', '/control/screencast/inputs');
    assert.deepEqual(inputs, []);

    await sim.control('PUT', '/control/screencast/refuse', { on: true });
    assert.deepEqual((await api('/api/browser-tab/sessions/bt-1/screencast-url')).json, { success: false });
  });
});
