// The chat panel's own calls: dictation, saving an attachment, the spoken
// name, a guided lot, Slack searches and the fixed mention answer.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const grace = () => user(sim, 'acme', 'grace@acme.test');
const sam = () => user(sim, 'acme', 'sam@acme.test');
const get = (path, who = grace()) => call(sim, path, { token: who.token });

const boundary = 'simboundary';
const part = (head, body) => `--${boundary}\r\n${head}\r\n\r\n${body}\r\n`;
function multipart(path, parts, who = grace()) {
  return call(sim, path, {
    method: 'POST',
    token: who.token,
    headers: { 'Content-Type': `multipart/form-data; boundary=${boundary}` },
    body: parts.join('') + `--${boundary}--\r\n`,
  });
}
const audio = (name, bytes = 'OggS') =>
  part(`Content-Disposition: form-data; name="audio"; filename="${name}"\r\nContent-Type: audio/webm`, bytes);
const seconds = (s) => part('Content-Disposition: form-data; name="duration_seconds"', String(s));

describe('dictation', () => {
  test('a recording is heard as the scripted text, silence as empty text, and bad uploads are refused', async () => {
    const first = await multipart('/api/agents/301/transcribe', [audio('recording.webm'), seconds(1)]);
    assert.deepEqual([first.status, first.json], [200, { text: 'hello world' }]);
    await sim.control('PUT', '/control/agents/transcript', { text: '' });
    assert.deepEqual((await multipart('/api/agents/301/transcribe', [audio('recording.m4a'), seconds(0.5)])).json, { text: '' });
    for (const [parts, field] of [
      [[audio('notes.txt'), seconds(1)], 'audio'],
      [[audio('recording.webm', ''), seconds(1)], 'audio'],
      [[audio('recording.webm')], 'duration_seconds'],
    ]) {
      const refused = await multipart('/api/agents/301/transcribe', parts);
      assert.equal(refused.status, 422);
      assert.ok(refused.json.errors[field], field);
    }
    assert.equal((await multipart('/api/agents/301/transcribe', [audio('recording.webm'), seconds(1)], sam())).status, 404);
  });
});

describe('attachments and settings', () => {
  test('an attachment of the chat is saved to Files for its owner only', async () => {
    const sent = await multipart('/api/agents/307/messages', [
      part('Content-Disposition: form-data; name="content"', 'file'),
      part('Content-Disposition: form-data; name="files[0]"; filename="a.txt"\r\nContent-Type: text/plain', 'alpha'),
    ]);
    assert.equal(sent.status, 200);
    const upload = (await get('/api/agents/307')).json.data.messages.at(-1).attachments[0].id;
    const save = (chat, who = grace()) =>
      call(sim, `/api/agents/${chat}/uploads/${upload}/save-to-files`, { method: 'POST', token: who.token });
    assert.equal((await save(307)).status, 200);
    assert.equal((await save(308)).status, 404);
    assert.equal((await save(307, sam())).status, 404);
  });

  test('the spoken name and the guided lot readiness', async () => {
    const { preferred_name: name, name_pronunciation: pronunciation } = (await get('/api/user/agent-settings')).json;
    assert.deepEqual({ name, pronunciation }, { name: 'Grace', pronunciation: null });
    const lots = (await get('/api/vendrift/lots?status=draft&per_page=1&builder_agent_id=303')).json.data;
    assert.deepEqual(
      lots.map((l) => l.id),
      [501],
    );
    assert.deepEqual((await get('/api/vendrift/lots?status=draft&per_page=1&builder_agent_id=304')).json.data, []);
    assert.equal((await get('/api/vendrift/lots/501')).json.data.readiness.required.photos, false);
    assert.equal((await get('/api/vendrift/lots/501', sam())).status, 404);
  });
});

describe('searches of the mention list', () => {
  test('Slack channels and users match two or more characters, up to the limit', async () => {
    assert.deepEqual(
      (await get('/api/slack/channels/search?q=ad&limit=10')).json.channels.map((c) => c.name),
      ['ad-campaigns', 'admin'],
    );
    assert.deepEqual(
      (await get('/api/slack/users/search?q=ad&limit=10')).json.users.map((u) => u.id),
      ['U200'],
    );
    assert.equal((await get('/api/slack/channels/search?q=ad&limit=1')).json.channels.length, 1);
    assert.equal((await get('/api/slack/users/search?q=a')).status, 422);
  });

  test('a fixed mention answer gives as many results as asked, until it is cleared', async () => {
    await sim.control('PUT', '/control/agents/mention-fixture', { count: 15 });
    const fixed = (await get('/api/init/mention-search?limit=15&q=ad')).json.data.contacts;
    assert.equal(fixed.length, 15);
    assert.equal(fixed[0].display_name, 'ad result 1');
    await sim.control('PUT', '/control/agents/mention-fixture', { count: 1, name: '<b>x</b>' });
    assert.deepEqual(
      (await get('/api/init/mention-search?limit=15&q=zz')).json.data.contacts.map((c) => c.display_name),
      ['<b>x</b>'],
    );
    await sim.control('PUT', '/control/agents/mention-fixture', { count: null });
    assert.ok((await get('/api/init/mention-search?limit=15&q=ad')).json.data.contacts.length < 15);
    await assert.rejects(sim.control('PUT', '/control/agents/mention-fixture', { count: -1 }), /422/);
  });
});
