// The dialer tab and the call tab in Chromium against the simulator's call
// engine: live transcripts, reloads on bursts of call events, the set-up
// check, the call timer from a start without zone, ending a call once, and
// an SMS sent without credit.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { channelsOf, inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const ada = () => user('ada@acme.test');
const CALLS_CHANNEL = 'private-tenant.acme_db.dialer-calls';

const openTab = (page, type, id, data) =>
  inStore(page, 'tabs', (tabs, [type, id, data]) => void tabs.openTab(type, id, data, { preview: false }), [type, id, data]);
const closeTab = (page, type, id) =>
  inStore(page, 'tabs', (tabs, [type, id]) => void tabs.closeTab(tabs.getTab(type, id).id), [type, id]);
const play = (callId, events, gap_ms = 0) =>
  env.sim.control('POST', `/control/workspaces/acme/dialer/calls/${callId}/events`, { events, gap_ms });
const joined = (page, channel) => waitFor(async () => (await channelsOf(env, page)).includes(channel), channel);
const count = async (path) => (await requestsTo(env.sim, path)).length;

async function openDialer(data = {}, as = ada(), { fresh = false } = {}) {
  const page = await openSignedIn(env, acme, as, { fresh });
  await openTab(page, 'native_dialer', 'dialer', data);
  await page.getByTestId('dialer-index').waitFor();
  return page;
}

async function openCall(callId) {
  const page = await openSignedIn(env, acme, ada());
  await openTab(page, 'dialer_call', callId, { name: callId });
  await page.getByTestId('dialer-call-name').waitFor();
  await joined(page, `private-dialer-call.${callId}`);
  return page;
}

describe('a live call', () => {
  test('a partial line then the final one from the same speaker leave one line', async () => {
    const page = await openCall('call-live');
    await play('call-live', [
      { type: 'agent_speaking', payload: {} },
      { type: 'transcript_partial', payload: { speaker: 'agent', text: 'Hello, this', partial: true } },
      { type: 'transcript_partial', payload: { speaker: 'agent', text: 'Hello, this is Acme.', partial: false } },
    ]);
    await page.getByTestId('dialer-transcript-text').filter({ hasText: 'Hello, this is Acme.' }).waitFor();
    assert.equal(await page.getByTestId('dialer-transcript-line').count(), 1);
    assert.equal(await page.getByTestId('dialer-agent-state').getAttribute('data-state'), 'speaking');
    assert.deepEqual(page.errors, []);
  });

  test('the timer counts from a start written without a zone as UTC', async () => {
    // a start 65 s ago as the server writes it: "YYYY-MM-DD HH:MM:SS", UTC, no zone
    const started = new Date(Date.now() - 65_000).toISOString().slice(0, 19).replace('T', ' ');
    await env.sim.control('POST', '/control/workspaces/acme/dialer/calls', { id: 'call-zoneless', status: 'in_progress', started_at: started });
    const page = await openSignedIn(env, acme, ada());
    // east of UTC, a start read as local time would be hours off
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setTimezoneOverride', { timezoneId: 'Asia/Tokyo' });
    await openTab(page, 'dialer_call', 'call-zoneless', { name: 'call-zoneless' });
    const timer = page.getByTestId('dialer-call-timer');
    await timer.waitFor();
    const seconds = async () => {
      const [m, s] = (await timer.textContent()).split(':').map(Number);
      return m * 60 + s;
    };
    const first = await seconds();
    assert.ok(first >= 65 && first < 65 + 60, `timer at ${first} s`);
    await waitFor(async () => (await seconds()) > first, 'the timer to tick');
  });

  test('"End call" posts once however often it is clicked, and the call tab shows it cancelled', async () => {
    const page = await openCall('call-live');
    const end = '/api/ext_dialer/calls/call-live/end';
    await env.sim.control('POST', '/control/faults', { method: 'POST', path: end, delayMs: 800 });
    await page.getByTestId('dialer-call-end').dblclick();
    await page.getByTestId('dialer-call-end').click({ timeout: 300 }).catch(() => {});
    await page.getByTestId('dialer-call-view-status').filter({ hasText: 'Cancelled' }).waitFor();
    assert.equal(await page.getByTestId('dialer-call-controls').count(), 0);
    assert.equal(await count(end), 1);
  });
});

describe('the dialer tab', () => {
  test('the live line follows the call, and "End call" in the list posts once', async () => {
    const page = await openDialer();
    const live = page.getByTestId('dialer-live-call').filter({ hasText: 'Mia Jones' });
    await live.waitFor();
    await joined(page, 'private-dialer-call.call-live');
    await play('call-live', [{ type: 'transcript_partial', payload: { speaker: 'caller', text: 'Friday is fine', partial: true } }]);
    await live.getByTestId('dialer-live-line').filter({ hasText: 'Caller: Friday is fine' }).waitFor();

    const end = '/api/ext_dialer/calls/call-live/end';
    await env.sim.control('POST', '/control/faults', { method: 'POST', path: end, delayMs: 800 });
    await live.getByTestId('dialer-end-call').dblclick();
    await waitFor(async () => (await count(end)) === 1, 'the end request');
    // the server's ending event reloads the log, and the call is no longer live
    await page.getByTestId('dialer-live').waitFor({ state: 'detached' });
    assert.equal(await count(end), 1);
    assert.equal(await inStore(page, 'tabs', (tabs) => tabs.activeTab?.type), 'native_dialer');
    assert.deepEqual(page.errors, []);
  });

  test('two call events within 400 ms make one reload', async () => {
    const page = await openDialer();
    await page.getByTestId('dialer-call').first().waitFor();
    await joined(page, CALLS_CHANNEL);
    await env.sim.control('DELETE', '/control/requests');
    await play('call-done', [{ type: 'call_summary' }, { type: 'call_qa' }], 100);
    await waitFor(async () => (await count('/api/ext_dialer/calls')) === 1, 'the reload after the burst');
    await play('call-done', [{ type: 'call_qa' }]);
    await waitFor(async () => (await count('/api/ext_dialer/calls')) === 2, 'the reload after a later event');
    assert.equal(await count('/api/ext_dialer/calls'), 2);
    assert.equal(await count('/api/ext_dialer/batches'), 2);
  });

  test('the set-up check is asked once per page; not set up, it offers the set-up view', async () => {
    // the answer is kept for the page's life, so each page here is one of its own
    const page = await openDialer({}, ada(), { fresh: true });
    await page.getByTestId('dialer-call').first().waitFor();
    await closeTab(page, 'native_dialer', 'dialer');
    await page.getByTestId('dialer-index').waitFor({ state: 'detached' });
    await openTab(page, 'native_dialer', 'dialer', {});
    await waitFor(async () => (await count('/api/ext_dialer/calls')) === 2, 'the second tab\u2019s calls');
    assert.equal(await count('/api/ext_dialer/onboarding-status'), 1);
    assert.equal(await page.getByText('Set up your phone system').count(), 0);

    await env.sim.control('PUT', '/control/workspaces/acme/dialer/state', { onboarded: false });
    const fresh = await openDialer({}, ada(), { fresh: true });
    await fresh.getByText('Before you can make or receive calls, you need to set up a phone number and create a voice agent.').waitFor();
    await fresh.getByTestId('dialer-open-setup').click();
    await fresh.getByTestId('dialer-setup').waitFor();
  });

  test('out of credit, an SMS adds the system line and opens the top-up', async () => {
    await env.sim.control('PUT', '/control/workspaces/acme/dialer/state', { sms_out_of_credit: true });
    // the owner, who may top up
    const page = await openDialer({ initialView: 'sms' }, user('grace@acme.test'));
    await page.getByTestId('sms-conversation').filter({ hasText: '+447700900123' }).click();
    await page.getByTestId('sms-message').filter({ hasText: 'Thanks, Friday works.' }).waitFor();
    await page.getByTestId('sms-body').locator('textarea').first().fill('See you Friday');
    await page.getByTestId('sms-send').click();
    await page.getByTestId('sms-system-line').filter({ hasText: "You're out of AI credits. Top up to send." }).waitFor();
    await page.getByTestId('recharge-modal').waitFor();
    const [sent] = await requestsTo(env.sim, '/api/ext_dialer/sms').then((r) => r.filter((x) => x.method === 'POST'));
    assert.deepEqual(sent.body, { to_number: '+447700900123', body: 'See you Friday' });
  });
});

describe('the phone set-up', () => {
  const setup = (fields) => env.sim.control('PUT', '/control/workspaces/acme/dialer/setup', fields);
  const settingsPuts = async () => (await requestsTo(env.sim, '/api/ext_dialer/settings')).filter((r) => r.method === 'PUT');

  async function openSettings(data = {}) {
    const page = await openSignedIn(env, acme, ada());
    await openTab(page, 'dialer_settings', 'main', data);
    await page.locator('[data-testid="dialer-settings"][data-loaded="true"]').waitFor();
    return page;
  }

  test('business details go for review with a GB postcode in its standard form; once approved, the number step follows', async () => {
    await setup({ onboarded: false, has_number: false });
    const page = await openSettings();
    const wizard = page.getByTestId('number-wizard');
    await wizard.getByTestId('business-details').waitFor();
    assert.equal(await wizard.getAttribute('data-step'), '1');
    // prefilled from the workspace and the signed-in user
    assert.equal(await page.getByTestId('details-company').locator('input').inputValue(), 'Acme Test Ltd');
    assert.equal(await page.getByTestId('details-first-name').locator('input').inputValue(), 'Ada');
    await page.getByTestId('details-registration').locator('input').fill('12345678');
    await page.getByTestId('details-website').locator('input').fill('acme.test');
    await page.getByTestId('address-line1').locator('input').fill('Test Street');
    await page.getByTestId('address-city').locator('input').fill('London');
    await page.getByTestId('address-postcode').locator('input').fill('sw1a1aa');
    await page.getByTestId('address-phone').locator('input').fill('7700900111');
    await page.getByTestId('wizard-continue').click();
    await page.getByTestId('wizard-review-message').filter({ hasText: 'Your business details were sent to the regulator for review.' }).waitFor();
    const [sent] = await requestsTo(env.sim, '/api/ext_dialer/phone-numbers/submit-bundle');
    assert.deepEqual(
      [sent.body.country, sent.body.address.postcode, sent.body.address.website, sent.body.address.rep_phone, sent.body.address.registration_number],
      ['GB', 'SW1A 1AA', 'https://acme.test', '+44 7700900111', '12345678'],
    );

    // opened again while in review, the notice stands; approved by the regulator, the number step follows
    const again = await openSettings();
    await again.getByTestId('wizard-review').waitFor();
    await env.sim.control('PUT', '/control/workspaces/acme/dialer/bundle', { status: 'twilio-approved' });
    const approved = await openSettings();
    await approved.getByTestId('wizard-voice').waitFor();
    await approved.getByTestId('number-search-go').click();
    // the provider's number without voice is not offered
    await waitFor(async () => (await approved.getByTestId('number-result').count()) === 2, 'two numbers with voice');
    assert.equal(await approved.getByTestId('number-price').first().textContent(), '£1.60 a month');
    await approved.getByTestId('number-choose').first().click();
    await approved.getByTestId('wizard-mobile').waitFor();
    const [made] = await requestsTo(env.sim, '/api/ext_dialer/phone-numbers/provision');
    // a new page knows the business details from the workspace again
    assert.deepEqual(
      [made.body.phone_number, made.body.type, made.body.address.company_name, made.body.address.country_code],
      ['+44161900100', 'Local', 'Acme Test Ltd', 'GB'],
    );
    await approved.getByTestId('wizard-skip').click();
    await approved.getByTestId('phone-settings').waitFor();
    assert.equal((await settingsPuts()).at(-1).body.onboarded, true);
    assert.deepEqual(approved.errors, []);
  });

  test('out of credit, a chosen number says what it needs and offers a top-up', async () => {
    await setup({ onboarded: false, has_number: false, provision_error: 'insufficient_credits' });
    const page = await openSettings();
    await page.getByTestId('wizard-country').waitFor();
    // a country without business details goes straight on to the number
    await page.getByTestId('address-country').locator('input:not([type="hidden"])').fill('United States');
    await page.getByRole('option', { name: /United States/ }).click();
    await page.getByTestId('wizard-continue').click();
    await page.getByTestId('number-area-code').waitFor();
    await page.getByTestId('number-contains').locator('input').fill('0415');
    await page.getByTestId('number-search-go').click();
    await page.getByTestId('number-choose').first().click();
    await page
      .getByTestId('number-credit')
      .filter({ hasText: 'Not enough credit for the first month. You need £1.60. Your balance is £0.00.' })
      .waitFor();
    const [searched] = await requestsTo(env.sim, '/api/ext_dialer/phone-numbers/available');
    assert.equal(new URLSearchParams(searched.query).get('contains'), '415');
  });

  test('with the text-message intent a set-up workspace without a messaging number opens on the mobile step', async () => {
    const page = await openSettings({ intent: 'sms' });
    await page.getByTestId('wizard-mobile').waitFor();
    assert.deepEqual(await page.getByTestId('wizard-step').allTextContents(), ['1. Country', '2. Mobile']);
    await page.getByTestId('wizard-same-number').waitFor();
  });

  test('a limit saved only in seconds shows in minutes, and "disabled" saves inbound as not enabled', async () => {
    await setup({ settings: { max_duration_seconds: 900 } });
    const page = await openSettings();
    await page.getByTestId('phone-settings').waitFor();
    assert.match(await page.getByTestId('settings-call-limit').textContent(), /15 minutes/);
    await page.locator('[data-testid="settings-inbound-mode"][data-mode="disabled"]').click();
    await page.getByTestId('settings-disabled-message').waitFor();
    await page.getByTestId('settings-saved').waitFor();
    const saved = (await settingsPuts()).at(-1).body;
    assert.deepEqual([saved.inbound_mode, saved.inbound_enabled, saved.max_duration_seconds], ['disabled', false, 900]);
    assert.deepEqual(saved.hybrid_ring_hours, saved.business_hours);
    assert.deepEqual(page.errors, []);
  });

  test('the do-not-call list needs a number and shows the server\u2019s refusal', async () => {
    const page = await openSettings();
    await page.getByTestId('dnc-entry').filter({ hasText: '+447700900999' }).waitFor();
    await page.getByTestId('dnc-add').click();
    await page.getByTestId('dnc-error').filter({ hasText: 'Phone number is required.' }).waitFor();
    await page.getByTestId('dnc-number').locator('input').fill('+447700900999');
    await page.getByTestId('dnc-add').click();
    await page.getByTestId('dnc-error').filter({ hasText: 'This number is already on the list.' }).waitFor();
    await page.getByTestId('dnc-number').locator('input').fill('+447700900777');
    await page.getByTestId('dnc-add').click();
    await page.getByTestId('dnc-entry').filter({ hasText: '+447700900777' }).waitFor();
    await page.getByTestId('dnc-search').locator('input').fill('777');
    await waitFor(async () => (await page.getByTestId('dnc-entry').count()) === 1, 'the search to leave one entry');
  });
});
