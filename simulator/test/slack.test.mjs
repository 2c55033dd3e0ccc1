// Slack: messages newest first by cursor with proxy addresses on the
// workspace origin, a posted message announced on the plain tenant channel,
// an upload served back through the file proxy, and the member map.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, multipart, user, workspace } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const as = (email) => {
  const { token } = user(sim, 'acme', email);
  return (path, opts = {}) => call(sim, path, { token, ...opts });
};
const messages = '/api/slack/sc-1/channels/C0GENERAL/messages';

describe('slack', () => {
  test('channel messages come newest first, by cursor, with file addresses on the workspace origin', async () => {
    const send = as('ada@acme.test');
    for (let i = 0; i < 40; i += 1)
      await sim.control('POST', '/control/workspaces/acme/slack/messages', {
        channel_id: 'C0GENERAL',
        message: { ts: `${1000 + i}.000001`, text: `old ${i}` },
      });
    const first = (await send(messages)).json;
    assert.equal(first.has_more, true);
    assert.ok(Number.parseFloat(first.messages[0].ts) > Number.parseFloat(first.messages.at(-1).ts));
    const second = (await send(`${messages}?cursor=${first.next_cursor}`)).json;
    assert.deepEqual([second.has_more, second.messages.at(-1).text], [false, 'old 0']);
    const withFiles = [...first.messages, ...second.messages].find((m) => m.files);
    assert.equal(new URL(withFiles.files[0].download_url).origin, workspace(sim, 'acme').origin);
    const bytes = await send(new URL(withFiles.files[0].thumb_url).pathname + '?variant=thumb');
    assert.equal(bytes.status, 200);
    assert.equal((await send(`${messages}?cursor=-4`)).status, 422);
  });

  test('an upload keeps its comment and is served back by the proxy; the recent list leads with it', async () => {
    const send = as('ada@acme.test');
    const body = multipart({
      initial_comment: '<@U0GRACE> see this',
      file: { filename: 'notes.txt', type: 'text/plain', bytes: Buffer.from('hello') },
    });
    assert.equal((await send('/api/slack/sc-1/channels/C0GENERAL/upload', { method: 'POST', ...body })).status, 200);
    const [recent] = (await send('/api/slack/sc-1/recent?limit=25')).json.messages;
    assert.equal(recent.text, '<@U0GRACE> see this');
    const newest = (await send(messages)).json.messages[0];
    assert.equal(newest.user_name, 'Ada', 'the linked member speaks for the user');
    const file = await send(new URL(newest.files[0].download_url).pathname);
    assert.equal(file.text, 'hello');
    assert.equal((await send('/api/slack/sc-1/channels/C0GENERAL/messages', { method: 'POST', body: { text: '  ' } })).status, 422);
  });

  test('the stand-in sign-in connects a workspace and hands the desktop its return link', async () => {
    const send = as('ada@acme.test');
    for (const [desktop, status] of [
      [{ desktop: 'osx' }, 302],
      [{}, 200],
    ]) {
      const { url } = (await send('/api/slack/oauth/initiate', { method: 'POST', body: desktop })).json;
      const state = new URL(url).searchParams.get('state');
      const allowed = await call(sim, new URL(url).pathname, {
        method: 'POST',
        body: `state=${state}`,
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      });
      assert.equal(allowed.status, status);
      if (status === 302) assert.equal(allowed.headers.location, 'vask://oauth-complete?context=slack');
    }
    assert.deepEqual(
      (await send('/api/slack/connections')).json.connections.map((c) => c.team_name),
      ['Acme HQ', 'Acme Design', 'Acme Design'],
    );
    const again = await call(sim, '/__provider/slack', {
      method: 'POST',
      body: 'state=slack-1',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    });
    assert.equal(again.status, 400);
  });

  test('the member map links, auto-matches by address and unlinks', async () => {
    const send = as('ada@acme.test');
    const auto = (await send('/api/slack/sc-1/user-map/auto-match', { method: 'POST', body: {} })).json;
    assert.equal(auto.linked + auto.unmatched, 2);
    await send('/api/slack/sc-1/user-map/U0ADA', { method: 'DELETE' });
    const links = (await send('/api/slack/sc-1/user-map')).json.links;
    assert.ok(!links.some((l) => l.slack_user_id === 'U0ADA'));
  });
});
