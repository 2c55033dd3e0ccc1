// The Slack module in Chromium against the simulator: message markup that
// never runs the message's own elements, grouping by the five-minute rule,
// files fetched only from the workspace's own proxy, live messages for the
// overview after a channel tab has closed, the composer's Enter, files dropped
// on the channel or the composer, the return from the sign-in in a plain
// browser, and the share dialog sending a file with its mentions.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asUser, browserSuite, requestsTo } from './harness.mjs';
import { channelsOf, inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = () => user('grace@acme.test');
const PLAIN_CHANNEL = 'private-tenant.acme--test';

const openTab = (page, type, id, data, preview = false) =>
  inStore(page, 'tabs', (tabs, [type, id, data, preview]) => void tabs.openTab(type, id, data, { preview }), [type, id, data, preview]);
const closeTab = (page, type, id) => inStore(page, 'tabs', (tabs, [type, id]) => void tabs.closeTab(tabs.getTab(type, id).id), [type, id]);
const post = (channel_id, message) => env.sim.control('POST', '/control/workspaces/acme/slack/messages', { channel_id, message });
const joined = (page) => waitFor(async () => (await channelsOf(env, page)).includes(PLAIN_CHANNEL), 'the plain tenant channel');

const CHANNELS = {
  C0GENERAL: { name: '#general', channel_id: 'C0GENERAL', connection_id: 'sc-1', workspace_id: 'T0ACME', workspace_name: 'Acme HQ', is_private: false, topic: 'Company news' },
  C0DESIGN: { name: '#design', channel_id: 'C0DESIGN', connection_id: 'sc-1', workspace_id: 'T0ACME', workspace_name: 'Acme HQ', is_private: true, topic: '' },
};

async function openChannel(page, id) {
  await openTab(page, 'slack_channel', id, CHANNELS[id]);
  const view = page.locator(`[data-testid="slack-channel"][data-channel="${id}"]`);
  await view.getByTestId('slack-message').first().waitFor();
  return view;
}

const message = (view, ts) => view.locator(`[data-testid="slack-message"][data-ts="${ts}"]`);

describe('a Slack channel', () => {
  test('a message holding a script element shows it as text; markup, mentions and shortcodes render; only own-origin files are fetched', async () => {
    const page = await openSignedIn(env, acme, grace());
    const base = Math.floor(Date.now() / 1000) - 60;
    await post('C0GENERAL', { ts: `${base}.000001`, user_id: 'U0CARL', user_name: 'carl', text: 'Party :tada: and :made_up_vask_code: <img src=x onerror="window.__slackImg=1">' });
    const view = await openChannel(page, 'C0GENERAL');

    const script = view.getByTestId('slack-message-text').filter({ hasText: 'window.__slackScript' });
    assert.equal(await script.innerText(), 'Not <script>window.__slackScript = 1</script> a script');
    const shortcodes = message(view, `${base}.000001`).getByTestId('slack-message-text');
    assert.equal(await shortcodes.innerText(), 'Party 🎉 and :made_up_vask_code: <img src=x onerror="window.__slackImg=1">');
    assert.equal(await view.getByTestId('slack-messages').locator('script, img:not([data-testid="slack-file-thumb"]):not(.slack-flight__logo)').count(), 0);
    assert.deepEqual(await page.evaluate(() => [window.__slackScript, window.__slackImg]), [undefined, undefined]);

    const marked = view.getByTestId('slack-message-text').filter({ hasText: 'Bold' });
    assert.deepEqual(
      await marked.evaluate((el) => ['strong', 'em', 'del', 'code', 'blockquote', 'a'].map((tag) => el.querySelector(tag)?.textContent)),
      ['Bold', 'italic', 'old', 'code', 'quoted line', 'the plan'],
    );
    assert.match(await marked.innerText(), /^Thanks @Grace! .* in #design/);
    // the channel join is not shown; the flight block reads as a card
    assert.equal(await view.getByText('has joined the channel').count(), 0);
    assert.equal(await view.getByTestId('slack-flight-card').innerText().then((t) => t.split('\n').slice(0, 2).join(' / ')), 'British Airways / LHR → JFK');

    // the proxy's picture shows; the file kept on another host is not fetched
    await view.locator('[data-file="F0PIC"]').getByTestId('slack-file-thumb').waitFor();
    assert.equal(await view.locator('[data-file="F0OUT"]').getAttribute('data-fetched'), 'no');
    assert.equal(await view.locator('[data-file="F0PDF"]').innerText().then((t) => t.includes('PDF · 2.0 KB')), true);
    const { requests } = await env.sim.control('GET', '/control/requests');
    assert.ok(requests.some((r) => r.path === '/api/slack/sc-1/files/F0PIC'));
    assert.ok(!requests.some((r) => r.path.includes('F0OUT')));
    assert.deepEqual(page.errors, []);
  });

  test('Enter sends the composer’s text as Slack markup, Shift+Enter does not; files go first with the text as comment', async () => {
    const page = await openSignedIn(env, acme, grace());
    const view = await openChannel(page, 'C0DESIGN');
    const input = view.getByTestId('slack-composer-input');
    await input.click();
    await page.keyboard.press('Control+b');
    await page.keyboard.type('Ship');
    await page.keyboard.press('Control+b');
    await page.keyboard.type(' it');
    await page.keyboard.press('Shift+Enter');
    await page.keyboard.type('today');
    assert.equal((await requestsTo(env.sim, '/api/slack/sc-1/channels/C0DESIGN/messages')).filter((r) => r.method === 'POST').length, 0);
    await page.keyboard.press('Enter');
    await view.getByTestId('slack-message-text').filter({ hasText: 'today' }).waitFor();
    const sent = (await requestsTo(env.sim, '/api/slack/sc-1/channels/C0DESIGN/messages')).filter((r) => r.method === 'POST');
    assert.deepEqual(sent.map((r) => r.body), [{ text: '*Ship* it\ntoday' }]);
    assert.equal(await view.getByTestId('slack-message-text').filter({ hasText: 'today' }).locator('strong').innerText(), 'Ship');

    // an empty box sends nothing; two files go one after the other, the text with the first
    await input.click();
    await page.keyboard.press('Enter');
    await view.getByTestId('slack-composer-picker').setInputFiles([
      { name: 'a.txt', mimeType: 'text/plain', buffer: Buffer.from('one') },
      { name: 'b.txt', mimeType: 'text/plain', buffer: Buffer.from('two') },
    ]);
    await input.click();
    await page.keyboard.type('Both notes');
    await page.keyboard.press('Enter');
    await view.locator('[data-testid="slack-file"]').filter({ hasText: 'b.txt' }).waitFor();
    const uploads = await requestsTo(env.sim, '/api/slack/sc-1/channels/C0DESIGN/upload');
    assert.deepEqual(
      uploads.map((r) => [r.body.files?.[0]?.filename, r.body.fields?.initial_comment]),
      [
        ['a.txt', 'Both notes'],
        ['b.txt', ''],
      ],
    );
    assert.equal((await requestsTo(env.sim, '/api/slack/sc-1/channels/C0DESIGN/messages')).filter((r) => r.method === 'POST').length, 1);
  });
  test('files dropped on the messages upload at once; dropped on the composer they wait for the text', async () => {
    const page = await openSignedIn(env, acme, grace());
    const view = await openChannel(page, 'C0DESIGN');
    const dropOn = (testId, name) =>
      view.getByTestId(testId).evaluate((el, name) => {
        const data = new DataTransfer();
        data.items.add(new File([`bytes of ${name}`], name, { type: 'text/plain' }));
        el.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
      }, name);
    await dropOn('slack-composer-input', 'waiting.txt');
    await view.getByTestId('slack-composer-file').filter({ hasText: 'waiting.txt' }).waitFor();
    await dropOn('slack-messages', 'at once.txt');
    await view.locator('[data-testid="slack-file"]').filter({ hasText: 'at once.txt' }).waitFor();
    const uploads = await requestsTo(env.sim, '/api/slack/sc-1/channels/C0DESIGN/upload');
    assert.deepEqual(
      uploads.map((r) => [r.body.files?.[0]?.filename, r.body.fields?.initial_comment]),
      [['at once.txt', '']],
    );
    assert.deepEqual(await view.getByTestId('slack-composer-file').allInnerTexts(), ['waiting.txt']);
  });
});

describe('the Slack overview', () => {
  test('closing a channel tab keeps the overview live', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openTab(page, 'native_slack', 'slack', { name: 'Slack' });
    const overview = page.getByTestId('native-slack');
    await overview.getByTestId('slack-recent').first().waitFor();
    await joined(page);

    await overview.locator('[data-testid="slack-channel-row"][data-channel="C0GENERAL"]').click();
    const channel = page.locator('[data-testid="slack-channel"][data-channel="C0GENERAL"]');
    await channel.getByTestId('slack-message').first().waitFor();
    await post('C0GENERAL', { text: 'While both are open' });
    await channel.getByTestId('slack-message-text').filter({ hasText: 'While both are open' }).waitFor();

    await closeTab(page, 'slack_channel', 'C0GENERAL');
    await channel.waitFor({ state: 'detached' });
    await openTab(page, 'native_slack', 'slack', { name: 'Slack' });
    await overview.getByTestId('slack-recent').first().waitFor();
    await post('C0GENERAL', { text: 'After the tab closed, for <@U0ADA> at <https://acme.test|the site>' });
    const first = overview.getByTestId('slack-recent').first();
    await first.getByTestId('slack-recent-text').filter({ hasText: 'After the tab closed' }).waitFor();
    assert.equal(await first.getByTestId('slack-recent-text').innerText(), 'After the tab closed, for @member at the site');
    assert.ok((await channelsOf(env, page)).includes(PLAIN_CHANNEL), 'the channel stays joined');
    assert.ok((await overview.getByTestId('slack-recent').count()) <= 25);
  });

  test('team links are made, auto-matched and removed; disconnecting asks first and the overview then offers to connect', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openTab(page, 'native_slack', 'slack', { name: 'Slack' });
    const overview = page.getByTestId('native-slack');
    await overview.getByTestId('slack-team-links').click();
    const dialog = page.getByTestId('slack-user-map');
    await dialog.getByTestId('slack-map-row').first().waitFor();
    assert.deepEqual(await dialog.getByTestId('slack-map-row').locator('.v-list-item-title').allInnerTexts(), ['Ada → Ada Lovelace']);

    await dialog.getByTestId('slack-map-member').click();
    await page.locator('.v-overlay--active .v-list-item', { hasText: 'carl' }).click();
    await dialog.getByTestId('slack-map-user').click();
    await page.locator('.v-overlay--active .v-list-item', { hasText: 'Grace Owner (grace@acme.test)' }).click();
    await dialog.getByTestId('slack-map-link').click();
    await dialog.getByTestId('slack-map-row').filter({ hasText: 'carl → Grace Owner' }).waitFor();
    const [linked] = (await requestsTo(env.sim, '/api/slack/sc-1/user-map')).filter((r) => r.method === 'POST');
    assert.deepEqual(linked.body, { slack_user_id: 'U0CARL', user_id: 12 });

    await dialog.getByTestId('slack-map-auto').click();
    assert.match(await dialog.getByTestId('slack-map-notice').innerText(), /^Linked \d+, \d+ unmatched$/);
    await dialog.getByTestId('slack-map-row').filter({ hasText: 'carl' }).getByTestId('slack-map-remove').click();
    await waitFor(async () => (await dialog.getByTestId('slack-map-row').filter({ hasText: 'carl' }).count()) === 0, 'the link removed');
    await page.keyboard.press('Escape');

    await overview.getByTestId('slack-disconnect').click();
    const confirm = page.getByTestId('confirm-dialog');
    assert.equal(
      await confirm.getByTestId('confirm-message').innerText(),
      'Are you sure you want to disconnect this Slack workspace? The managed MCP server and its tools will be removed.',
    );
    await confirm.getByTestId('confirm-accept').click();
    await overview.getByTestId('slack-empty').waitFor();
    assert.equal((await requestsTo(env.sim, '/api/slack/sc-1')).filter((r) => r.method === 'DELETE').length, 1);
  });

  test('the share dialog uploads a file with its mentions and note', async () => {
    await asUser(env.sim, acme, grace(), 'POST', '/api/installed-extensions', { extension_id: 'ext_slack' });
    const page = await openSignedIn(env, acme, grace());
    await openTab(page, 'file', 'fi-1', { id: 'fi-1', name: 'logo.png', displayName: 'logo.png' });
    const view = page.locator('[data-testid="file-view"][data-file="fi-1"]');
    await view.getByTestId('fv-name').waitFor();
    await view.getByTestId('fv-menu').click();
    await page.getByTestId('fv-slack').click();
    const dialog = page.getByTestId('slack-share-dialog');
    await dialog.getByText('Acme HQ').waitFor();
    await dialog.getByTestId('slack-channel').click();
    await page.locator('.v-overlay--active .v-list-item', { hasText: 'general' }).click();
    await dialog.getByTestId('slack-mentions').click();
    await page.locator('.v-overlay--active .v-list-item', { hasText: 'Ada' }).click();
    await page.locator('.v-overlay--active .v-list-item', { hasText: 'Grace' }).click();
    await page.keyboard.press('Escape');
    await dialog.getByTestId('slack-note').locator('textarea').fill('The new logo');
    await dialog.getByTestId('slack-send').click();
    await dialog.getByTestId('slack-sent').waitFor();
    await dialog.waitFor({ state: 'hidden' });
    const [sent] = await requestsTo(env.sim, '/api/slack/sc-1/channels/C0GENERAL/upload-vask-file');
    assert.deepEqual(sent.body, { file_id: 'fi-1', initial_comment: '<@U0ADA> <@U0GRACE> The new logo' });

    // the channel shows it with its mentions named
    const channel = await openChannel(page, 'C0GENERAL');
    await channel.getByTestId('slack-message-text').filter({ hasText: /^@Ada @Grace The new logo$/ }).waitFor();
  });
});

describe('the return from the sign-in in a plain browser', () => {
  test('the overview shows the returned error and takes slack_connected and slack_error out of the address', async () => {
    const page = await env.open('/');
    await page.getByTestId('workspace-connect').waitFor();
    await inStore(page, 'desktop', (store, [domain, token]) => store.addWorkspace({ domain, token }), [acme.domain, grace().token]);
    await page.evaluate(() => document.querySelector('#app').__vue_app__.config.globalProperties.$router.push('/'));
    await page.getByTestId('staff-frame').waitFor();
    await page.evaluate(() => history.replaceState(history.state, '', `${location.pathname}?slack_connected=1&slack_error=access_denied&keep=1#top`));
    await openTab(page, 'native_slack', 'slack', { name: 'Slack' });
    const overview = page.getByTestId('native-slack');
    assert.equal(await overview.getByTestId('slack-returned-error').innerText(), 'Slack was not connected: access_denied');
    await waitFor(async () => !(await page.evaluate(() => location.search)).includes('slack_'), 'the address cleaned');
    assert.deepEqual(await page.evaluate(() => [location.search, location.hash]), ['?keep=1', '#top']);

    // a plain success leaves no error behind
    await closeTab(page, 'native_slack', 'slack');
    await overview.waitFor({ state: 'detached' });
    await page.evaluate(() => history.replaceState(history.state, '', `${location.pathname}?slack_connected=1`));
    await openTab(page, 'native_slack', 'slack', { name: 'Slack' });
    await overview.waitFor();
    await waitFor(async () => (await page.evaluate(() => location.search)) === '', 'the address cleaned');
    assert.equal(await overview.getByTestId('slack-returned-error').count(), 0);
  });
});
