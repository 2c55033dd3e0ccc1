// Identity checks against the simulator's fake provider: the contact tab's
// identity section kept current only by its own people's completed checks on
// the tenant's owner channel, the start dialog's quotes, top-up and results,
// and the identity-checks tab's request dialog, whose one-time link and QR
// code stay inside it.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asUser, browserSuite, requestsTo } from './harness.mjs';
import { channelsOf, inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = () => user('grace@acme.test');

const OWNER_CHANNEL = 'private-kyc.owner.tenant.acme_test';
const KEY_CONTACTS = [
  { name: 'Jo Buyer', email: 'jo@brightwater.test' },
  { name: 'No Mail', email: '' },
  { name: 'Bo Bounce', email: 'bo@bounce.brightwater.test' },
];

const requests = async (method, path) => (await requestsTo(env.sim, path)).filter((r) => r.method === method);
const identity = (settings) => env.sim.control('PUT', `/control/workspaces/${acme.slug}/identity-checks`, settings);
const step = (id, name) => env.sim.control('POST', `/control/workspaces/${acme.slug}/identity-checks/${id}/${name}`);
const checks = async () => (await env.sim.control('GET', `/control/workspaces/${acme.slug}/identity-checks`)).checks;
const startFor = (contactId, refs) =>
  asUser(env.sim, acme, grace(), 'POST', `/api/contacts/${contactId}/identity/checks`, { refs, sender_id: 'platform' });
const checkOf = async (party) => (await checks()).find((c) => c.party_ref === party).check_id;

async function openIdentity(contactId) {
  await asUser(env.sim, acme, grace(), 'PUT', '/api/contacts/2', { key_contacts: KEY_CONTACTS });
  const page = await openSignedIn(env, acme, grace());
  await inStore(page, 'tabs', (tabs, id) => void tabs.openTab('contact', id, {}, { preview: false }), contactId);
  // The record first: the identity mode is offered once it says checks are on.
  await waitFor(async () => (await page.getByTestId('contact-field-company').locator('input').inputValue()) !== '', 'the contact’s form');
  await page.getByTestId('contact-mode-identity').click();
  await page.getByTestId('identity-person-contact').waitFor();
  return page;
}

const pick = (page, ref) => page.getByTestId(`identity-pick-${ref}`).locator('input');
const sendButton = (page) => page.getByTestId('identity-send');

describe('the contact tab’s identity section', () => {
  test('joins the owner channel with underscores, and reloads for its own people’s completed checks only', async () => {
    await startFor('3', ['contact']);
    await asUser(env.sim, acme, grace(), 'PUT', '/api/contacts/2', { key_contacts: KEY_CONTACTS });
    await startFor('2', ['key:0']);
    const page = await openIdentity('2');
    await page.getByTestId('identity-person-key:0').getByTestId('identity-chip-linkSent').waitFor();
    await waitFor(async () => (await channelsOf(env, page)).includes(OWNER_CHANNEL), 'the owner channel with the tenant id’s dots as underscores');
    assert.ok(!(await channelsOf(env, page)).some((c) => c.includes('acme.test')));

    const before = (await requests('GET', '/api/contacts/2/identity')).length;
    await step(await checkOf('contact:3'), 'verified');
    await step(await checkOf('contact:2:key:0'), 'verified');
    await page.getByTestId('identity-person-key:0').getByTestId('identity-chip-verified').waitFor();
    assert.match(await page.getByTestId('identity-person-key:0').getByTestId('identity-line').textContent(), /Verified .* · valid to /);
    // The contact tab's badge took the identity the section reloaded.
    await page.getByTestId('contact-identity-badge-verified').filter({ hasText: 'ID verified' }).waitFor();
    assert.equal((await requests('GET', '/api/contacts/2/identity')).length, before + 1, 'only the own contact’s completion reloaded');

    // A check of a contact whose id only starts alike is not this contact's.
    await asUser(env.sim, acme, grace(), 'POST', '/api/kyc/checks', { party_ref: 'contact:22', party_display: 'Other', supplied_info: {}, policy_id: 'standard' });
    await step(await checkOf('contact:22'), 'failed');
    await step(await checkOf('contact:2:key:0'), 'failed');
    await page.getByTestId('identity-person-key:0').getByTestId('identity-chip-failed').waitFor();
    assert.match(await page.getByTestId('identity-person-key:0').getByTestId('identity-line').textContent(), /Check failed .*not accepted.*not clear enough/);
    assert.equal((await requests('GET', '/api/contacts/2/identity')).length, before + 2);
    assert.deepEqual(page.errors, []);
  });

  test('the start dialog: nobody ticked has no quote and cannot send; a short balance tops up by the shortfall; a 402 replaces the quote; results per person', async () => {
    await identity({ fee_usd_cents: 1500 });
    const page = await openIdentity('2');
    await page.getByTestId('contact-identity-start').click();
    await page.getByTestId('identity-dialog').waitFor();
    // Everyone with an address and no live check is ticked; the one without an address cannot be.
    assert.deepEqual(
      await Promise.all(['contact', 'key:0', 'key:1', 'key:2'].map((ref) => pick(page, ref).isChecked())),
      [true, true, false, true],
    );
    assert.equal(await pick(page, 'key:1').isDisabled(), true);
    assert.match(await page.getByTestId('identity-sender').textContent(), /grace@acme\.test · Google/);
    await page.getByTestId('identity-insufficient').filter({ hasText: 'Not enough balance for 3 checks.' }).waitFor();
    assert.equal(await sendButton(page).isDisabled(), true);

    for (const ref of ['contact', 'key:0', 'key:2']) await pick(page, ref).uncheck();
    await waitFor(async () => (await page.getByTestId('identity-quote').count()) === 0, 'the quote cleared');
    assert.equal(await page.getByTestId('identity-insufficient').count(), 0);
    assert.equal(await sendButton(page).isDisabled(), true);
    const quotes = await requests('GET', '/api/contacts/2/identity/checks/quote');
    assert.ok(quotes.every((q) => q.query.includes('refs')), 'no quote was asked without people');

    await pick(page, 'contact').check();
    await pick(page, 'key:0').check();
    await page.getByTestId('identity-insufficient').filter({ hasText: 'Not enough balance for 2 checks.' }).waitFor();
    assert.match(await page.getByTestId('identity-insufficient').textContent(), /top up £3\.95/);
    const asked = (await requests('GET', '/api/contacts/2/identity/checks/quote')).length;
    await page.getByTestId('identity-top-up').click();
    await page.getByTestId('recharge-modal').waitFor();
    // 500 cents short at 0.79 a dollar: the custom amount rounds up to whole pounds.
    await waitFor(async () => (await page.getByTestId('recharge-custom').locator('input').inputValue()) === '4', 'the prefilled shortfall');
    await identity({ fee_usd_cents: 150 });
    await page.getByTestId('recharge-close').click();
    await page.getByTestId('recharge-modal').waitFor({ state: 'detached' });
    await waitFor(async () => (await requests('GET', '/api/contacts/2/identity/checks/quote')).length === asked + 1, 'the quote asked again');
    await waitFor(async () => !(await sendButton(page).isDisabled()), 'sending enabled');
    assert.match(await sendButton(page).textContent(), /Send 2 verification links · £2\.37/);
    assert.match(await page.getByTestId('identity-quote').textContent(), /2 × £1\.19 · balance £19\.75/);

    // The fee rose meanwhile: the server's 402 quote takes the old one's place.
    await identity({ fee_usd_cents: 1500 });
    await sendButton(page).click();
    await page.getByTestId('identity-insufficient').filter({ hasText: 'Not enough balance for 2 checks.' }).waitFor();
    assert.equal(await sendButton(page).isDisabled(), true);
    assert.deepEqual(
      (await requests('POST', '/api/contacts/2/identity/checks')).map((r) => [r.status, r.body]),
      [[402, { refs: ['contact', 'key:0'], sender_id: 'inbox-1' }]],
    );

    await identity({ fee_usd_cents: 150 });
    await pick(page, 'key:2').check();
    await waitFor(async () => !(await sendButton(page).isDisabled()), 'sending enabled for three');
    await sendButton(page).click();
    await page.getByTestId('identity-sent-summary').filter({ hasText: '2 links sent.' }).waitFor();
    assert.deepEqual(
      await Promise.all(['contact', 'key:0', 'key:2'].map((ref) => page.getByTestId(`identity-sent-${ref}`).locator('.v-chip').textContent())),
      ['Sent', 'Sent', 'Not sent'],
    );
    await page.getByTestId('identity-done').click();
    await page.getByTestId('identity-dialog').waitFor({ state: 'detached' });
    await page.getByTestId('identity-person-key:2').getByText('The email could not be sent. Resend to try again.').waitFor();
    assert.match(await page.getByTestId('identity-person-contact').getByTestId('identity-line').textContent(), /Sent .* from grace@acme\.test/);

    // A resend goes from the sender used before, else the platform's.
    await page.getByTestId('identity-person-key:2').getByTestId('identity-resend').click();
    await page.getByTestId('contact-identity-notice').filter({ hasText: 'The link was sent again.' }).waitFor();
    const [resend] = await requests('POST', '/api/contacts/2/identity/checks/resend');
    assert.deepEqual(resend.body, { ref: 'key:2', sender_id: 'platform' });
    assert.deepEqual(page.errors, []);
  });

  test('a workspace with checks switched off says so and offers no start', async () => {
    const page = await openIdentity('2');
    await identity({ enabled: false });
    await page.getByTestId('contact-mode-preview').click();
    await page.getByTestId('contact-mode-identity').click();
    await page.getByTestId('contact-identity-off').filter({ hasText: 'Identity checks are switched off for this network.' }).waitFor();
    assert.equal(await page.getByTestId('contact-identity-start').isDisabled(), true);
  });
});

describe('the identity-checks tab', () => {
  async function openChecks() {
    const page = await openSignedIn(env, acme, grace());
    await inStore(page, 'tabs', (tabs) => void tabs.openTab('native_kyc', 'native_kyc', { name_key: 'ext_kyc.title' }, { preview: false }));
    await page.getByTestId('native-kyc').waitFor();
    return page;
  }
  async function request(page, party) {
    await page.getByTestId('kyc-request').click();
    await page.getByTestId('kyc-form-party_ref').locator('input').fill(party);
    await page.getByTestId('kyc-form-party_display').locator('input').fill('Sam Supplier');
    await page.getByTestId('kyc-form-email').locator('input').fill('sam@supplier.test');
    await page.getByTestId('kyc-request-submit').click();
    await page.getByTestId('kyc-link').or(page.getByTestId('kyc-request-error')).waitFor();
  }
  const shownCheck = async (page) => (await page.getByTestId('kyc-link').textContent()).split('/').pop();

  test('a request shows its link once with a QR image that runs nothing, is delivered, and leaves the link nowhere once closed', async () => {
    const page = await openChecks();
    await page.getByTestId('kyc-empty').waitFor();
    await request(page, 'supplier:77');
    const link = await page.getByTestId('kyc-link').textContent();
    assert.match(link, /\/__fake-idcheck\/kyc-\d+$/);
    const checkId = link.split('/').pop();

    // The provider's SVG carries a script and an onload handler: as an image, neither runs.
    const qr = page.getByTestId('kyc-qr');
    await waitFor(() => qr.evaluate((img) => img.complete && img.naturalWidth > 0), 'the QR image drawn');
    assert.match(await qr.getAttribute('src'), /^data:image\/svg\+xml/);
    assert.equal(await page.evaluate(() => window.__kycQrRan ?? null), null);
    assert.equal(await page.locator('svg script, svg[onload]').count(), 0);

    await page.getByTestId('kyc-deliver-to').locator('input').fill('sam@supplier.test');
    await page.getByTestId('kyc-deliver-send').click();
    await page.getByTestId('kyc-deliver-result').filter({ hasText: 'The link was sent.' }).waitFor();
    const [delivered] = await requests('POST', `/api/kyc/checks/${checkId}/deliver`);
    assert.deepEqual(delivered.body, { channel: 'email', to: 'sam@supplier.test' });

    await page.getByTestId('kyc-request-close').click();
    await page.getByTestId('kyc-request-dialog').waitFor({ state: 'detached' });
    await page.getByTestId(`kyc-row-${checkId}`).getByTestId('kyc-badge-pending').waitFor();
    const traces = await page.evaluate((link) => {
      const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;
      const stored = (storage) => Object.keys(storage).map((k) => storage.getItem(k));
      return {
        stores: JSON.stringify(pinia.state.value).includes(link),
        storage: [...stored(localStorage), ...stored(sessionStorage)].some((v) => v?.includes(link)),
        page: document.body.innerHTML.includes(link),
      };
    }, link);
    assert.deepEqual(traces, { stores: false, storage: false, page: false });
    const tabSaves = await requests('POST', '/api/tabs/sync');
    assert.ok(!JSON.stringify(tabSaves.map((r) => r.body)).includes(link), 'no tab data carried the link');
    assert.deepEqual(page.errors, []);
  });

  test('the new check is watched until its first completion; a second is heard only on the owner channel', async () => {
    const page = await openChecks();
    await request(page, 'supplier:78');
    const checkId = await shownCheck(page);
    await page.getByTestId('kyc-request-close').click();
    await page.getByTestId(`kyc-row-${checkId}`).getByTestId('kyc-badge-pending').waitFor();
    const channel = `private-kyc.check.${checkId}`;
    await waitFor(async () => (await channelsOf(env, page)).includes(channel), 'the check’s channel');
    await waitFor(async () => (await channelsOf(env, page)).includes(OWNER_CHANNEL), 'the owner channel');

    const lists = async () => (await requests('GET', '/api/kyc/checks')).length;
    const before = await lists();
    await step(checkId, 'verified');
    await page.getByTestId(`kyc-row-${checkId}`).getByTestId('kyc-badge-verified').waitFor();
    await waitFor(async () => !(await channelsOf(env, page)).includes(channel), 'the check’s channel left');
    await waitFor(async () => (await lists()) === before + 2, 'one reload for the watch and one for the owner channel');

    await step(checkId, 'failed');
    await page.getByTestId(`kyc-row-${checkId}`).getByTestId('kyc-badge-unverified').waitFor();
    // A moment for a reload the second completion must not cause.
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await lists(), before + 3);
    assert.deepEqual(page.errors, []);
  });

  test('a party is locked and unlocked from its row; a locked party’s request shows the server’s refusal', async () => {
    const page = await openChecks();
    await request(page, 'supplier:79');
    const row = page.getByTestId(`kyc-row-${await shownCheck(page)}`);
    await page.getByTestId('kyc-request-close').click();
    await row.getByTestId('kyc-lock').click();
    await row.getByTestId('kyc-locked').filter({ hasText: 'Locked' }).waitFor();
    assert.deepEqual((await requests('POST', '/api/kyc/checks/lock')).map((r) => r.body), [{ party_ref: 'supplier:79' }]);

    await request(page, 'supplier:79');
    await page.getByTestId('kyc-request-error').filter({ hasText: 'This party is locked; unlock it to verify again.' }).waitFor();
    await page.getByTestId('kyc-request-close').click();
    await row.getByTestId('kyc-unlock').click();
    await row.getByTestId('kyc-lock').waitFor();
    assert.equal(await row.getByTestId('kyc-locked').count(), 0);

    await identity({ enabled: false });
    await request(page, 'supplier:80');
    await page
      .getByTestId('kyc-request-error')
      .filter({ hasText: 'Identity verification is not enabled for this network yet. Contact platform support to enable it.' })
      .waitFor();
    assert.deepEqual(page.errors, []);
  });
});
