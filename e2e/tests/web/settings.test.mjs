// The settings tab in Chromium against the simulator: which sections are
// listed and shown, how openers choose one, the two layouts, the user header,
// live rights, and the general section's saves.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { requestsTo, setUp } from './harness.mjs';
import { emitHostEvent, mountLazyBlocks, openSignedIn } from './signedIn.mjs';

let env;
let acme;
let ada; // admin, given the settings keys per test
let grace; // god mode, owner
before(async () => {
  env = await setUp({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
  [acme] = env.sim.workspaces;
  ada = acme.users.find((u) => u.email === 'ada@acme.test');
  grace = acme.users.find((u) => u.email === 'grace@acme.test');
});
afterEach(async () => {
  await env.reset();
  await env.sim.control('DELETE', '/control/requests');
});
after(() => env?.tearDown());

const SECTION_KEYS = [
  'billing',
  'general',
  'security',
  'passwords',
  'team',
  'inbox',
  'download',
  'clientPortal',
  'calendars',
  'cloudAccounting',
  'agent',
  'agentGovernance',
  'agentTeams',
  'integrations',
  'groups',
  'apiAccess',
  'customDomain',
  'formData',
  'formBuilder',
  'bankAccounts',
  'support',
].map((k) => `component.settings.${k}`);
const SALL = ['component.settings', 'component.billing.topup', ...SECTION_KEYS];

// Every section's label in list order; the conditional ones need a module or a portal flag.
const ALL_SECTIONS = [
  'AI Credits',
  'Travel wallet',
  'Payments',
  'General',
  'Security',
  'Credentials',
  'Team',
  'Inbox',
  'Download Apps',
  'Client Portal',
  'Calendars',
  'Cloud Accounting',
  'Agent',
  'Agent Governance',
  'Agent Teams',
  'MCP Servers',
  'Permission Groups',
  'Connect your Agent',
  'API Access',
  'Custom Domain',
  'Form Data',
  'Form Builder',
  'Bank Accounts',
  'Client Accounts',
  'Tech Support',
];
const CONDITIONAL = ['Travel wallet', 'Inbox', 'Client Portal', 'Agent Teams', 'MCP Servers'];

const patchUser = (user, fields) => env.sim.control('PATCH', `/control/workspaces/acme/users/${user.id}`, fields);
const patchTenant = (fields) => env.sim.control('PATCH', '/control/workspaces/acme/tenant', fields);

async function until(check, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, 50));
  }
}

const entries = (page) => page.locator('[data-testid^="settings-nav-"]').evaluateAll((els) => els.map((e) => e.textContent.trim()));
const highlighted = (page) => page.locator('[data-testid^="settings-nav-"].v-list-item--active').textContent();
const shown = (page) => page.getByTestId('settings-section').getAttribute('data-section');

// The menu's settings choice, as the host sends it.
async function openSettings(user, section, size = { width: 1440, height: 900 }) {
  const page = await openSignedIn(env, acme, user, size);
  await emitHostEvent(page, 'menu:open-settings', JSON.stringify(section));
  await page.getByTestId('settings-view').waitFor();
  return page;
}

describe('navigation', () => {
  test('the menu opens its section once, highlighted, and again after moving to another section', async () => {
    const page = await openSettings(grace, 'security');
    await page.getByTestId('settings-section').waitFor();
    assert.equal(await shown(page), 'security');
    assert.equal((await highlighted(page)).trim(), 'Security');
    assert.equal(await page.locator('[data-testid="tab-chip"][data-type="settings"]').count(), 1);
    assert.deepEqual(
      await entries(page),
      ALL_SECTIONS.filter((label) => !CONDITIONAL.includes(label)),
    );
    await page.getByTestId('settings-nav-team').click();
    await until(async () => (await shown(page)) === 'team');
    await emitHostEvent(page, 'menu:open-settings', '"security"');
    await until(async () => (await shown(page)) === 'security');
    assert.equal(await page.locator('[data-testid="tab-chip"][data-type="settings"]').count(), 1);
    assert.deepEqual(page.errors, []);
  });

  const install = (ids) => env.sim.control('POST', '/control/workspaces/acme/installed-extensions', { ids });

  test('with travel, the MCP gateway and every portal flag all 25 sections are listed in order', async () => {
    await install(['ext_flights_and_stays', 'ext_mcp_gateway']);
    await patchTenant({ portal_config: { has_inbox: true, has_client_portal: true, has_agent_teams: true } });
    const page = await openSettings(grace, 'general');
    await until(async () => (await entries(page)).length === 25);
    assert.deepEqual(await entries(page), ALL_SECTIONS);
  });

  test('"MCP Servers" opens its own tab and leaves the shown section as it was', async () => {
    await install(['ext_mcp_gateway']);
    const page = await openSettings(grace, 'general');
    await until(async () => (await shown(page)) === 'general');
    await env.sim.control('DELETE', '/control/requests');
    await page.getByTestId('settings-nav-integrations').click();
    await page.locator('[data-testid="tab-chip"][data-type="native_mcp_gateway"]').waitFor();
    const synced = async () =>
      (await requestsTo(env.sim, '/api/tabs/sync')).flatMap((r) => r.body?.tabs ?? []).find((tab) => tab.type === 'native_mcp_gateway');
    const tab = await until(synced);
    assert.equal(tab.resource_id, 'native_mcp_gateway');
    await page.locator('[data-testid="tab-chip"][data-type="settings"]').click();
    await until(async () => (await shown(page)) === 'general');
    assert.equal((await highlighted(page)).trim(), 'General');
  });

  test('a hidden section asked for shows the first visible one', async () => {
    const page = await openSettings(grace, 'inbox');
    await until(async () => (await shown(page)) === 'billing');
    assert.equal((await highlighted(page)).trim(), 'AI Credits');
    assert.ok(!(await entries(page)).includes('Inbox'));
  });

  test('a user with the settings key only sees the header, no entries and an empty pane', async () => {
    await patchUser(ada, { component_access: ['component.settings'] });
    const page = await openSettings(ada, 'security');
    await page.getByTestId('settings-user').waitFor();
    assert.deepEqual(await entries(page), []);
    assert.equal(await page.getByTestId('settings-section').count(), 0);
    await new Promise((r) => setTimeout(r, 1000));
    for (const path of ['/api/user/security', '/api/tokens', '/api/team', '/api/billing/auto-topup', '/api/custom-domain']) {
      assert.deepEqual(await requestsTo(env.sim, path), [], path);
    }
  });

  test('the header shows initials and the role label', async () => {
    for (const [role, label] of [
      ['master', 'Owner'],
      [null, 'Member'],
      ['super_admin', 'Super Admin'],
    ]) {
      await patchUser(grace, { name: 'ada lovelace byron', role, avatar_url: null });
      const page = await openSettings(grace, 'general');
      assert.equal(await page.getByTestId('settings-user-initials').textContent(), 'AL');
      assert.equal(await page.getByTestId('settings-user-role').textContent(), label, `role ${role}`);
      await page.close();
    }
  });

  test('withdrawn rights remove the shown section live, without a reload', async () => {
    await patchUser(ada, { component_access: SALL });
    const page = await openSettings(ada, 'security');
    await until(async () => (await shown(page)) === 'security');
    await page.evaluate(() => (window.__marker = 1));
    // The frame joins the user's channel a moment after its start.
    await until(async () => {
      const { sockets } = await env.sim.control('GET', '/control/sockets');
      return sockets?.some((s) => s.channels.includes('private-tenant.acme_db.user.7'));
    }, 15000);
    await patchUser(ada, {
      component_access: SALL.filter((k) => k !== 'component.settings.security'),
    });
    await until(async () => (await shown(page)) === 'billing', 2000);
    assert.ok(!(await entries(page)).includes('Security'));
    assert.equal(await page.evaluate(() => window.__marker), 1);
  });

  for (const size of [
    { width: 390, height: 844 },
    { width: 1024, height: 680 },
  ]) {
    test(`at ${size.width} x ${size.height} an asked section shows its pane with a back button to the two-column list`, async () => {
      const page = await openSettings(grace, 'security', size);
      assert.equal(await page.getByTestId('settings-view').getAttribute('data-layout'), 'narrow');
      assert.equal((await page.getByTestId('settings-back').textContent()).trim(), 'Security');
      assert.equal(await page.getByTestId('settings-sidebar').count(), 0);
      await page.getByTestId('settings-back').click();
      const columns = await page.getByTestId('settings-nav').evaluate((el) => getComputedStyle(el).gridTemplateColumns.split(' ').length);
      assert.equal(columns, 2);
      assert.equal(await page.getByTestId('settings-main').count(), 0);
    });
  }

  test('at 390 x 844 the top bar opens the list first', async () => {
    const page = await openSignedIn(env, acme, grace, {
      width: 390,
      height: 844,
    });
    await page.getByTestId('settings-button').click();
    await page.getByTestId('settings-sidebar').waitFor();
    assert.equal(await page.getByTestId('settings-main').count(), 0);
  });
});

describe('general section', () => {
  const bodies = async (path) => (await requestsTo(env.sim, path)).filter((r) => r.method === 'PUT').map((r) => r.body);
  // The branding blocks mount as they come into view.
  const openBranding = async () => {
    const page = await openSettings(grace, 'general');
    await page.getByTestId('general-settings').waitFor();
    await mountLazyBlocks(page);
    return page;
  };

  test('the blocks below the fold mount as they are scrolled into view', async () => {
    const page = await openSettings(grace, 'general');
    const slot = page.getByTestId('general-branding-slot');
    await slot.waitFor({ state: 'attached' });
    assert.equal(await page.getByTestId('general-branding').count(), 0);
    await slot.scrollIntoViewIfNeeded();
    await page.getByTestId('general-branding').waitFor();
  });

  test('a typed logo background is saved with "#" in front; five digits are not saved', async () => {
    const page = await openBranding();
    const field = page.getByTestId('general-logo-bg').locator('input');
    await field.fill('1e293b');
    await field.blur();
    await until(async () => (await bodies('/api/tenant/logo-bg-color')).length === 1);
    assert.deepEqual(await bodies('/api/tenant/logo-bg-color'), [{ logo_bg_color: '#1e293b' }]);
    await field.fill('1e293');
    await field.blur();
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal((await bodies('/api/tenant/logo-bg-color')).length, 1);
  });

  test('choosing the app-icon placement rounds and pads the logo', async () => {
    await patchTenant({
      favicon_urls: { 192: `${acme.origin}/storage/branding/icon-32.svg` },
      logo_placement: 'inline',
      logo_border_radius: 0,
    });
    const page = await openBranding();
    await page.getByTestId('general-placement').click();
    await page.getByRole('option', { name: 'App icon' }).click();
    await until(async () => (await bodies('/api/tenant/logo-padding-sides')).length === 1);
    assert.deepEqual(await bodies('/api/tenant/logo-placement'), [{ logo_placement: 'app_icon' }]);
    assert.deepEqual(await bodies('/api/tenant/logo-border-radius'), [{ logo_border_radius: 22 }]);
    assert.deepEqual(await bodies('/api/tenant/logo-padding-sides'), [{ top: 5, right: 5, bottom: 5, left: 5 }]);
  });

  test('a workspace without a country code reads "Not set"; the time zone outside the list stays shown', async () => {
    await patchTenant({ country_code: null, timezone: 'Asia/Kathmandu' });
    const page = await openSettings(grace, 'general');
    assert.equal(await page.getByTestId('general-location').textContent(), 'Not set');
    assert.match(await page.getByTestId('general-timezone').textContent(), /Asia\/Kathmandu/);
  });

  test('locking branding sends the layout colours with it', async () => {
    const page = await openBranding();
    await page.getByTestId('general-branding-lock').locator('input').check();
    await until(async () => (await bodies('/api/tenant/settings')).length === 1);
    assert.deepEqual(await bodies('/api/tenant/settings'), [
      {
        branding_locked: true,
        bar_color: '#1F3A5F',
        primary_text_color: '#FFFFFF',
      },
    ]);
  });

  test('a workspace pack joins the language choice, merged by locale, and choosing it saves the language', async () => {
    await env.sim.control('PUT', '/control/workspaces/acme/language-pack-list', {
      inherited: [
        {
          locale: 'tlh',
          language_name: 'Klingon',
          native_name: 'tlhIngan Hol',
          level: 'platform',
        },
      ],
      own: [
        {
          id: 41,
          locale: 'tlh',
          language_name: 'Klingon TNG',
          native_name: 'tlhIngan Hol',
          status: 'completed',
        },
      ],
    });
    const page = await openSettings(grace, 'general');
    await page.getByTestId('general-language').click();
    // The list renders what is in view: the packs follow the built-in locales at its end.
    // read the options in the same pass that finds them: the list redraws as it scrolls
    let klingon = [];
    await until(async () => {
      await page.locator('.v-overlay--active').evaluate((root) => {
        for (const el of [root, ...root.querySelectorAll('*')]) if (el.scrollHeight > el.clientHeight + 1) el.scrollTop = el.scrollHeight;
      });
      klingon = (await page.getByRole('option').allTextContents()).filter((o) => o.includes('Klingon'));
      return klingon.length > 0;
    });
    assert.deepEqual(klingon, ['Klingon TNG (tlhIngan Hol)']);
    await page
      .getByRole('option', { name: /Klingon TNG/ })
      .first()
      .click({ timeout: 2000 })
      .catch(async () => {
        await page.locator('.v-overlay--active .v-list').first().evaluate((el) => (el.scrollTop = el.scrollHeight));
        await page.getByRole('option', { name: /Klingon TNG/ }).first().click();
      });
    await until(async () => (await requestsTo(env.sim, '/api/user')).some((r) => r.method === 'PUT'));
    assert.deepEqual(
      (await requestsTo(env.sim, '/api/user')).filter((r) => r.method === 'PUT').map((r) => r.body),
      [{ language: 'tlh' }],
    );
  });
});
