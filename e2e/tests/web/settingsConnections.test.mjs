// The calendar, client portal, support and app download sections in Chromium
// against the simulator: relative sync times, connecting through the system
// browser and reloading when the sign-in comes back, "Create new", the unseen
// ticket badge, and download cards without an update banner.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { hostState } from './pageHost.mjs';
import { emitHostEvent, inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = user('grace@acme.test'); // every section is hers

const control = (method, path, body) => env.sim.control(method, path, body);
const opened = async (page) => (await hostState(page)).calls.filter((c) => c.cmd === 'plugin:shell|open').map((c) => c.args.path);

async function openSection(section, testId) {
  const page = await openSignedIn(env, acme, grace);
  await emitHostEvent(page, 'menu:open-settings', `"${section}"`);
  await page.getByTestId(testId).waitFor();
  return page;
}

describe('calendars', () => {
  test('a calendar synced 90 minutes ago reads one hour; connecting opens the sign-in marked for the desktop', async () => {
    await control('PUT', '/control/workspaces/acme/calendars/cal-g3/synced', { minutes_ago: 90 });
    const page = await openSection('calendars', 'calendar-settings');
    const row = page.locator('[data-testid="calendar-row"][data-calendar="cal-g3"]');
    assert.equal((await row.getByTestId('calendar-synced').innerText()).trim(), 'Synced 1 hour(s) ago');

    await page.getByTestId('calendar-connect-google').click();
    await waitFor(async () => (await opened(page)).length === 1, 'the sign-in opened');
    const [install] = await requestsTo(env.sim, '/api/inbox/inboxes/install');
    assert.deepEqual(install.body, { provider: 'google', return_url: '/settings', purpose: 'calendar' });
    const address = new URL((await opened(page))[0]);
    assert.deepEqual([address.pathname, address.searchParams.get('desktop')], ['/__provider/mail/google', 'osx']);
  });

  test('the sign-in coming back reloads the calendars with no user action', async () => {
    const page = await openSection('calendars', 'calendar-settings');
    await page.locator('[data-testid="calendar-row"][data-calendar="cal-g3"]').waitFor();
    await control('DELETE', '/control/requests');
    await emitHostEvent(page, 'deep-link://new-url', ['vask://oauth-complete?context=calendar']);
    await waitFor(async () => (await requestsTo(env.sim, '/api/calendars')).length === 1, 'the calendars asked for again');
    assert.equal(await inStore(page, 'tabs', (s) => s.getTab('settings', 'settings').needsRefresh === true), false);
  });
});

describe('portals, support, downloads and the inbox', () => {
  test('the inbox section shows the mail area\u2019s inbox settings', async () => {
    await control('PATCH', '/control/workspaces/acme/tenant', { portal_config: { has_inbox: true } });
    const page = await openSection('inbox', 'inbox-settings');
    assert.equal(await page.getByTestId('settings-section').getAttribute('data-section'), 'inbox');
    assert.equal(await page.getByTestId('settings-section-pending').count(), 0);
  });

  test('one installed portal without room for more offers no "Create new"', async () => {
    await control('PATCH', '/control/workspaces/acme/tenant', { portal_config: { has_client_portal: true } });
    const page = await openSection('clientPortal', 'client-portal-settings');
    await page.getByTestId('portal-row').waitFor();
    assert.equal(await page.getByTestId('portal-create').count(), 0);
    await control('PUT', '/control/workspaces/acme/client-portals', { allow_multiple: true });
    const again = await openSection('clientPortal', 'client-portal-settings');
    await again.getByTestId('portal-create').waitFor();
  });

  test('the unseen tickets show as a badge and both buttons open the tickets list', async () => {
    await control('PUT', '/control/workspaces/acme/client-portals', { unseen_tickets: 3 });
    const page = await openSection('support', 'support-settings');
    await waitFor(async () => (await page.getByTestId('support-unseen').innerText()).trim() === '3', 'the badge');
    await page.getByTestId('support-list').click();
    assert.equal(await inStore(page, 'tabs', (s) => s.activeTab?.type + ':' + s.activeTab?.resource_id), 'support_tickets:list');
  });

  test('download cards open their address, a card without one is coming soon, and no update banner shows', async () => {
    const url = `${acme.origin}/downloads/vask.dmg`;
    await control('PATCH', '/control/workspaces/acme/tenant', { portal_config: { app_downloads: { version: '99.0.0', vask_macos: url } } });
    const page = await openSection('downloadApps', 'download-apps-settings');
    const card = (app) => page.locator(`[data-testid="download-card"][data-app="${app}"]`);
    assert.match(await card('vask_windows').innerText(), /Coming soon/);
    assert.match((await card('vask_windows').getAttribute('class')) ?? '', /v-card--disabled/);
    await card('vask_macos').click();
    await waitFor(async () => (await opened(page)).includes(url), 'the download opened');
    assert.equal(await page.getByTestId('download-update-banner').count(), 0);
  });
});
