// Mail: cursor and number paging, provider ids with "/", "+" and "=", the
// expired sign-in, drafts with the attachment cap, direct sending, the owner
// rule of access lists, and the counting image and logo hosts.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, multipart, user } from '../test-support/helpers.mjs';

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
const seg = encodeURIComponent;

const file = (size) => ({ filename: 'a.bin', type: 'application/pdf', bytes: Buffer.alloc(size) });

describe('mail', () => {
  test('a provider inbox pages by cursor and a page without one starts over', async () => {
    const send = as('ada@acme.test');
    const folders = (await send('/api/inbox/inboxes/1/folders')).json;
    const inbox = folders.find((f) => f.type === 'inbox');
    assert.match(inbox.id, /[/+=]/);
    const path = `/api/inbox/inboxes/1/folders/${seg(inbox.id)}/messages`;
    const first = (await send(`${path}?page=1&per_page=50`)).json;
    assert.equal(first.messages.length, 50);
    assert.equal(first.pagination.total, undefined);
    const token = first.pagination.nextPageToken;
    assert.match(token, /=$/);
    const second = (await send(`${path}?page=2&per_page=50&pageToken=${seg(token)}`)).json;
    assert.equal(second.messages[0].id, 'msg/051+g=');
    const third = (await send(`${path}?page=3&per_page=50&pageToken=${seg(second.pagination.nextPageToken)}`)).json;
    assert.deepEqual([third.messages.length, third.pagination.nextPageToken], [20, null]);
    assert.equal((await send(`${path}?page=3&per_page=50`)).json.messages[0].id, 'msg/001+g=');
    assert.equal((await send(`${path}?pageToken=bogus`)).status, 422);
    assert.equal((await send(`${path}?search=fwd`)).json.messages.length, 1);

    const message = (await send(`/api/inbox/inboxes/1/messages/${seg('msg/001+g=')}`)).json.data;
    assert.equal(message.attachments[0].id, 'att/1+a=');
    const bytes = await send(`/api/inbox/inboxes/1/messages/${seg(message.id)}/attachments/${seg('att/1+a=')}/download`);
    assert.deepEqual([bytes.status, bytes.headers['content-type']], [200, 'application/pdf']);
    await send(`/api/inbox/inboxes/1/messages/${seg(message.id)}/mark-read`, { method: 'POST' });
  });

  test('the platform inbox pages by number with a total, and its hostile message points at the image host', async () => {
    const send = as('grace@acme.test');
    const page = (await send('/api/inbox/inboxes/platform/folders/p-inbox/messages?page=1&per_page=2')).json;
    assert.deepEqual([page.messages.length, page.pagination.total], [2, 3]);
    const hostile = (await send('/api/inbox/inboxes/platform/messages/hostile-1')).json.data;
    assert.ok(hostile.body.includes(`${sim.workspaces[0].origin}/__mail-images/pixel.gif`));
    assert.ok(!hostile.body.includes('{{'));
    const big = (await send('/api/inbox/inboxes/platform/messages/big-1')).json.data;
    assert.ok(big.body.length > 5_000_000, `${big.body.length}`);

    const pixel = await call(sim, '/__mail-images/pixel.gif?x');
    assert.equal(pixel.status, 200);
    assert.equal((await sim.control('GET', '/control/workspaces/acme/mail')).imageRequests, 1);
    const csv = await send('/api/inbox/platform/bounce-report/export');
    assert.match(csv.text, /^address,type,count,last_seen\n"gone@nowhere.example"/);
  });

  test('the logo host answers known domains with a PNG, others with 404, and counts each by domain', async () => {
    const logos = await Promise.all(['globex.test', 'Nowhere.example'].map((d) => call(sim, `/__logos/${d}?size=128`)));
    assert.deepEqual(
      logos.map((r) => [r.status, r.headers['content-type']]),
      [
        [200, 'image/png'],
        [404, 'text/plain'],
      ],
    );
    assert.deepEqual((await sim.control('GET', '/control/workspaces/acme/mail')).logoRequests.sort(), ['globex.test', 'nowhere.example']);
  });

  test('an expired sign-in is refused with token_expired until cleared', async () => {
    const send = as('ada@acme.test');
    await sim.control('POST', '/control/workspaces/acme/mail/inboxes/1/expire');
    for (const [path, method, body] of [
      ['/api/inbox/inboxes/1/folders', 'GET'],
      ['/api/inbox/compose/drafts', 'POST', { integration_id: 1, to: [] }],
      ['/api/inbox/compose/drafts/dr-1/send', 'POST'],
    ]) {
      const answer = await send(path, { method, body });
      assert.deepEqual([answer.status, answer.json.error], [401, 'token_expired'], path);
    }
    await sim.control('POST', '/control/workspaces/acme/mail/inboxes/1/expire', { expired: false });
    assert.equal((await send('/api/inbox/inboxes/1/folders')).status, 200);
  });

  test('drafts take attachments up to 10 MB, send from their inbox and leave the list', async () => {
    const send = as('ada@acme.test');
    const draft = (
      await send('/api/inbox/compose/drafts', {
        method: 'POST',
        body: { integration_id: 1, subject: 'Hi', body: '<p>x</p>', to: ['lin@globex.test'] },
      })
    ).json.data;
    assert.deepEqual(draft.to, [{ address: 'lin@globex.test', name: '' }]);
    const upload = (size) =>
      send(`/api/inbox/compose/drafts/${draft.id}/attachments`, { method: 'POST', ...multipart({ file: file(size) }) });
    assert.equal((await upload(11 * 1024 * 1024)).status, 422);
    const stored = (await upload(1024)).json.attachments;
    assert.deepEqual([stored.length, stored[0].name, typeof stored[0].s3_path], [1, 'a.bin', 'string']);
    assert.equal((await send(`/api/inbox/compose/drafts/${draft.id}`, { method: 'PUT', body: { to: ['not an address'] } })).status, 422);
    assert.equal((await send(`/api/inbox/compose/drafts/${draft.id}/send`, { method: 'POST' })).status, 200);
    const state = await sim.control('GET', '/control/workspaces/acme/mail');
    assert.equal(state.sent.at(-1).subject, 'Hi');
    assert.ok(!state.drafts.some((d) => d.id === draft.id));
  });

  test('direct sending needs stored attachments and a recipient', async () => {
    const send = as('grace@acme.test');
    const fields = {
      integration_id: 'platform',
      subject: 'Hello',
      body: '<p>b</p>',
      to: JSON.stringify([{ address: 'lin@globex.test', name: 'Lin' }]),
    };
    const direct = (extra) => send('/api/inbox/compose/send', { method: 'POST', ...multipart({ ...fields, ...extra }) });
    assert.equal((await direct({ attachments: JSON.stringify([{ name: 'x.pdf' }]) })).status, 422);
    assert.equal((await direct({ to: '[]' })).status, 422);
    assert.equal(
      (await direct({ attachments: JSON.stringify([{ s3_path: 'mail/1/x.pdf', name: 'x.pdf', mime_type: 'application/pdf' }]) })).status,
      200,
    );
    assert.equal(
      (await as('ada@acme.test')('/api/inbox/compose/send', { method: 'POST', ...multipart({ ...fields, integration_id: '1' }) })).status,
      422,
    );
  });

  test('only the owner switches the lock, and a locked list is theirs alone to change', async () => {
    const ada = as('ada@acme.test');
    const carl = as('carl@acme.test');
    assert.equal((await carl('/api/inbox/inboxes/1/permissions/toggle-lock', { method: 'POST' })).status, 403);
    assert.equal((await ada('/api/inbox/inboxes/1/permissions/toggle-lock', { method: 'POST' })).json.permissions_locked, true);
    assert.equal((await carl('/api/inbox/inboxes/1/permissions', { method: 'PUT', body: { denied_user_ids: [12] } })).status, 403);
    assert.deepEqual(
      (await ada('/api/inbox/inboxes/1/permissions', { method: 'PUT', body: { denied_user_ids: [12, 7] } })).json.permissions,
      [12],
    );
    assert.equal((await as('grace@acme.test')('/api/inbox/inboxes/1/folders')).status, 403);
  });
});

describe('inbox settings', () => {
  test('own-app keys are written once and never read back, and Microsoft needs its directory id', async () => {
    const send = as('grace@acme.test');
    const post = (provider, body) => send(`/api/inbox/byok/${provider}`, { method: 'POST', body });
    assert.equal((await post('microsoft', { client_id: 'm-id', client_secret: 's3cret-value' })).status, 422);
    const saved = await post('microsoft', { client_id: 'm-id', client_secret: 's3cret-value', directory_id: 'dir-1' });
    assert.deepEqual([saved.status, saved.json.configured, saved.json.directory_id], [200, true, 'dir-1']);
    assert.equal((await post('google', { client_id: 'g-id', client_secret: 'other-secret' })).status, 200);
    const status = await send('/api/inbox/byok/microsoft');
    assert.ok(!status.text.includes('s3cret-value'));
    const { requests } = await sim.control('GET', '/control/requests');
    assert.ok(!JSON.stringify(requests).includes('s3cret-value'));

    const install = (
      await send('/api/inbox/inboxes/install', { method: 'POST', body: { provider: 'google', byok: true, return_url: '/' } })
    ).json;
    const signIn = new URL(install.redirect);
    assert.equal((await call(sim, signIn.pathname + signIn.search)).status, 200);
    const allow = () =>
      call(sim, signIn.pathname, {
        method: 'POST',
        body: `state=${signIn.searchParams.get('state')}`,
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      });
    const allowed = await allow();
    assert.deepEqual([allowed.status, allowed.headers.location], [302, 'vask://oauth-complete?context=inbox']);
    assert.ok((await send('/api/inbox/inboxes')).json.some((i) => i.provider === 'google' && i.user_id === 12));
    assert.equal((await allow()).status, 400);
  });

  test('routing keeps known types, sending identities list only with scope all, and a new domain verifies on its second check', async () => {
    const send = as('grace@acme.test');
    assert.ok(!(await send('/api/inbox/inboxes')).json.some((i) => i.send_only));
    assert.ok((await send('/api/inbox/inboxes?scope=all')).json.some((i) => i.id === 'domain:acme.test'));
    const routing = { invoice: { integration_id: 'platform', cc: ['a@acme.test'], bcc: [] } };
    assert.equal(
      (await send('/api/accounting/email-routing', { method: 'PUT', body: { routing } })).json.data.routing.invoice.integration_id,
      'platform',
    );
    assert.equal((await send('/api/accounting/email-routing', { method: 'PUT', body: { routing: { unknown: {} } } })).status, 422);

    const made = (
      await send('/api/inbox/sending-domains', {
        method: 'POST',
        body: { domain: 'mail.acme.test', from_email: 'hi@mail.acme.test', from_name: 'Hi' },
      })
    ).json.domain;
    assert.equal(made.verified, false);
    const check = () => send(`/api/inbox/sending-domains/${made.id}/refresh`, { method: 'POST' });
    assert.equal((await check()).json.domain.verified, false);
    assert.equal((await check()).json.domain.verified, true);
    assert.equal(
      (await send('/api/inbox/sending-domains', { method: 'POST', body: { domain: 'x.test', from_email: 'a@y.test' } })).status,
      422,
    );
  });

  test('signatures save their switches and HTML, and generating needs the company template', async () => {
    const send = as('ada@acme.test');
    assert.equal((await send('/api/inbox/1/signature')).json.data.include_in_new, true);
    await send('/api/inbox/1/signature', { method: 'PUT', body: { include_in_new: false } });
    assert.equal((await send('/api/inbox/1/signature')).json.data.include_in_new, false);
    const made = (
      await send('/api/inbox/1/signature/generate', {
        method: 'POST',
        body: { name: '<Ada>', email: 'ada@acme.test', role: 'Staff', phone: '' },
      })
    ).json.data;
    assert.match(made.signature_html, /&lt;Ada&gt;/);
  });
});
