// The AI call centre tab in Chromium against the simulator's call engine: a
// live call's transcript and tool chips following the engine, ending the call,
// closing the tab without silencing the dialer tab's and the phone dialog's
// listeners on "dialer-calls", a burst of call events coalesced into at most
// two reloads, and a campaign launched over the deals of a stage.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asUser, browserSuite, requestsTo } from './harness.mjs';
import { channelsOf, inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = () => user('grace@acme.test');
const CALLS_CHANNEL = 'private-tenant.acme_db.dialer-calls';

const play = (callId, events, gap_ms = 0) =>
  env.sim.control('POST', `/control/workspaces/acme/dialer/calls/${callId}/events`, { events, gap_ms });
const joined = (page, channel) => waitFor(async () => (await channelsOf(env, page)).includes(channel), channel);
const requests = async (path, method = 'GET') => (await requestsTo(env.sim, path)).filter((r) => r.method === method);
const openTab = (page, type, id, data = {}) =>
  inStore(page, 'tabs', (tabs, [type, id, data]) => void tabs.openTab(type, id, data, { preview: false }), [type, id, data]);
const closeTab = (page, type, id) => inStore(page, 'tabs', (tabs, [type, id]) => void tabs.closeTab(tabs.getTab(type, id).id), [type, id]);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function openCallCenter(page) {
  page ??= await openSignedIn(env, acme, grace());
  await openTab(page, 'native_call_center', 'native_call_center', { name_key: 'ext_call_center.title' });
  await page.getByTestId('call-center-view').waitFor();
  await page.getByTestId('call-center-call-call-live').waitFor();
  await joined(page, CALLS_CHANNEL);
  return page;
}

describe('the call centre', () => {
  test('a live call’s transcript follows the call engine with its tool chips; ending it drops it from the live list', async () => {
    const page = await openCallCenter();
    const transcript = page.getByTestId('call-center-transcript');
    await transcript.filter({ hasText: 'Nothing said yet' }).waitFor();
    assert.equal((await page.getByTestId('call-center-metric-activeCampaigns').textContent()).trim(), '1');
    assert.equal((await page.getByTestId('call-center-metric-spend').textContent()).trim(), '$12.50');

    await play(
      'call-live',
      [
        { type: 'transcript_partial', payload: { speaker: 'agent', text: 'Hello, this is Acme.', partial: false } },
        { type: 'transcript_partial', payload: { speaker: 'caller', text: 'Hi, move me on please.', partial: false } },
        {
          type: 'transcript_partial',
          payload: { speaker: 'agent', text: 'Done.', partial: false, tool_calls: [{ function: { name: 'deals.move_stage' } }, { tool: 'send_sms' }] },
        },
      ],
      150,
    );
    await page.getByTestId('call-center-line').filter({ hasText: 'Done.' }).waitFor();
    const lines = (await page.getByTestId('call-center-line').allTextContents()).map((s) => s.replace(/\s+/g, ' ').trim());
    assert.deepEqual(lines.slice(0, 2), ['Agent: Hello, this is Acme.', 'Caller: Hi, move me on please.']);
    assert.match(lines[2], /^Agent: Done\./);
    assert.equal(lines.length, 3);
    assert.deepEqual((await page.getByTestId('call-center-tool').allTextContents()).map((s) => s.trim()), ['deals.move_stage', 'send_sms']);

    await page.getByTestId('call-center-end').click();
    await page.getByTestId('call-center-call-call-live').waitFor({ state: 'detached' });
    await page.getByText('Choose a call to follow its transcript').waitFor();
    assert.equal((await requests('/api/ext_dialer/calls/call-live/end', 'POST')).length, 1);
    assert.deepEqual(page.errors, []);
  });

  test('closing the tab stops its poll and leaves the dialer tab’s and the phone dialog’s listeners hearing call events', async () => {
    await env.sim.control('POST', '/control/workspaces/acme/dialer/calls', { id: 'call-cc', status: 'in_progress' });
    const page = await openSignedIn(env, acme, grace());
    await openTab(page, 'native_dialer', 'dialer');
    await page.getByTestId('dialer-index').waitFor();
    await waitFor(() => inStore(page, 'phoneDialog', (phone) => phone?.openPhone() ?? null), 'the phone store');
    await page.getByTestId('phone-pane-recent').click();
    await page.getByTestId('phone-recent').waitFor();
    // the dialog stays open over the tabs while the call centre comes to the front
    await openCallCenter(page);

    await closeTab(page, 'native_call_center', 'native_call_center');
    await page.getByTestId('call-center-view').waitFor({ state: 'detached' });
    await page.getByTestId('dialer-index').waitFor();
    const closedAt = Date.now();
    await joined(page, CALLS_CHANNEL);
    await env.sim.control('DELETE', '/control/requests');
    await play('call-cc', [{ type: 'agent_thinking' }]);
    const calls = async (limit) => (await requests('/api/ext_dialer/calls')).filter((r) => new URLSearchParams(r.query).get('limit') === limit);
    await waitFor(async () => (await calls('50')).length >= 1, 'the dialer tab’s reload');
    await waitFor(async () => (await calls('25')).length >= 1, 'the phone dialog’s reload');
    assert.ok((await channelsOf(env, page)).includes(CALLS_CHANNEL));
    // past a poll's interval since closing, the call centre has asked nothing more
    await sleep(Math.max(0, closedAt + 4800 - Date.now()));
    assert.equal((await requests('/api/ext_dialer/active-calls')).length, 0);
    assert.deepEqual(page.errors, []);
  });

  test('a burst of 50 call events makes at most two reloads', async () => {
    await env.sim.control('POST', '/control/workspaces/acme/dialer/calls', { id: 'call-burst', status: 'in_progress', contact_name: 'Aaron Burst' });
    const page = await openCallCenter();
    await env.sim.control('DELETE', '/control/requests');
    await play(
      'call-burst',
      Array.from({ length: 50 }, (_, i) => ({ type: 'agent_thinking', payload: { n: i } })),
    );
    await waitFor(async () => (await requests('/api/ext_dialer/active-calls')).length >= 1, 'a reload after the burst');
    await sleep(1500);
    const reloads = (await requests('/api/ext_dialer/active-calls')).length;
    assert.ok(reloads >= 1 && reloads <= 2, `${reloads} reloads`);
    assert.ok((await requests('/api/ext_dialer/calls/call-live')).length <= 2);
    assert.deepEqual(page.errors, []);
  });

  test('a campaign over a stage calls the deals with a phone, sends the request the brief builds and shows the campaigns', async () => {
    // the first deal of "Qualified" gets a phone on its second key contact; the stage's others have none
    await asUser(env.sim, acme, grace(), 'PUT', '/api/deals/deal-002', {
      key_contacts: [{ name: 'No phone' }, { name: 'Pat', phone: '+447700900777' }],
    });
    const page = await openCallCenter();
    await page.getByTestId('call-center-new').click();
    await page.getByTestId('call-center-dialog').waitFor();
    await page.getByTestId('call-center-stages').click();
    await page.getByRole('option', { name: 'Qualified', exact: true }).click();
    await page.keyboard.press('Escape');
    await page.getByTestId('call-center-selection').filter({ hasText: '1 deals to call' }).waitFor();
    await page.getByTestId('call-center-task').locator('textarea').first().fill('Book a demo with every qualified deal');
    await page.getByTestId('call-center-draft').click();
    await page.getByTestId('call-center-objective').waitFor();
    await page.getByTestId('call-center-launch').click();
    await page.getByTestId('call-center-view-campaigns').and(page.locator('[aria-selected="true"]')).waitFor();
    const [sent] = await requests('/api/ext_dialer/batches', 'POST');
    assert.equal(sent.body.purpose, 'Outbound campaign');
    assert.deepEqual(sent.body.items.map((i) => i.phone_number), ['+447700900777']);
    assert.equal(typeof sent.body.items[0].deal_id, 'string');
    assert.deepEqual(sent.body.brief.talking_points, ['Remind them of the open item', 'Offer a new date']);
    assert.deepEqual(sent.body.brief.allowed_stage_moves, ['Lead', 'Qualified', 'Proposal', 'Closed Won']);
    assert.match(sent.body.objective, /\nCover: Remind them of the open item; Offer a new date\nNever break: /);
    assert.equal(sent.body.enabled_tools.book_meeting, true);
    assert.deepEqual(page.errors, []);
  });
});
