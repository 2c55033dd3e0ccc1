// The agent and record-form sections' server side: agent settings and inbox
// use per user, the workspace's tool modes and their summary, agent-team
// defaults, form prefixes and the bank-detail layouts.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
afterEach(() => sim.control('POST', '/control/reset'));
after(() => sim?.stop());

const as =
  (email) =>
  (path, opts = {}) =>
    call(sim, path, { token: user(sim, 'acme', email).token, ...opts });
const ada = as('ada@acme.test');
const mia = as('mia@acme.test'); // not an administrator
const put = (who, path, body) => who(path, { method: 'PUT', body });

describe('agent settings', () => {
  test('identity and style are kept per user; the team lists every member', async () => {
    const saved = await put(ada, '/api/user/agent-settings', {
      agent_name: 'Ava',
      tone: 'friendly',
      sign_off_style: 'none',
      preferred_name: 'Ada',
      name_pronunciation: 'AY-da',
    });
    assert.equal(saved.status, 200);
    const mine = (await ada('/api/user/agent-settings')).json;
    assert.deepEqual([mine.agent_name, mine.tone, mine.sign_off_style, mine.name_pronunciation], ['Ava', 'friendly', 'none', 'AY-da']);
    assert.deepEqual(
      mine.inboxes.map((i) => [i.id, i.enabled]),
      [
        ['inb-a', true],
        ['inb-b', false],
        ['inb-c', false],
      ],
    );
    assert.equal(mine.default_inbox_id, 'inb-a');
    assert.equal((await mia('/api/user/agent-settings')).json.agent_name, '');
    assert.equal(mine.team_agents.find((a) => a.user_id === 12).agent_name, 'Jarvis');
    for (const body of [{ tone: 'loud' }, { sign_off_style: 'x' }, { agent_name: 'x'.repeat(101) }])
      assert.equal((await put(ada, '/api/user/agent-settings', body)).status, 422, JSON.stringify(body));
  });

  test('inbox use and the default: only an enabled inbox of the user may be the default', async () => {
    assert.equal((await put(ada, '/api/user/agent-settings/default-inbox', { inbox_id: 'inb-b' })).status, 422);
    assert.equal((await put(ada, '/api/user/agent-settings/inbox/inb-b', { enabled: true, sign_off_name: '' })).status, 200);
    assert.equal((await put(ada, '/api/user/agent-settings/default-inbox', { inbox_id: 'inb-b' })).status, 200);
    assert.equal((await put(ada, '/api/user/agent-settings/default-inbox', { inbox_id: null })).status, 200);
    assert.equal((await ada('/api/user/agent-settings')).json.default_inbox_id, null);
    assert.equal((await put(mia, '/api/user/agent-settings/inbox/inb-a', { enabled: true, sign_off_name: '' })).status, 404);
    assert.equal((await put(ada, '/api/user/agent-settings/inbox/inb-a', { enabled: 'yes', sign_off_name: '' })).status, 422);
  });
});

describe('agent tool permissions', () => {
  test('modes are stored for known tools only; the summary counts what is not off', async () => {
    assert.deepEqual((await ada('/api/agent-tool-permissions/summary')).json, { summary: [] });
    const tools = (await ada('/api/agent-tool-permissions')).json.data.groups.flatMap((g) => g.tools);
    assert.equal(tools.find((t) => t.name === 'draftEmail').default_mode, undefined);
    assert.equal((await put(ada, '/api/agent-tool-permissions', { modes: { createContact: 'deny', updateContact: 'deny' } })).status, 200);
    assert.deepEqual((await ada('/api/agent-tool-permissions/summary')).json.summary, [
      { extension_id: 'core_contacts', name: 'Contacts', icon: 'mdi-account-box-outline', total: 4, enabled: 2 },
    ]);
    assert.equal((await put(ada, '/api/agent-tool-permissions', { modes: { nope: 'deny' } })).status, 422);
    assert.equal((await put(ada, '/api/agent-tool-permissions', { modes: { createContact: 'off' } })).status, 422);
    assert.equal((await put(mia, '/api/agent-tool-permissions', { modes: {} })).status, 403);
  });

  test('the control plane adds numbered tools', async () => {
    await sim.control('PUT', '/control/workspaces/acme/agent-tools', { count: 400 });
    const groups = (await ada('/api/agent-tool-permissions')).json.data.groups;
    assert.equal(groups.find((g) => g.extension_id === 'bulk_tools').tools.length, 400);
  });
});

describe('agent-team defaults and form prefixes', () => {
  test('defaults are checked and rounded; members may read but not change', async () => {
    const saved = await put(ada, '/api/agent-teams/defaults', {
      default_daily_budget_local: 12.345,
      default_methodology: 'kanban',
      default_extensions: ['ext_tasks'],
    });
    assert.deepEqual(
      [saved.json.data.default_daily_budget_local, saved.json.data.default_methodology, saved.json.data.default_extensions],
      [12.35, 'kanban', ['ext_tasks']],
    );
    for (const body of [{ default_daily_budget_local: 10_001 }, { default_methodology: 'xp' }, { default_extensions: ['ext_none'] }])
      assert.equal((await put(ada, '/api/agent-teams/defaults', body)).status, 422, JSON.stringify(body));
    assert.equal((await mia('/api/agent-teams/defaults')).status, 200);
    assert.equal((await put(mia, '/api/agent-teams/defaults', { default_methodology: 'scrum' })).status, 403);
  });

  test('form prefixes are both sent and checked', async () => {
    assert.deepEqual((await ada('/api/forms-settings')).json.data, { form_prefix: 'FRM', submission_prefix: 'SUB' });
    assert.equal((await put(ada, '/api/forms-settings', { form_prefix: 'F', submission_prefix: 'S-1' })).status, 200);
    assert.equal((await put(ada, '/api/forms-settings', { form_prefix: 'F/../x', submission_prefix: 'S' })).status, 422);
    assert.deepEqual((await ada('/api/forms-settings')).json.data, { form_prefix: 'F', submission_prefix: 'S-1' });
  });

  test('bank layouts name their groups, masks and the crypto choices', async () => {
    const config = (await ada('/api/bank-config')).json;
    const group = (country) => config.groups.find((g) => g.country_codes.includes(country));
    assert.deepEqual(
      ['GB', 'DE', 'US', 'AU', 'MX'].map((c) => group(c).id),
      ['gb_sort_code', 'iban', 'us_aba', 'au_bsb', 'mx_clabe'],
    );
    assert.equal(group('GB').fields[0].format.mask, '##-##-##');
    assert.ok(config.swift_supplement.fields.some((f) => f.key === 'swift_bic'));
    assert.ok(config.crypto.tokens.some((t) => t.value === 'OTHER'));
  });
});

describe('custom domain', () => {
  const post = (who, path) => who(path, { method: 'POST' });

  test('a subdomain is refused with the root suggested; a root domain walks through the certificate', async () => {
    const refused = await put(ada, '/api/custom-domain', { custom_base_domain: 'shop.acme.com' });
    assert.deepEqual([refused.status, refused.json.suggested_domain], [422, 'acme.com']);
    assert.equal((await put(ada, '/api/custom-domain', { custom_base_domain: 'acme.com' })).json.data.custom_base_domain, 'acme.com');
    const started = (await post(ada, '/api/custom-domain/request-ssl')).json.data;
    assert.deepEqual([started.ssl_status, started.ssl_validation_records.length], ['validating', 2]);
    assert.equal((await put(ada, '/api/custom-domain/subdomains', { subdomains: { app: 'shop' } })).status, 422);
    await sim.control('PUT', '/control/workspaces/acme/custom-domain', { ssl_status: 'active', dns_pointing_verified: true });
    assert.equal((await ada('/api/custom-domain/ssl-status')).json.data.ssl_status, 'active');
    assert.equal((await post(ada, '/api/custom-domain/check-dns-pointing')).json.data.dns_pointing_verified, true);
    assert.equal((await put(ada, '/api/custom-domain', { custom_base_domain: 'other.com' })).status, 422);
    const saved = await put(ada, '/api/custom-domain/subdomains', { subdomains: { app: 'shop', landing_page_41: 'sale' } });
    assert.deepEqual(saved.json.data.custom_subdomains, { app: 'shop', landing_page_41: 'sale' });
    for (const subdomains of [{ app: 'Shop' }, { app: '' }, { shop: 'x' }])
      assert.equal((await put(ada, '/api/custom-domain/subdomains', { subdomains })).status, 422, JSON.stringify(subdomains));
    assert.equal((await ada('/api/custom-domain', { method: 'DELETE' })).status, 200);
    assert.deepEqual((await ada('/api/custom-domain')).json.data.custom_subdomains, {});
  });

  test('members may look but not change', async () => {
    assert.equal((await mia('/api/custom-domain')).status, 200);
    assert.equal((await put(mia, '/api/custom-domain', { custom_base_domain: 'acme.com' })).status, 403);
    assert.equal((await put(ada, '/api/custom-domain', { custom_base_domain: 'not a domain' })).status, 422);
  });
});

describe('accounting connections and client portals', () => {
  test('an install hands out the fake sign-in, which connects an organisation and comes back', async () => {
    const listed = (await ada('/api/accounting/integrations')).json.data;
    assert.deepEqual(
      listed.map((i) => [i.provider, i.is_incomplete]),
      [
        ['xero', false],
        ['quickbooks', true],
      ],
    );
    assert.equal(
      (await ada('/api/accounting/integrations/install', { method: 'POST', body: { provider: 'myob', return_url: '/' } })).json.error,
      'This accounting provider is not supported.',
    );
    assert.equal(
      (await ada('/api/accounting/integrations/install', { method: 'POST', body: { provider: 'sage', return_url: '//evil.test' } })).status,
      422,
    );
    const { redirect } = (
      await ada('/api/accounting/integrations/install', {
        method: 'POST',
        body: { provider: 'sage', return_url: '/?openSettings=cloudAccounting' },
      })
    ).json;
    const back = await call(sim, `${new URL(redirect).pathname}${new URL(redirect).search}&desktop=osx`);
    assert.equal(back.headers.location, 'vask://oauth-complete?context=accounting');
    assert.equal((await call(sim, `${new URL(redirect).pathname}${new URL(redirect).search}`)).status, 400);
    const after = (await ada('/api/accounting/integrations')).json.data;
    assert.equal(after.at(-1).provider_label, 'Sage');
    assert.equal((await ada(`/api/accounting/integrations/${after.at(-1).id}`, { method: 'DELETE' })).status, 200);
  });

  test('one portal per workspace unless several are allowed; the unseen ticket count', async () => {
    const first = (await ada('/api/client-portals')).json;
    assert.deepEqual([first.data.length, first.available.length, first.allow_multiple], [1, 1, false]);
    assert.equal((await ada('/api/client-portals/install', { method: 'POST', body: { extension_id: 'ext_supplier_portal' } })).status, 422);
    await sim.control('PUT', '/control/workspaces/acme/client-portals', { allow_multiple: true, unseen_tickets: 4 });
    assert.equal((await ada('/api/client-portals/install', { method: 'POST', body: { extension_id: 'ext_supplier_portal' } })).status, 200);
    assert.equal((await ada('/api/client-portals')).json.data.length, 2);
    assert.deepEqual((await ada('/api/support-tickets/unseen-count')).json, { data: { unseen_count: 4 } });
  });
});
