// Live voice and spoken replies in Chromium against the simulator's voice
// service. WebRTC must stay on loopback, so the file runs itself again in a
// network of its own with `lo` and a link that leads nowhere (without one the
// page believes it is offline), and a browser of its own that may use
// loopback for peer connections, with its fake microphone.
import { spawnSync } from 'node:child_process';
import { request } from 'node:https';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

const INSIDE = process.env.VASK_VOICE_LOOPBACK === '1';
const NETWORK = [
  'ip link set lo up',
  'ip link add vv0 type veth peer name vv1',
  'ip link set vv1 up',
  'ip link set vv0 up',
  'ip addr add 198.51.100.1/24 dev vv0',
  'ip route add default dev vv0',
  'exec "$@"',
].join(' && ');

if (!INSIDE) {
  test('live voice in a loopback-only network', () => {
    const env = { ...process.env, VASK_VOICE_LOOPBACK: '1' };
    // the runner's shared browser is outside this network
    delete env.VASK_E2E_BROWSER;
    delete env.VASK_E2E_SERVER_TLS;
    // a test run inside a test run would otherwise skip its files
    delete env.NODE_TEST_CONTEXT;
    const run = spawnSync(
      'unshare',
      ['-rn', 'sh', '-c', NETWORK, 'sh', process.execPath, '--test', '--test-reporter=spec', fileURLToPath(import.meta.url)],
      { env, encoding: 'utf8', timeout: 540_000 },
    );
    process.stdout.write(run.stdout ?? '');
    process.stderr.write(run.stderr ?? '');
    assert.equal(run.status, 0, `the loopback run failed (${run.error?.message ?? `status ${run.status}`})`);
    // an inner run that ran nothing is no pass
    assert.match(run.stdout ?? '', /ℹ pass [1-9]/);
    assert.match(run.stdout ?? '', /ℹ fail 0/);
  });
} else {
  await loopbackTests();
}

async function loopbackTests() {
  const { chatSuite, input, settled, steps, typeAndSend } = await import('./chatSuite.mjs');
  const { waitFor } = await import('../../lib/wait.mjs');
  const { inStore } = await import('./signedIn.mjs');
  const { env, requests, openPanels, nextReply } = await chatSuite({
    browserArgs: [
      '--allow-loopback-in-peer-connection',
      '--use-fake-ui-for-media-stream',
      '--use-fake-device-for-media-stream',
      '--autoplay-policy=no-user-gesture-required',
    ],
    context: routeVoiceCalls,
    keepSignedIn: true,
  });
  const sim = env.sim;
  const voiceLog = () => sim.control('GET', '/control/voice');
  const play = (script) => sim.control('POST', '/control/voice/play', { script });
  const events = async (type) => (await voiceLog()).service.events.map((e) => e.event).filter((e) => !type || e.type === type);
  const calls = [];

  // The page calls the product's voice service; here it reaches the simulator's.
  async function routeVoiceCalls(context) {
    await context.route(/^https:\/\/api\.openai\.com\/v1\/realtime\/calls/, async (route) => {
      const req = route.request();
      const cors = { 'access-control-allow-origin': req.headers().origin ?? '*', 'access-control-allow-headers': 'authorization, content-type' };
      if (req.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: cors });
      calls.push({ authorization: req.headers().authorization, contentType: req.headers()['content-type'] });
      const answer = await forward(req);
      await route.fulfill({ status: answer.status, headers: { ...cors, 'content-type': answer.type ?? 'text/plain' }, body: answer.body });
    });
  }
  function forward(req) {
    return new Promise((resolve, reject) => {
      const out = request(
        sim.voiceCallUrl,
        { method: 'POST', ca: readFileSync(sim.caPath), headers: { authorization: req.headers().authorization ?? '', 'content-type': req.headers()['content-type'] ?? '' } },
        (res) => {
          const chunks = [];
          res.on('data', (c) => chunks.push(c));
          res.on('end', () => resolve({ status: res.statusCode, type: res.headers['content-type'], body: Buffer.concat(chunks).toString() }));
        },
      );
      out.on('error', reject);
      out.end(req.postData() ?? '');
    });
  }

  const status = (page) => page.getByTestId('voice-status');
  async function startVoice(page) {
    await page.getByTestId('voice-start').click();
    await waitFor(async () => (await status(page).textContent().catch(() => '')) === 'Listening…', 'the call listening');
  }

  describe('starting a call', () => {
    test('a mint answered 402 opens nothing and says the balance is depleted', async () => {
      const page = await openPanels();
      await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/agents/301/realtime-session', status: 402, body: {}, count: 1 });
      calls.length = 0;
      await page.getByTestId('voice-start').click();
      await waitFor(async () => (await page.getByTestId('voice-notice').textContent().catch(() => '')) === 'Voice paused, your AI balance is depleted.', 'the depleted notice');
      await new Promise((r) => setTimeout(r, 1000));
      assert.deepEqual(calls, []);
      assert.deepEqual((await voiceLog()).service.calls, []);
    });

    test('the call opens with the minted key as bearer and exactly the last 12 turns of the chat, each cut to 2,000 characters', async () => {
      const page = await openPanels();
      const long = `The whole brief: ${'x'.repeat(2500)}`;
      await nextReply(301, { steps: steps([{ type: 'content', content: 'Noted.' }, { type: 'finish', iterations: 1, tools_executed: 0, full_content: 'Noted.' }]) });
      await input(page).click();
      await input(page).fill(long);
      await input(page).press('Enter');
      await page.getByTestId('assistant-message').filter({ hasText: 'Noted.' }).waitFor();
      await settled(page);
      calls.length = 0;
      await page.getByTestId('voice-start').click();
      await waitFor(async () => (await status(page).textContent().catch(() => '')) === 'Connecting…', 'connecting');
      await waitFor(async () => (await status(page).textContent()) === 'Listening…', 'listening');
      assert.equal(calls.length, 1);
      assert.match(calls[0].authorization, /^Bearer ek_/);
      assert.equal(calls[0].contentType, 'application/sdp');
      const log = await voiceLog();
      assert.deepEqual(log.service.calls.map((c) => [c.authorized, c.content_type]), [[true, 'application/sdp']]);
      assert.equal(log.minted_unused, 0);
      const items = await waitFor(async () => ((await events('conversation.item.create')).length >= 12 ? events('conversation.item.create') : null), '12 turns');
      assert.equal(items.length, 12);
      for (const { item } of items) {
        assert.equal(item.type, 'message');
        assert.equal(item.content[0].type, item.role === 'user' ? 'input_text' : 'output_text');
        assert.ok(item.content[0].text.length <= 2000);
      }
      assert.deepEqual(items.slice(-2).map(({ item }) => [item.role, item.content[0].text.length]), [['user', 2000], ['assistant', 6]]);
      assert.ok(items.at(-2).item.content[0].text.startsWith('The whole brief: x'));
      await page.getByTestId('voice-end').click();
      await page.getByTestId('voice-overlay').waitFor({ state: 'detached' });
    });

    test("the personal assistant's microphone with the chat closed opens the chat and calls with its prompt last", async () => {
      const page = await openPanels();
      await inStore(page, 'frameLayout', (store) => store.setToggle('chat', false));
      await page.getByTestId('chat-panel').waitFor({ state: 'detached' });
      await inStore(page, 'tabs', (store) => store.openTab('native_personal_assistant', 'personal_assistant', { goalId: 1 }));
      await page.getByTestId('pa-goal-title').filter({ hasText: 'Weekly sales digest' }).waitFor();
      await page.getByTestId('pa-voice').click();
      await page.getByTestId('chat-panel').waitFor();
      await waitFor(async () => (await status(page).textContent().catch(() => '')) === 'Listening…', 'the call listening');
      const items = await waitFor(async () => ((await events('conversation.item.create')).length >= 13 ? events('conversation.item.create') : null), '13 turns');
      assert.equal(items.length, 13);
      assert.deepEqual(items.at(-1).item, {
        type: 'message',
        role: 'user',
        content: [{ type: 'input_text', text: 'I would like to brief a new Personal Assistant goal.' }],
      });
      await page.getByTestId('voice-end').click();
      await page.getByTestId('voice-overlay').waitFor({ state: 'detached' });
    });

    test('a call ended while it connects is closed once it has connected, and a new one can start', async () => {
      const page = await openPanels();
      await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/agents/301/realtime-session', delayMs: 1500, count: 1 });
      await page.getByTestId('voice-start').click();
      await waitFor(async () => (await status(page).textContent().catch(() => '')) === 'Connecting…', 'connecting');
      await page.getByTestId('voice-end').click();
      await page.getByTestId('voice-overlay').waitFor({ state: 'detached' });
      // the late key still sets the call up; its remote audio goes as the session is stopped
      await waitFor(async () => (await voiceLog()).service.calls.length === 1, 'the late call set up');
      await page.locator('audio[data-voice="remote"]').waitFor({ state: 'detached' });
      assert.equal(await page.getByTestId('voice-overlay').count(), 0);
      await startVoice(page);
      assert.equal(await page.locator('audio[data-voice="remote"]').count(), 1);
      await page.getByTestId('voice-end').click();
      await page.getByTestId('voice-overlay').waitFor({ state: 'detached' });
    });

    test('a service that answers but never connects gives up after 15 s', async () => {
      const page = await openPanels();
      await sim.control('PUT', '/control/voice/mode', { mode: 'silent' });
      await page.getByTestId('voice-start').click();
      await page.getByTestId('voice-notice').filter({ hasText: "Couldn't connect voice (timeout)." }).waitFor({ timeout: 25_000 });
    });
  });

  describe('during a call', () => {
    test('a tool call while the agent speaks is answered, and the next response is asked for only after this one is done', async () => {
      const page = await openPanels();
      await startVoice(page);
      await play('speaking');
      await waitFor(async () => (await status(page).textContent()) === 'Speaking…', 'speaking');
      await play('toolCall');
      const output = await waitFor(async () => (await events('conversation.item.create')).find((e) => e.item.type === 'function_call_output'), 'the tool output');
      assert.equal(output.item.call_id, 'c1');
      assert.equal(JSON.parse(output.item.output).contact.name, 'Ada Lovelace');
      const [tool] = await requests('/api/agents/301/voice-tool', 'POST');
      assert.deepEqual([tool.body.name, tool.body.call_id, tool.body.arguments], ['lookupContact', 'c1', { q: 'Ada' }]);
      assert.ok(tool.body.context.length <= 12);
      assert.ok('active_entity' in tool.body);
      await new Promise((r) => setTimeout(r, 500));
      assert.deepEqual(await events('response.create'), [], 'no response asked for while one is in flight');
      await play('done');
      await waitFor(async () => (await events('response.create')).length === 1, 'the held response request');

      await sim.control('PUT', '/control/voice/tools/lookupContact', { status: 500 });
      await play('toolCall');
      await waitFor(
        async () => (await events('conversation.item.create')).filter((e) => e.item.type === 'function_call_output').at(1)?.item.output === '{"error":"tool_failed"}',
        'tool_failed',
      );
      await page.getByTestId('voice-end').click();
    });

    test('a tool result that opens a record opens its tab; one naming an unsafe id opens nothing', async () => {
      const page = await openPanels();
      await startVoice(page);
      const opening = (id) => ({ success: true, action: 'open_entity', entity_type: 'contact', entity_id: id, entity_data: { name: 'Ada Lovelace' } });
      await sim.control('PUT', '/control/voice/tools/openUnsafe', { result: opening('../../admin') });
      await sim.control('PUT', '/control/voice/tools/openContact', { result: opening(7) });
      const call = (name, callId) => sim.control('POST', '/control/voice/play', { steps: [{ event: { type: 'response.function_call_arguments.done', name, call_id: callId, arguments: '{}' } }] });
      const answered = (callId) =>
        waitFor(async () => (await events('conversation.item.create')).some((e) => e.item.type === 'function_call_output' && e.item.call_id === callId), `the answer to ${callId}`);
      const contactTabs = () => inStore(page, 'tabs', (store) => store.tabs.filter((t) => t.type === 'contact').map((t) => t.resource_id));
      // the page answers a tool only after it has acted on its result
      await call('openUnsafe', 'c8');
      await answered('c8');
      assert.deepEqual(await contactTabs(), []);
      await call('openContact', 'c9');
      await answered('c9');
      await waitFor(async () => (await contactTabs()).length > 0, 'the contact tab');
      assert.deepEqual(await contactTabs(), ['7']);
      await page.getByTestId('voice-end').click();
    });

    test('"um" while the agent speaks is dropped, "stop" is kept, and the end posts the transcript', async () => {
      const page = await openPanels();
      await startVoice(page);
      await play('speaking');
      await page.getByTestId('voice-line').filter({ hasText: 'Let me look that up' }).waitFor();
      await play('userUm');
      await play('userStop');
      await page.getByTestId('voice-line').filter({ hasText: 'Stop.' }).waitFor();
      assert.equal(await page.getByTestId('voice-line').filter({ hasText: /^\s*um\s*$/ }).count(), 0);
      await page.getByTestId('voice-end').click();
      const posted = await waitFor(async () => (await voiceLog()).transcripts[0], 'the transcript');
      assert.deepEqual(posted.turns, [{ role: 'user', content: 'Stop.' }]);
    });
  });

  describe('spoken replies', () => {
    const played = () => window.__played ?? [];
    // Wraps the page's play() in place; `stopRecordingPlays` puts it back for the next test on the page.
    const recordPlays = () => {
      window.__played = [];
      const play = HTMLMediaElement.prototype.play;
      window.__unrecordPlays = () => (HTMLMediaElement.prototype.play = play);
      HTMLMediaElement.prototype.play = function () {
        if (this.dataset.speech) window.__played.push(Number(this.dataset.speech));
        return play.call(this);
      };
    };
    const stopRecordingPlays = (page) => page.evaluate(() => window.__unrecordPlays?.());

    test('sentences are asked for as they stream and played in order though the first comes late; six keys are stored', async () => {
      const page = await openPanels();
      await page.evaluate(recordPlays);
      try {
        await countToThree(page);
      } finally {
        await stopRecordingPlays(page);
        // Spoken replies are this device's setting, which the test turned on.
        await inStore(page, 'voice', (voice) => voice.setEnabled(false));
      }
    });

    async function countToThree(page) {
      await page.getByTestId('narration-toggle').click();
      await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/agents/301/speak', delayMs: 1000, count: 1 });
      await sim.control('POST', '/control/agents/301/next-reply', {
        steps: [
          ...steps([{ type: 'content', content: 'One. Two. Thr' }, { type: 'content', content: 'ee.' }]),
          { after_ms: 1500, event: { type: 'finish', iterations: 1, tools_executed: 0, full_content: 'One. Two. Three.' } },
        ],
      });
      await typeAndSend(page, 'Count to three');
      await waitFor(async () => (await voiceLog()).speeches.length === 2, 'two sentences before the end');
      // the first is held back by a second, so the server hears the second first
      assert.deepEqual((await voiceLog()).speeches.map((s) => s.text).sort(), ['One.', 'Two.']);
      await settled(page);
      await waitFor(async () => (await voiceLog()).speeches.length === 3, 'the last sentence after the end');
      assert.equal((await voiceLog()).speeches[2].text, 'Three.');
      await waitFor(async () => (await page.evaluate(played)).length === 3, 'three clips played', 10_000);
      assert.deepEqual(await page.evaluate(played), [1, 2, 3]);
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('vask.voice')));
      assert.deepEqual(Object.keys(stored).sort(), ['autoLocale', 'enabled', 'model', 'speed', 'tone', 'voice']);
    }

    test('no credits for speech switches spoken replies off with its text', async () => {
      const page = await openPanels();
      await page.getByTestId('narration-toggle').click();
      await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/agents/301/speak', status: 402, body: {} });
      await sim.control('POST', '/control/agents/301/next-reply', {
        steps: steps([{ type: 'content', content: 'Hello there. ' }, { type: 'finish', iterations: 1, tools_executed: 0, full_content: 'Hello there.' }]),
      });
      await typeAndSend(page, 'Hi');
      await page.getByTestId('chat-error').filter({ hasText: 'Voice narration paused, not enough AI credits.' }).waitFor();
      assert.equal(await page.getByTestId('narration-toggle').getAttribute('data-on'), 'false');
      assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('vask.voice')).enabled), false);
    });
  });
}
