// Live voice and speech: one-time keys, scripted voice tools, usage with the
// depleted switch, transcripts, speech clips, and the voice service answering
// a real WebRTC offer on loopback with events both ways.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { readFileSync } from 'node:fs';
import { RTCPeerConnection } from 'werift';
import WebSocket from 'ws';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const grace = () => user(sim, 'acme', 'grace@acme.test');
const post = (path, body, who = grace()) => call(sim, path, { method: 'POST', token: who.token, body });
const mint = async () => (await post('/api/agents/301/realtime-session', { voice: 'nova', locale: 'en-GB' })).json.client_secret;
const offerTo = (key, sdp, type = 'application/sdp') =>
  call(sim, '/voice/calls', {
    method: 'POST',
    base: sim.voiceCallUrl,
    headers: { 'Content-Type': type, Authorization: `Bearer ${key}` },
    body: sdp,
  });

async function until(check, ms = 10_000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, 25));
  }
}

describe('the workspace side of voice', () => {
  test('each mint is a fresh random key for the caller own chat only', async () => {
    const [a, b] = [await mint(), await mint()];
    assert.match(a, /^ek_[A-Za-z0-9_-]{32}$/);
    assert.notEqual(a, b);
    assert.equal(
      (await post('/api/agents/301/realtime-session', { voice: 'nova', locale: 'en-GB' }, user(sim, 'acme', 'sam@acme.test'))).status,
      404,
    );
    assert.equal((await post('/api/agents/301/realtime-session', { locale: 'en-GB' })).status, 422);
    assert.equal((await sim.control('GET', '/control/voice')).minted_unused, 2);
  });

  test('voice tools answer as scripted, including a failure', async () => {
    const body = { name: 'lookupContact', call_id: 'c1', arguments: { q: 'Ada' }, context: [], active_entity: null };
    assert.equal((await post('/api/agents/301/voice-tool', body)).json.result.contact.name, 'Ada Lovelace');
    await sim.control('PUT', '/control/voice/tools/lookupContact', { status: 500 });
    assert.equal((await post('/api/agents/301/voice-tool', body)).status, 500);
    const tooLong = { ...body, context: Array.from({ length: 13 }, () => ({ role: 'user', content: 'x' })) };
    assert.equal((await post('/api/agents/301/voice-tool', tooLong)).status, 422);
    assert.equal((await sim.control('GET', '/control/voice')).toolCalls.length, 2);
  });

  test('usage answers the depleted switch; transcripts and speech are recorded in order', async () => {
    const usage = { audio_input_tokens: 1, audio_output_tokens: 2, text_input_tokens: 0, text_output_tokens: 3 };
    assert.deepEqual((await post('/api/agents/301/realtime-usage', usage)).json, { depleted: false });
    await sim.control('PUT', '/control/voice/depleted', { depleted: true });
    assert.deepEqual((await post('/api/agents/301/realtime-usage', usage)).json, { depleted: true });
    assert.equal((await post('/api/agents/301/realtime-usage', { ...usage, text_input_tokens: -1 })).status, 422);
    await post('/api/agents/301/voice-transcript', { turns: [{ role: 'user', content: 'Stop.' }] });
    const clips = [];
    for (const text of ['One.', 'Two.'])
      clips.push(await post('/api/agents/301/speak', { text, voice: 'nova', model: 'gpt-4o-mini-tts', speed: 1.25 }));
    assert.deepEqual(
      clips.map((c) => [c.status, c.headers['content-type'], c.bytes.subarray(0, 4).toString()]),
      [
        [200, 'audio/wav', 'RIFF'],
        [200, 'audio/wav', 'RIFF'],
      ],
    );
    assert.notDeepEqual(clips[0].bytes, clips[1].bytes);
    const seen = await sim.control('GET', '/control/voice');
    assert.deepEqual(
      seen.speeches.map((s) => s.text),
      ['One.', 'Two.'],
    );
    assert.deepEqual(seen.transcripts[0].turns, [{ role: 'user', content: 'Stop.' }]);
  });
});

describe('the voice service', () => {
  test('a call needs the minted key, once, and an SDP offer', async () => {
    const pc = new RTCPeerConnection();
    pc.createDataChannel('oai-events');
    await pc.setLocalDescription(await pc.createOffer());
    const sdp = pc.localDescription.sdp;
    try {
      assert.equal((await offerTo('ek_made_up', sdp)).status, 401);
      const key = await mint();
      assert.equal((await offerTo(key, sdp, 'text/plain')).status, 400);
      // the first attempt used the key up
      assert.equal((await offerTo(key, sdp)).status, 401);
      const log = (await sim.control('GET', '/control/voice')).service.calls;
      assert.deepEqual(
        log.map((c) => c.authorized),
        [false, true, false],
      );
      assert.ok(!JSON.stringify(log).includes(key));
    } finally {
      await pc.close();
    }
  });

  test('it answers with loopback candidates only and events flow both ways', async () => {
    const pc = new RTCPeerConnection({ iceAdditionalHostAddresses: ['127.0.0.1'], iceUseIpv6: false });
    const channel = pc.createDataChannel('oai-events');
    const heard = [];
    channel.onMessage.subscribe((data) => heard.push(JSON.parse(String(data))));
    try {
      await pc.setLocalDescription(await pc.createOffer());
      const answer = await offerTo(await mint(), pc.localDescription.sdp);
      assert.equal(answer.status, 201);
      assert.equal(answer.headers['content-type'], 'application/sdp');
      const candidates = answer.text.split(/\r\n/).filter((l) => l.startsWith('a=candidate:'));
      assert.ok(candidates.length > 0);
      assert.ok(
        candidates.every((l) => / 127\.0\.0\.1 /.test(l)),
        candidates.join('\n'),
      );
      await pc.setRemoteDescription({ type: 'answer', sdp: answer.text });
      await until(() => channel.readyState === 'open');
      channel.send(JSON.stringify({ type: 'response.create' }));
      await until(async () => (await sim.control('GET', '/control/voice')).service.events.length === 1);
      assert.deepEqual((await sim.control('GET', '/control/voice')).service.events[0].event, { type: 'response.create' });
      await until(async () => (await sim.control('GET', '/control/voice')).service.open_channels === 1);
      const [peer] = await until(async () => {
        const { peers } = (await sim.control('GET', '/control/voice')).service;
        return peers[0]?.state === 'connected' && peers;
      });
      assert.deepEqual(peer, { state: 'connected', rtp_packets: 0, channel: 'open' });
      assert.deepEqual(await sim.control('POST', '/control/voice/play', { script: 'toolCall' }), { delivered: 1 });
      await until(() => heard.length === 1);
      assert.equal(heard[0].name, 'lookupContact');
    } finally {
      await pc.close();
    }
  });

  test('in relay mode a checked offer goes to the test, whose answer goes back to the caller', async () => {
    const control = (method, path, body) => sim.control(method, path, body).catch((e) => e.status);
    assert.equal(await control('PUT', '/control/voice', { answerer: 'chromium' }), 422);
    assert.deepEqual(await sim.control('PUT', '/control/voice', { answerer: 'relay' }), { answerer: 'relay' });

    // still checked and logged: a wrong key never reaches the test
    assert.equal((await offerTo('ek_wrong', 'v=0\r\n')).status, 401);
    const offer = 'v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n';
    const calling = offerTo(await mint(), offer);
    const relayed = await sim.control('GET', '/control/voice/offers');
    assert.deepEqual(relayed, { id: relayed.id, sdp: offer });
    assert.equal(await control('POST', `/control/voice/answers/${relayed.id}`, { sdp: 'not sdp' }), 422);
    assert.equal(await control('POST', '/control/voice/answers/999', { sdp: 'v=0\r\n' }), 404);
    assert.deepEqual(await sim.control('POST', `/control/voice/answers/${relayed.id}`, { sdp: 'v=0\r\nanswer\r\n' }), {});
    const answer = await calling;
    assert.equal(answer.status, 201);
    assert.equal(answer.text, 'v=0\r\nanswer\r\n');
    assert.equal(await control('POST', `/control/voice/answers/${relayed.id}`, { sdp: 'v=0\r\n' }), 404, 'answered once');
    assert.deepEqual(
      (await sim.control('GET', '/control/voice')).service.calls.map((c) => c.authorized),
      [false, true],
    );

    // a reset goes back to the simulator's own answerer
    await sim.control('POST', '/control/reset');
    const pc = new RTCPeerConnection({ iceAdditionalHostAddresses: ['127.0.0.1'], iceUseIpv6: false });
    try {
      pc.createDataChannel('oai-events');
      await pc.setLocalDescription(await pc.createOffer());
      assert.equal((await offerTo(await mint(), pc.localDescription.sdp)).status, 201);
    } finally {
      await pc.close();
    }
  });
});

describe("the phone SDK's signalling", () => {
  // One websocket to /signal, as the SDK opens it, and the messages it is sent.
  async function signalling() {
    const ws = new WebSocket(`wss://127.0.0.1:${sim.phoneSignallingPort}/signal`, { ca: readFileSync(sim.caPath) });
    const got = [];
    ws.on('message', (data) => got.push(JSON.parse(String(data))));
    await new Promise((resolve, reject) => {
      ws.once('open', resolve);
      ws.once('error', reject);
    });
    const send = (type, payload) => ws.send(JSON.stringify({ type, version: '1.6', payload }));
    const next = async (type) => until(() => got.find((m) => m.type === type));
    return { ws, got, send, next };
  }
  const voiceToken = async () => (await post('/api/ext_dialer/voice-token')).json.token;

  test('a token it did not mint is refused; a minted one connects, registers and places a call the test answers', async () => {
    const control = (method, path, body) => sim.control(method, path, body).catch((e) => e.status);
    const stranger = await signalling();
    try {
      stranger.send('listen', { token: 'sim-voice-acme-1-0-forged' });
      assert.equal((await stranger.next('error')).payload.error.code, 20101);
      stranger.send('invite', { callsid: 'TJSx', sdp: 'v=0\r\n' });
      await until(() => stranger.got.filter((m) => m.type === 'error').length === 2);
    } finally {
      stranger.ws.close();
    }

    const phone = await signalling();
    try {
      phone.send('listen', { token: await voiceToken() });
      assert.equal((await phone.next('connected')).payload.region, 'gll');
      phone.send('register', { media: { audio: true } });
      await phone.next('ready');

      const offer = 'v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n';
      phone.send('invite', { callsid: 'TJS1', sdp: offer, twilio: { params: 'To=%2B447700900123&call_id=call-1' } });
      const relayed = await sim.control('GET', '/control/phone/offers');
      assert.deepEqual(relayed, { id: relayed.id, sdp: offer, params: { To: '+447700900123', call_id: 'call-1' } });
      assert.equal(await control('POST', `/control/phone/answers/${relayed.id}`, { sdp: 'not sdp' }), 422);
      assert.equal(await control('POST', '/control/phone/answers/999', { sdp: 'v=0\r\n' }), 404);
      assert.deepEqual(await sim.control('POST', `/control/phone/answers/${relayed.id}`, { sdp: 'v=0\r\nanswer\r\n' }), {});
      const answer = await phone.next('answer');
      assert.equal(answer.payload.sdp, 'v=0\r\nanswer\r\n');
      assert.match(answer.payload.callsid, /^CA[0-9a-f]{32}$/);
      assert.equal((await phone.next('ringing')).payload.callsid, answer.payload.callsid);

      phone.send('dtmf', { callsid: answer.payload.callsid, dtmf: '12#' });
      phone.send('hangup', { callsid: answer.payload.callsid });
      const log = await until(async () => {
        const { log } = await sim.control('GET', '/control/phone');
        return log.some((e) => e.type === 'hangup') && log;
      });
      assert.deepEqual(
        log.map(({ at: _at, ...entry }) => entry),
        [
          { type: 'listen', authorized: false },
          { type: 'listen', authorized: true },
          { type: 'register' },
          { type: 'invite', callsid: 'TJS1', params: { To: '+447700900123', call_id: 'call-1' }, sdp_length: offer.length },
          { type: 'dtmf', callsid: answer.payload.callsid, digits: '12#' },
          { type: 'hangup', callsid: answer.payload.callsid },
        ],
      );
    } finally {
      phone.ws.close();
    }
  });
});
