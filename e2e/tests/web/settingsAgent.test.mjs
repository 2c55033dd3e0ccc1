// The agent, agent governance and agent-team sections in Chromium against
// the simulator: inbox defaults, the mail preview, the governance buckets,
// the voice preview with and without agents, and saves made during a save.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { emitHostEvent, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';
import { WORKSPACES } from '../../../simulator/src/fixtures/workspaces.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const ada = user('ada@acme.test');

const control = (method, path, body) => env.sim.control(method, path, body);
const seeded = WORKSPACES.find((w) => w.slug === 'acme').users.find((u) => u.id === 7).component_access;
const KEYS = ['component.settings', 'component.agents', ...['agent', 'agentGovernance', 'agentTeams'].map((s) => `component.settings.${s}`)];

async function openSection(section, testId) {
  await control('PATCH', `/control/workspaces/acme/users/${ada.id}`, { component_access: [...seeded, ...KEYS] });
  await control('PATCH', '/control/workspaces/acme/tenant', { portal_config: { has_agent_teams: true } });
  const page = await openSignedIn(env, acme, ada);
  await emitHostEvent(page, 'menu:open-settings', `"${section}"`);
  await page.getByTestId(testId).waitFor();
  return page;
}
// What was sent to `path`, oldest first (reads carry no body).
const bodies = async (path) => (await requestsTo(env.sim, path)).filter((r) => r.method !== 'GET').map((r) => r.body);
const inbox = (page, id) => page.locator(`[data-testid="agent-inbox"][data-inbox="${id}"]`);

describe('the agent section', () => {
  test('enabling a second inbox keeps the default; disabling the default passes it to the one left', async () => {
    const page = await openSection('agent', 'agent-settings');
    await inbox(page, 'inb-b').getByTestId('agent-inbox-enabled').locator('input').check();
    await waitFor(async () => (await bodies('/api/user/agent-settings/inbox/inb-b')).length === 1, 'inbox B saved');
    await inbox(page, 'inb-a').getByTestId('agent-inbox-enabled').locator('input').uncheck();
    await waitFor(async () => (await bodies('/api/user/agent-settings/default-inbox')).length === 1, 'default changed');
    assert.deepEqual(await bodies('/api/user/agent-settings/default-inbox'), [{ inbox_id: 'inb-b' }]);
    assert.deepEqual(await bodies('/api/user/agent-settings/inbox/inb-a'), [{ enabled: false, sign_off_name: 'Ada' }]);
    assert.equal(await inbox(page, 'inb-b').getByTestId('agent-inbox-default').locator('input').isChecked(), true);
  });

  test('the sign-off style "none" drops the closing from the preview', async () => {
    const page = await openSection('agent', 'agent-settings');
    const closing = page.getByTestId('agent-preview-closing');
    assert.equal((await closing.innerText()).trim(), 'Kind regards,\nAda');
    await page.getByTestId('agent-sign-off').click();
    await page.locator('.v-overlay .v-list-item').filter({ hasText: 'None' }).click();
    await closing.waitFor({ state: 'detached' });
    assert.doesNotMatch(await page.getByTestId('agent-mail-preview').innerText(), /Kind regards/);
    await waitFor(async () => (await bodies('/api/user/agent-settings')).some((b) => b.sign_off_style === 'none'), 'style saved');
  });

  test('an edit made while a save runs goes out afterwards with the latest values', async () => {
    const page = await openSection('agent', 'agent-settings');
    await control('POST', '/control/faults', { method: 'PUT', path: '/api/user/agent-settings', delayMs: 1500, count: 1 });
    await page.getByTestId('agent-name').locator('input').fill('Ava');
    await page.getByTestId('agent-pronunciation').locator('input').click(); // leaves the name: the slow save starts
    await waitFor(async () => (await requestsTo(env.sim, '/api/user/agent-settings')).some((r) => r.method === 'PUT'), 'first save sent');
    await page.getByTestId('agent-pronunciation').locator('input').fill('AY-da');
    await page.getByTestId('agent-name').locator('input').click();
    await waitFor(async () => (await bodies('/api/user/agent-settings')).length === 2, 'trailing save sent', 15_000);
    const [first, last] = await bodies('/api/user/agent-settings');
    assert.deepEqual([first.agent_name, first.name_pronunciation, last.agent_name, last.name_pronunciation], ['Ava', '', 'Ava', 'AY-da']);
  });

  test('the voice preview speaks through the first agent, and does nothing without one', async () => {
    const page = await openSection('agent', 'agent-settings');
    await page.getByTestId('agent-voice-preview').click();
    const speak = await waitFor(async () => (await env.sim.control('GET', '/control/requests')).requests.find((r) => /^\/api\/agents\/\d+\/speak$/.test(r.path)), 'speech asked for');
    assert.equal(speak.body.model, 'gpt-4o-mini-tts');
    assert.match(speak.body.instructions, /^Talk like a sharp, friendly chat partner/);

    for (const id of [1141, 1142]) await control('POST', `/control/agents/${id}/forget`, { workspace: 'acme' });
    await control('DELETE', '/control/requests');
    await page.getByTestId('agent-voice-preview').click();
    await waitFor(async () => (await requestsTo(env.sim, '/api/agents')).length === 1, 'agents listed');
    await page.getByTestId('agent-voice-preview').locator('.v-btn__loader').waitFor({ state: 'detached' });
    const requests = (await env.sim.control('GET', '/control/requests')).requests;
    assert.equal(requests.filter((r) => r.path.endsWith('/speak')).length, 0);
    assert.equal(await page.getByTestId('agent-settings').locator('.v-alert, .v-messages__message').count(), 0);
  });
});

describe('agent governance and team defaults', () => {
  test('a bucket of "always" and "ask" reads Custom; setting it Off denies each of its tools', async () => {
    const page = await openSection('agentGovernance', 'agent-governance-settings');
    await page.getByTestId('governance-all-enabled').waitFor();
    await page.getByTestId('governance-manage').click();
    const bucket = page.locator('[data-group="core_contacts"] [data-testid="governance-bucket"][data-bucket="write"]');
    assert.equal((await bucket.getByTestId('governance-bucket-mode').innerText()).trim(), 'Custom');
    await bucket.getByTestId('governance-bucket-switch').locator('[data-mode="deny"]').click();
    assert.equal((await bucket.getByTestId('governance-bucket-mode').innerText()).trim(), 'Off');
    await page.getByTestId('governance-search').locator('input').fill('DRAFT');
    assert.deepEqual(await page.getByTestId('governance-tool').evaluateAll((els) => els.map((e) => e.dataset.tool)), ['draftEmail']);
    await page.getByTestId('governance-save').click();
    await page.getByTestId('governance-dialog').waitFor({ state: 'detached' });
    const [{ modes }] = await bodies('/api/agent-tool-permissions');
    assert.deepEqual(modes, {
      searchContacts: 'always',
      createContact: 'deny',
      updateContact: 'deny',
      deleteContact: 'ask',
      readInbox: 'always',
      sendEmail: 'ask',
      draftEmail: 'always',
    });
    const row = page.locator('[data-testid="governance-summary-row"][data-module="core_contacts"]');
    assert.equal((await row.getByTestId('governance-summary-count').innerText()).trim(), '2 of 4 enabled');
  });

  test('team defaults: the budget saves on leaving the field, modules on each toggle', async () => {
    const page = await openSection('agentTeams', 'agent-teams-settings');
    await page.getByTestId('agent-teams-budget').locator('input').fill('12.345');
    await page.locator('[data-testid="agent-teams-module"][data-module="ext_tasks"] input').check();
    await waitFor(async () => (await bodies('/api/agent-teams/defaults')).length === 2, 'both saved');
    assert.deepEqual(await bodies('/api/agent-teams/defaults'), [{ default_daily_budget_local: 12.345 }, { default_extensions: ['ext_tasks'] }]);
    await waitFor(async () => (await page.getByTestId('agent-teams-budget').locator('input').inputValue()) === '12.35', 'server budget shown');
  });
});
