// The dialer tab and the call tab in Chromium against the simulator's call
// engine: live transcripts, reloads on bursts of call events, the set-up
// check, the call timer from a start without zone, ending a call once, and
// an SMS sent without credit.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { channelsOf, inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' } });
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

async function openDialer(data = {}, as = ada()) {
  const page = await openSignedIn(env, acme, as);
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
    const page = await openDialer();
    await page.getByTestId('dialer-call').first().waitFor();
    await closeTab(page, 'native_dialer', 'dialer');
    await page.getByTestId('dialer-index').waitFor({ state: 'detached' });
    await openTab(page, 'native_dialer', 'dialer', {});
    await waitFor(async () => (await count('/api/ext_dialer/calls')) === 2, 'the second tab\u2019s calls');
    assert.equal(await count('/api/ext_dialer/onboarding-status'), 1);
    assert.equal(await page.getByText('Set up your phone system').count(), 0);

    await env.sim.control('PUT', '/control/workspaces/acme/dialer/state', { onboarded: false });
    const fresh = await openDialer();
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
