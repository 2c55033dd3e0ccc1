// The mail tabs in Chromium against the simulator: cursor paging, live mail,
// the hostile message behind its frame, reply and forward subjects, the
// compose draft's life (autosave, reload, signature, drops), attachments and
// both ways of sending, and the tabs a disconnected inbox closes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asUser, browserSuite, requestsTo } from './harness.mjs';
import { channelsOf, inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const ada = () => user('ada@acme.test');
const grace = () => user('grace@acme.test');
const GMAIL_INBOX = 'INBOX/primary+x=';
const INBOXES = 'private-tenant.acme_db.inboxes';
const messagesPath = (inbox, folder) => `/api/inbox/inboxes/${inbox}/folders/${encodeURIComponent(folder)}/messages`;
const mailState = () => env.sim.control('GET', '/control/workspaces/acme/mail');

const openTab = (page, type, id, data) =>
  inStore(page, 'tabs', (tabs, [type, id, data]) => void tabs.openTab(type, id, data, { preview: false }), [type, id, data]);
const activeTab = (page) => inStore(page, 'tabs', (tabs) => JSON.parse(JSON.stringify(tabs.activeTab)));

async function openInbox(as, inboxId, data = {}) {
  const page = await openSignedIn(env, acme, as);
  await openTab(page, 'inbox', String(inboxId), { inboxId, ...data });
  await page.getByTestId('inbox-message').first().waitFor();
  await waitFor(async () => (await channelsOf(env, page)).includes(INBOXES), 'the inboxes channel');
  return page;
}

async function openMessage(as, inboxId, messageId) {
  const page = await openSignedIn(env, acme, as);
  await openTab(page, 'email', messageId, { inboxId, messageId });
  await page.getByTestId('email-subject').waitFor();
  return page;
}

/** Drops files on the compose view the way a browser hands them over. */
function dropFiles(page, files) {
  return page.evaluate((files) => {
    const transfer = new DataTransfer();
    for (const { name, type, size } of files) transfer.items.add(new File([new Uint8Array(size)], name, { type }));
    const target = document.querySelector('[data-testid="compose-view"]');
    for (const type of ['dragenter', 'dragover', 'drop']) target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files);
}

describe('the inbox list', () => {
  test('page 2 sends the cursor page 1 returned, and page 3 before page 2 sends none', async () => {
    const page = await openInbox(ada(), 1);
    await page.getByTestId('inbox-paging').filter({ hasText: '1–50' }).waitFor();
    assert.equal(await page.getByTestId('inbox-message').count(), 50);
    await page.getByTestId('inbox-page-next').click();
    await page.getByTestId('inbox-paging').filter({ hasText: '51–100' }).waitFor();
    assert.equal(await page.getByTestId('inbox-message').first().getAttribute('data-message-id'), 'msg/051+g=');
    const asked = await requestsTo(env.sim, messagesPath(1, GMAIL_INBOX));
    assert.match(asked.at(-1).query, /page=2&per_page=50&pageToken=/);

    // a cached page 3 without the cursor of page 2 starts the provider over,
    // in a page that does not bring back the inbox tab the first one left
    const errors = page.errors;
    await page.close();
    await asUser(env.sim, acme, ada(), 'POST', '/api/tabs/sync', { tabs: [] });
    const fresh = await openSignedIn(env, acme, ada());
    await inStore(fresh, 'inbox', (store, folderId) =>
      store.cacheMessages(1, { messages: [{ id: 'x', subject: 'cached' }], folderId, page: 3, pageTokens: {}, search: '', pagination: null }), GMAIL_INBOX);
    await env.sim.control('DELETE', '/control/requests');
    await openTab(fresh, 'inbox', '1', { inboxId: 1 });
    await waitFor(async () => (await requestsTo(env.sim, messagesPath(1, GMAIL_INBOX))).length > 0, 'the page 3 request');
    const [third] = await requestsTo(env.sim, messagesPath(1, GMAIL_INBOX));
    assert.match(third.query, /page=3/);
    assert.doesNotMatch(third.query, /pageToken/);
    assert.deepEqual([...errors, ...fresh.errors], []);
  });

  test('live mail for this inbox comes first; mail for another inbox or one already listed changes nothing', async () => {
    const page = await openInbox(grace(), 'platform');
    const ids = () => page.getByTestId('inbox-message').evaluateAll((rows) => rows.map((r) => r.dataset.messageId));
    const before = await ids();
    const receive = (inbox_id, message) => env.sim.control('POST', '/control/workspaces/acme/mail/receive', { inbox_id, message });
    const fresh = { id: 'live-1', from: { name: 'Lin Wei', address: 'lin@globex.test' }, subject: 'Just in', receivedDateTime: new Date().toISOString() };
    await receive('platform', fresh);
    await waitFor(async () => (await ids())[0] === 'live-1', 'the live mail on top');
    await receive(1, { ...fresh, id: 'live-2' });
    await receive('platform', { ...fresh, subject: 'Again' });
    await receive('platform', { id: before[1], subject: 'listed' });
    // a later mail shows the earlier ones were handled
    await receive('platform', { ...fresh, id: 'live-3' });
    await waitFor(async () => (await ids())[0] === 'live-3', 'the last live mail');
    assert.deepEqual(await ids(), ['live-3', 'live-1', ...before]);
    assert.equal(await page.getByTestId('inbox-message-subject').nth(1).textContent(), 'Just in');
    assert.deepEqual(page.errors, []);
  });
});

describe('sender logos', () => {
  test('come from the workspace logo address, one request per domain, and from the cache after a reload', async () => {
    await env.sim.control('PATCH', '/control/workspaces/acme/tenant', { portal_config: { domain_logo_url: `${acme.origin}/__logos/` } });
    const page = await openInbox(ada(), 1);
    const row = (name) => page.getByTestId('inbox-message').filter({ hasText: name }).first();
    await row('Lin Wei').getByTestId('domain-logo').waitFor();
    await row('Orders').getByTestId('domain-logo').waitFor();
    const logos = async () => (await mailState()).logoRequests.sort();
    assert.deepEqual(await logos(), ['acme.test', 'builder.example', 'globex.test', 'shop.example']);
    assert.equal(await row('Builder').getByTestId('domain-logo').count(), 0);

    const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('vask_sender_logos')));
    assert.deepEqual(Object.values(kept).map((domains) => Object.keys(domains).sort()), [['acme.test', 'globex.test', 'shop.example']]);

    // without the logo address nothing can be looked up: the logos shown come from the cache
    await env.sim.control('PATCH', '/control/workspaces/acme/tenant', { portal_config: {} });
    await page.reload();
    await page.getByTestId('staff-frame').waitFor();
    await row('Lin Wei').getByTestId('domain-logo').waitFor();
    assert.equal(await row('Builder').getByTestId('domain-logo').count(), 0);
    assert.equal((await logos()).filter((d) => d === 'builder.example').length, 1);
  });
});

describe('the bounce report', () => {
  test('the platform inbox lists bounced addresses and downloads them as a dated CSV', async () => {
    const page = await openInbox(grace(), 'platform');
    await page.getByTestId('inbox-folder-bounces').click();
    await page.getByTestId('inbox-bounce-row').first().waitFor();
    assert.deepEqual(
      await page.getByTestId('inbox-bounce-row').evaluateAll((rows) => rows.map((r) => [...r.cells].slice(0, 3).map((c) => c.textContent.trim()))),
      [
        ['gone@nowhere.example', 'Hard', '3'],
        ['full@box.example', 'Soft', '1'],
      ],
    );
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByTestId('inbox-bounces-download').click()]);
    assert.match(download.suggestedFilename(), /^bounce-report-\d{4}-\d{2}-\d{2}\.csv$/);
  });
});

describe('a message', () => {
  test('the hostile message runs nothing and fetches no image until they are displayed', async () => {
    const page = await openMessage(grace(), 'platform', 'hostile-1');
    const frame = page.frameLocator('[data-testid="mail-frame"]');
    await frame.getByText('your prize').waitFor();
    await page.getByTestId('email-images-blocked').waitFor();
    const ran = () => page.evaluate(() => window.__mailScriptRan === true);
    // clicks on the handler's element and on the script link stay inert
    await frame.getByText('Claim').click();
    await frame.getByText('here').click();
    assert.equal(await ran(), false);
    assert.equal((await mailState()).imageRequests, 0);
    assert.equal(await page.locator('[data-testid="mail-frame"]').getAttribute('sandbox'), 'allow-same-origin allow-popups');

    await page.getByTestId('email-show-images').click();
    await waitFor(async () => (await mailState()).imageRequests > 0, 'the images once displayed');
    assert.equal(await ran(), false);
    assert.deepEqual(page.errors, []);
  });

  test('"Ask the agent" sends the chat a summary request with the sender, subject and plain body', async () => {
    // grace may use the agents; ada may not
    const page = await openMessage(grace(), 1, 'msg/003+g=');
    await page.getByTestId('email-ask-agent').click();
    const posted = async () => (await env.sim.control('GET', '/control/requests')).requests.filter((r) => r.method === 'POST' && /^\/api\/agents\/[^/]+\/messages$/.test(r.path));
    const summary = async () => (await posted()).filter((r) => JSON.stringify(r.body).includes('Summarise this email'));
    // a new agent greets first
    await waitFor(async () => (await summary()).length === 1, 'the summary request');
    const [sent] = await summary();
    assert.match(JSON.stringify(sent.body), /Summarise this email:\\n\\nFrom: Noor Haddad <noor@acme.test>\\nSubject: Order update 3\\n\\nMessage number 3\. Earlier text/);
    assert.equal(await page.getByTestId('email-agent-unavailable').count(), 0);
  });

  test('replies keep or add "Re: ", forwards keep "Fwd:", and reply all leaves the inbox out', async () => {
    const cases = [
      ['msg/001+g=', 'email-reply', 'RE: Quote for the roof'],
      ['msg/003+g=', 'email-reply', 'Re: Order update 3'],
      ['msg/002+g=', 'email-forward', 'Fwd: Delivery slots'],
    ];
    for (const [id, button, subject] of cases) {
      const page = await openMessage(ada(), 1, id);
      await page.getByTestId(button).click();
      await page.getByTestId('compose-view').waitFor();
      await waitFor(async () => (await page.getByTestId('compose-subject').locator('input').inputValue()) === subject, `the subject ${subject}`);
      await page.close();
    }
    const page = await openMessage(grace(), 'platform', 'hostile-1');
    await page.getByTestId('email-reply-all').click();
    const tab = await waitFor(async () => {
      const active = await activeTab(page);
      return active.type === 'compose' && /^dr-/.test(active.resource_id) && active;
    }, 'the reply-all draft');
    await page.getByTestId('compose-chip').first().waitFor();
    const chips = await page.getByTestId('compose-to').getByTestId('compose-chip').allTextContents();
    assert.ok(!chips.some((c) => /hello@acme\.test/i.test(c)), chips.join());
    const draft = (await mailState()).drafts.find((d) => d.id === tab.resource_id);
    assert.deepEqual(
      draft.to.map((r) => r.address),
      ['prizes@win.example', 'lin@globex.test'],
    );
    assert.deepEqual(draft.cc, []);
    assert.doesNotMatch(draft.body, /<script|onclick|__mailScriptRan/);
    assert.match(draft.body, /You won &lt;b&gt;a prize&lt;\/b&gt;|Prize Desk &lt;prizes@win.example&gt;/);
  });
});

describe('the compose draft', () => {
  async function newCompose(inboxId = 1, extra = {}) {
    const page = await openSignedIn(env, acme, inboxId === 'platform' ? grace() : ada());
    await openTab(page, 'compose', `compose-new-${Date.now()}`, { inboxId, prefill: { integrationId: inboxId, ...extra } });
    await page.getByTestId('compose-view').waitFor();
    await waitFor(async () => /^dr-/.test((await activeTab(page)).resource_id), 'the draft id on the tab');
    return page;
  }
  const puts = async (id) => (await requestsTo(env.sim, `/api/inbox/compose/drafts/${id}`)).filter((r) => r.method === 'PUT');

  test('is saved 2 s after the last key, not before', async () => {
    const page = await newCompose();
    const { resource_id: id } = await activeTab(page);
    const editor = page.getByTestId('compose-body');
    await editor.click();
    await editor.pressSequentially('Hell', { delay: 50 });
    // Taken before the last key is sent, and the save timed by the simulator: the test's own round trips only lengthen the wait.
    const lastKey = Date.now();
    await editor.press('o');
    await waitFor(async () => (await puts(id)).length === 1, 'the autosave');
    const waited = Date.parse((await puts(id))[0].time) - lastKey;
    assert.ok(waited >= 1900, `saved after ${waited} ms`);
    await page.getByTestId('compose-status').filter({ hasText: 'Draft saved' }).waitFor();
    assert.match((await puts(id))[0].body.body, /<p>Hello<\/p>/);
  });

  test('a reply tab reloaded reopens its draft, with one signature', async () => {
    const page = await openMessage(ada(), 1, 'msg/003+g=');
    await page.getByTestId('email-reply').click();
    await waitFor(async () => /^dr-/.test((await activeTab(page)).resource_id), 'the draft id on the tab');
    const { resource_id: id, data } = await activeTab(page);
    assert.equal(data.prefill, undefined);
    const editor = page.getByTestId('compose-body');
    await editor.click();
    await page.keyboard.press('Control+Home');
    await page.keyboard.type('Thanks');
    await waitFor(async () => (await puts(id)).length === 1, 'the first save');
    const synced = async () => (await requestsTo(env.sim, '/api/tabs/sync')).some((r) => JSON.stringify(r.body).includes(`"${id}"`));
    await waitFor(synced, 'the tab list saved with the draft id');
    await page.reload();
    await page.getByTestId('staff-frame').waitFor();
    await page.getByTestId('compose-view').waitFor();
    await waitFor(async () => (await page.getByTestId('compose-subject').locator('input').inputValue()) === 'Re: Order update 3', 'the reopened subject');
    assert.match(await page.getByTestId('compose-body').textContent(), /Thanks/);
    assert.doesNotMatch(await page.getByTestId('compose-body').textContent(), /Acme Roofing/);
    await page.getByTestId('compose-body').click();
    await page.keyboard.type('!');
    await waitFor(async () => (await puts(id)).length === 2, 'the save after reopening');
    const body = (await puts(id))[1].body.body;
    assert.equal(body.match(/data-vask-signature/g)?.length, 1);
    assert.doesNotMatch(body, /onerror/);
  });

  test('three files dropped at once make one draft', async () => {
    const page = await openSignedIn(env, acme, ada());
    await env.sim.control('POST', '/control/faults', { method: 'POST', path: '/api/inbox/compose/drafts', delayMs: 1500, count: 1 });
    await env.sim.control('DELETE', '/control/requests');
    await openTab(page, 'compose', 'new', { inboxId: 1 });
    await page.getByTestId('compose-view').waitFor();
    await dropFiles(page, [
      { name: 'a.pdf', type: 'application/pdf', size: 10 },
      { name: 'b.pdf', type: 'application/pdf', size: 20 },
      { name: 'c.txt', type: 'text/plain', size: 30 },
    ]);
    await waitFor(async () => (await page.locator('[data-testid="compose-attachment"][data-state="stored"]').count()) === 3, 'three stored attachments');
    const created = (await requestsTo(env.sim, '/api/inbox/compose/drafts')).filter((r) => r.method === 'POST');
    assert.equal(created.length, 1);
    const draft = (await mailState()).drafts.at(-1);
    assert.deepEqual(draft.attachments.map((a) => a.name).sort(), ['a.pdf', 'b.pdf', 'c.txt']);
    assert.equal((await activeTab(page)).resource_id, draft.id);
  });
});

describe('attachments and sending', () => {
  test('an 11 MB file reads "Upload failed", the others upload, and the platform inbox sends only stored ones', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openTab(page, 'compose', `compose-new-${Date.now()}`, {
      inboxId: 'platform',
      prefill: { integrationId: 'platform', to: 'lin@globex.test', subject: 'The report' },
    });
    await page.getByTestId('compose-view').waitFor();
    await waitFor(async () => /^dr-/.test((await activeTab(page)).resource_id), 'the draft');
    await page.getByTestId('compose-file-input').setInputFiles([
      { name: 'huge.bin', mimeType: 'application/octet-stream', buffer: Buffer.alloc(11 * 1024 * 1024) },
      { name: 'small.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4 tiny') },
    ]);
    await page.locator('[data-testid="compose-attachment"][data-state="failed"]').filter({ hasText: 'Upload failed' }).waitFor();
    await page.locator('[data-testid="compose-attachment"][data-state="stored"]').filter({ hasText: 'small.pdf' }).waitFor();
    await page.getByTestId('compose-send').click();
    await page.getByTestId('compose-view').waitFor({ state: 'detached' });
    const sent = (await mailState()).sent.at(-1);
    assert.deepEqual(
      [sent.subject, sent.to.map((r) => r.address), sent.attachments.map((a) => a.name)],
      ['The report', ['lin@globex.test'], ['small.pdf']],
    );
    assert.equal((await requestsTo(env.sim, '/api/inbox/compose/send')).length, 1);
  });

  test('"My Files" attaches a workspace file by its id, never a folder', async () => {
    const page = await openSignedIn(env, acme, ada());
    await openTab(page, 'compose', `compose-new-${Date.now()}`, { inboxId: 1, prefill: { integrationId: 1 } });
    await waitFor(async () => /^dr-/.test((await activeTab(page)).resource_id), 'the draft');
    const { resource_id: id } = await activeTab(page);
    await page.getByTestId('compose-my-files').click();
    await page.getByTestId('compose-file-search').locator('input').fill('invoice');
    await page.getByTestId('compose-file-hit').first().waitFor();
    assert.deepEqual(await page.getByTestId('compose-file-hit').allTextContents(), ['march.pdf']);
    const searches = await requestsTo(env.sim, '/api/files/search');
    assert.equal(searches.at(-1).query, '?q=invoice&limit=20');
    await page.getByTestId('compose-file-hit').click();
    await page.locator('[data-testid="compose-attachment"][data-state="stored"]').filter({ hasText: 'march.pdf' }).waitFor();
    const attached = await requestsTo(env.sim, `/api/inbox/compose/drafts/${id}/attachments/file`);
    assert.deepEqual(attached.map((r) => r.body), [{ file_id: 'fi-2' }]);
  });

  test('an unknown recipient is made a contact on the spot and then shows by name', async () => {
    const page = await openSignedIn(env, acme, ada());
    await openTab(page, 'compose', `compose-new-${Date.now()}`, { inboxId: 1, prefill: { integrationId: 1, to: 'newbie@elsewhere.test' } });
    await page.getByTestId('compose-view').waitFor();
    await page.getByTestId('compose-quick-create').click();
    const save = page.getByTestId('compose-quick-create-save');
    assert.equal(await save.isDisabled(), true);
    await page.getByTestId('compose-quick-create-name').locator('input').fill('Nia Newbie');
    await save.click();
    await page.getByTestId('compose-chip').filter({ hasText: 'Nia Newbie' }).waitFor();
    assert.equal(await page.getByTestId('compose-quick-create').count(), 0);
    const created = (await requestsTo(env.sim, '/api/contacts')).filter((r) => r.method === 'POST');
    assert.deepEqual(created.map((r) => r.body), [{ name: 'Nia Newbie', email: 'newbie@elsewhere.test' }]);
    await waitFor(async () => (await requestsTo(env.sim, '/api/init/refresh/contacts')).length === 1, 'the contacts index refreshed');
  });

  test('a disconnected inbox closes its e-mail and compose tabs', async () => {
    const page = await openMessage(ada(), 1, 'msg/003+g=');
    await page.getByTestId('email-reply').click();
    await page.getByTestId('compose-view').waitFor();
    await openTab(page, 'email', 'hostile-1', { inboxId: 'platform', messageId: 'hostile-1' });
    await waitFor(async () => (await channelsOf(env, page)).includes(INBOXES), 'the inboxes channel');
    const types = () => inStore(page, 'tabs', (tabs) => tabs.tabs.map((t) => `${t.type}:${t.data?.inboxId}`));
    // The reply's tab is promoted to its draft's id while it opens.
    const expected = JSON.stringify(['compose:1', 'email:1', 'email:platform']);
    let seen = [];
    await waitFor(async () => JSON.stringify((seen = (await types()).sort())) === expected, 'the three mail tabs with their inboxes').catch((error) => {
      throw new Error(`${error.message}; the tabs were ${JSON.stringify(seen)}`);
    });
    await asUser(env.sim, acme, ada(), 'DELETE', '/api/inbox/inboxes/1');
    await waitFor(async () => (await types()).length === 1, 'the inbox tabs closed');
    assert.deepEqual(await types(), ['email:platform']);
    assert.deepEqual(await inStore(page, 'tabs', (tabs) => tabs.recentlyClosedTabs.length), 0);
  });
});

describe('inbox settings', () => {
  async function openSettings(as) {
    const page = await openSignedIn(env, acme, as);
    await openTab(page, 'inbox_settings', 'inbox_settings', {});
    await page.getByTestId('inbox-settings').waitFor();
    return page;
  }

  test('a Microsoft own app is not saved without its directory id, and the secret is in no answer and no request log', async () => {
    const page = await openSettings(grace());
    const answers = [];
    page.on('response', async (response) => {
      if (response.url().includes('/api/inbox/byok/')) answers.push(await response.text().catch(() => ''));
    });
    await page.getByTestId('inbox-connect-microsoft').click();
    await page.getByTestId('byok-next').click();
    await page.getByTestId('byok-client-id').locator('input').fill('app-1');
    await page.getByTestId('byok-secret').locator('input').fill('Very-Secret-Value');
    assert.equal(await page.getByTestId('byok-save').isDisabled(), true);
    await page.getByTestId('byok-directory-id').locator('input').fill('dir-1');
    await page.getByTestId('byok-save').click();
    await page.getByTestId('byok-step-3').waitFor();
    assert.equal(await page.getByTestId('byok-secret').count(), 0);

    const posted = (await requestsTo(env.sim, '/api/inbox/byok/microsoft')).filter((r) => r.method === 'POST');
    assert.deepEqual(posted.map((r) => r.body), [{ client_id: 'app-1', client_secret: '[redacted]', directory_id: 'dir-1' }]);
    const { requests } = await env.sim.control('GET', '/control/requests');
    assert.ok(!JSON.stringify(requests).includes('Very-Secret-Value'));
    await waitFor(() => answers.length >= 2, 'the own-app answers');
    assert.ok(answers.every((a) => !a.includes('Very-Secret-Value')));

    // authorising goes through the provider's sign-in
    await page.getByTestId('byok-authorise').click();
    await waitFor(async () => (await requestsTo(env.sim, '/api/inbox/inboxes/install')).length === 1, 'the install');
    assert.deepEqual((await requestsTo(env.sim, '/api/inbox/inboxes/install'))[0].body, { provider: 'microsoft', byok: true, return_url: '/' });
    assert.deepEqual(page.errors, []);
  });

  test('the platform inbox says who provides it, and "Learn more" explains it', async () => {
    const page = await openSettings(grace());
    await page.getByTestId('inbox-platform-provider').filter({ hasText: 'Provided by Vask AI' }).waitFor();
    await page.getByTestId('inbox-platform-learn-more').click();
    await page.getByTestId('inbox-platform-explained').getByText('This inbox comes with your workspace', { exact: false }).waitFor();
  });

  test('a mail type routed to a disconnected inbox shows and saves the platform inbox', async () => {
    const page = await openSignedIn(env, acme, grace());
    await inStore(page, 'explorer', (store) => void store.structure.push({ id: 'accounting-module', extension_id: 'ext_accounting', name: 'Accounting' }));
    await openTab(page, 'inbox_settings', 'inbox_settings', {});
    const invoice = page.getByTestId('email-routing-invoice');
    await invoice.waitFor();
    await invoice.getByText('hello@acme.test (Platform)').waitFor();
    await page.getByTestId('email-routing-statement').getByTestId('email-routing-sender').click();
    await page.getByRole('option', { name: 'hello@acme.test (Platform)' }).click();
    await waitFor(async () => (await requestsTo(env.sim, '/api/accounting/email-routing')).some((r) => r.method === 'PUT'), 'the routing save');
    const [saved] = (await requestsTo(env.sim, '/api/accounting/email-routing')).filter((r) => r.method === 'PUT');
    assert.deepEqual(saved.body.routing, {
      invoice: { integration_id: 'platform', cc: ['books@acme.test'], bcc: [] },
      statement: { integration_id: 'platform', cc: [], bcc: [] },
    });
  });

  // Carl has no staff frame to open the tab in; Grace does not own the inbox either.
  test('carl, and anyone but the owner, cannot change a locked access list or its lock', async () => {
    await asUser(env.sim, acme, ada(), 'POST', '/api/inbox/inboxes/1/permissions/toggle-lock');
    const page = await openSignedIn(env, acme, grace());
    await openTab(page, 'inbox_permissions', '1', {});
    await page.getByTestId('inbox-permissions-locked').waitFor();
    await page.getByTestId('inbox-permissions-user').first().waitFor();
    const boxes = page.getByTestId('inbox-permissions-user').locator('input');
    assert.ok((await boxes.evaluateAll((inputs) => inputs.map((i) => i.disabled))).every(Boolean));
    assert.equal(await page.getByTestId('inbox-permissions-lock').locator('input').isDisabled(), true);
    assert.equal(await page.getByTestId('inbox-permissions-save').count(), 0);
    for (const who of ['carl@acme.test', 'grace@acme.test']) {
      await assert.rejects(asUser(env.sim, acme, user(who), 'PUT', '/api/inbox/inboxes/1/permissions', { denied_user_ids: [7] }), /403/);
      await assert.rejects(asUser(env.sim, acme, user(who), 'POST', '/api/inbox/inboxes/1/permissions/toggle-lock'), /403/);
    }
  });

  test('the owner saves a changed access list only, whatever order the ids came in', async () => {
    const page = await openSignedIn(env, acme, ada());
    await openTab(page, 'inbox_permissions', '1', {});
    await page.getByTestId('inbox-permissions-user').first().waitFor();
    const grace = page.getByTestId('inbox-permissions-user').filter({ hasText: 'grace@acme.test' });
    await grace.locator('input').click();
    await page.getByTestId('inbox-permissions-save').click();
    await page.getByTestId('inbox-permissions-save').waitFor({ state: 'detached' });
    const [put] = (await requestsTo(env.sim, '/api/inbox/inboxes/1/permissions')).filter((r) => r.method === 'PUT');
    assert.deepEqual(put.body, { denied_user_ids: [12] });
    await grace.locator('input').click();
    await grace.locator('input').click();
    assert.equal(await page.getByTestId('inbox-permissions-save').count(), 0);
  });
});

describe('the inbox widget', () => {
  test('lists the newest mail of each inbox and opens a message in its tab', async () => {
    const page = await openSignedIn(env, acme, grace());
    await page.getByTestId('inbox-widget').waitFor();
    await page.getByTestId('inbox-widget-message').first().waitFor();
    const asked = (await requestsTo(env.sim, messagesPath('platform', 'p-inbox'))).at(-1);
    assert.match(asked.query, /per_page=10/);
    await page.getByTestId('inbox-widget-message').filter({ hasText: 'Prize Desk' }).click();
    await page.getByTestId('email-subject').waitFor();
    assert.deepEqual([(await activeTab(page)).type, (await activeTab(page)).resource_id], ['email', 'hostile-1']);
  });
});
