// The API access section in Chromium against the simulator: no token without
// a chosen scope, one-time secrets that leave no trace once their dialog
// closes, the keys pager and archive, webhook test results, the agent
// endpoint on the workspace's origin, and revoking every token including the
// session's own.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { emitHostEvent, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';
import { WORKSPACES } from '../../../simulator/src/fixtures/workspaces.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const ada = user('ada@acme.test');
const sue = user('sue@acme.test'); // her bearer is spent by the revoke-all test

const control = (method, path, body) => env.sim.control(method, path, body);
const seeded = (id) => WORKSPACES.find((w) => w.slug === 'acme').users.find((u) => u.id === id).component_access;

async function openApiAccess(who, tab) {
  await control('PATCH', `/control/workspaces/acme/users/${who.id}`, { component_access: [...seeded(who.id), 'component.settings', 'component.settings.apiAccess'] });
  const page = await openSignedIn(env, acme, who);
  page.logged = [];
  page.on('console', (m) => page.logged.push(m.text()));
  await emitHostEvent(page, 'menu:open-settings', '"apiAccess"');
  await page.getByTestId('api-access-settings').waitFor();
  if (tab) await page.getByTestId(`api-tab-${tab}`).click();
  return page;
}

describe('tokens', () => {
  test('"Create" waits for a scope; full access is its own choice; the token is shown once and then gone', async () => {
    const page = await openApiAccess(ada);
    await page.getByTestId('token-row').first().waitFor();
    await page.getByTestId('token-create').click();
    await page.getByTestId('token-name-input').locator('input').fill('CI');
    const save = page.getByTestId('token-save');
    assert.equal(await save.isDisabled(), true, 'no scope ticked');
    await page.getByTestId('scope-contacts:read').locator('input').check();
    assert.equal(await save.isDisabled(), false);
    await page.getByTestId('scope-contacts:read').locator('input').uncheck();
    await page.getByTestId('token-full-access').locator('input').check();
    await page.getByTestId('token-full-warning').waitFor();
    await save.click();
    const value = (await page.getByTestId('secret-once-value').textContent()).trim();
    assert.equal((await page.getByTestId('secret-once-hint').textContent()).trim(), "Make sure to copy your token now. You won't be able to see it again!");
    assert.deepEqual((await requestsTo(env.sim, '/api/tokens')).filter((r) => r.method === 'POST').map((r) => r.body), [{ name: 'CI', scopes: ['*'] }]);
    await page.getByTestId('secret-once-close').click();
    await page.getByTestId('secret-once').waitFor({ state: 'detached' });
    const kept = await page.evaluate(() => [document.documentElement.outerHTML, JSON.stringify({ ...localStorage }), JSON.stringify({ ...sessionStorage })].join('\n'));
    assert.ok(!kept.includes(value), 'the token left in the page');
    assert.ok(!page.logged.some((line) => line.includes(value)), 'the token logged');
    const synced = (await requestsTo(env.sim, '/api/tabs/sync')).map((r) => JSON.stringify(r.body)).join('\n');
    assert.ok(!synced.includes(value), 'the token in the tab sync');
  });

  test('a failed scope catalogue is an error to retry, not a full-access stand-in', async () => {
    await control('POST', '/control/faults', { workspace: 'acme', method: 'GET', path: '/api/permissions/scopes', status: 500, count: 1 });
    const page = await openApiAccess(ada);
    await page.getByTestId('token-create').click();
    await page.getByTestId('scopes-failed').waitFor();
    assert.equal(await page.getByTestId('scope-group').count(), 0);
    await page.getByTestId('scopes-retry').click();
    await page.getByTestId('scope-group').first().waitFor();
    assert.deepEqual(await page.getByTestId('scope-group-label').allTextContents(), ['Agent tasks', 'Contacts', 'Deals', 'Files', 'Time entries']);
  });

  test('revoking every token, the session\u2019s own included, ends on the connect screen', async () => {
    const page = await openApiAccess(sue);
    await page.getByTestId('tokens-delete-all').click();
    await page.getByTestId('confirm-accept').click();
    await page.getByTestId('connect-title').waitFor();
    // The connect screen can show while the one sign-out's last refusals are still on the way:
    // count from when the requests have gone quiet for a second.
    const count = async () => (await control('GET', '/control/requests')).requests.length;
    let before = await count();
    await waitFor(async () => {
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const now = await count();
      const quiet = now === before;
      before = now;
      return quiet;
    }, 'the sign-out to go quiet');
    await new Promise((resolve) => setTimeout(resolve, 2000));
    // A loop would send the dead bearer again and again.
    const refused = (await control('GET', '/control/requests')).requests.slice(before).filter((r) => r.status === 401);
    assert.ok(refused.length <= 1, `refused again and again: ${refused.map((r) => r.path).join(', ')}`);
    assert.ok(await page.getByTestId('connect-title').isVisible());
  });
});

describe('API keys', () => {
  test('25 revoked keys show three pages and no "Revoke All Keys"; an archived key stays archived after a reload', async () => {
    await control('PUT', '/control/workspaces/acme/api-keys', { keys: Array.from({ length: 25 }, (_, i) => ({ id: i + 1, label: `Key ${i + 1}`, status: 'revoked' })) });
    const page = await openApiAccess(ada, 'apiKeys');
    await page.getByTestId('key-row').first().waitFor();
    assert.deepEqual(await page.getByTestId('keys-pager').locator('.v-pagination__item').allTextContents(), ['1', '2', '3']);
    assert.equal(await page.getByTestId('keys-revoke-all').count(), 0);
    await page.getByTestId('key-row').filter({ hasText: 'Key 2' }).first().getByTestId('key-archive').click();
    await page.getByTestId('keys-archived').waitFor();
    const stored = await page.evaluate(() => Object.entries(localStorage).filter(([k]) => k.startsWith('vask-archived-api-keys')));
    assert.deepEqual(stored, [[`vask-archived-api-keys:${acme.id}:7`, '[2]']]);

    await page.reload();
    await page.getByTestId('start-overlay').waitFor({ state: 'detached' });
    await emitHostEvent(page, 'menu:open-settings', '"apiAccess"');
    await page.getByTestId('api-tab-apiKeys').click();
    await page.getByTestId('keys-archived-list').getByText('Key 2', { exact: true }).waitFor();
  });

  test('a reply address must be https; the key and its secret are shown once', async () => {
    const page = await openApiAccess(ada, 'apiKeys');
    await page.getByTestId('key-create').click();
    await page.getByTestId('key-url').locator('input').fill('http://hooks.acme.test/reply');
    assert.equal(await page.getByTestId('key-save').isDisabled(), true);
    await page.getByTestId('key-url').locator('input').fill('https://hooks.acme.test/reply');
    await page.getByTestId('key-budget').locator('input').fill('1.005');
    await page.getByTestId('key-save').click();
    await page.getByTestId('secret-once-value').first().waitFor();
    assert.equal(await page.getByTestId('secret-once-value').count(), 2);
    const [posted] = (await requestsTo(env.sim, '/api/api-keys')).filter((r) => r.method === 'POST');
    assert.equal(posted.body.budget_usd_cents, 101);
    assert.equal(posted.body.response_url, 'https://hooks.acme.test/reply');
  });
});

describe('webhooks and the agent endpoint', () => {
  test('test results read as the answer says; the button waits while its call runs', async () => {
    const page = await openApiAccess(ada, 'webhooks');
    const test = page.getByTestId('destination-row').first().getByTestId('destination-test');
    await control('PUT', '/control/workspaces/acme/webhook-test', { answer: { status: 'failed' } });
    await test.click();
    await page.getByTestId('webhook-snackbar').getByText('Test delivery failed.', { exact: true }).waitFor();
    await control('PUT', '/control/workspaces/acme/webhook-test', { answer: { status: 'success', status_code: 200 }, delayMs: 3000 });
    await test.click();
    await waitFor(() => test.isDisabled(), 'disabled while testing');
    await waitFor(() => test.isEnabled(), 'enabled again', 8000);
    await page.getByTestId('webhook-snackbar').getByText('Test delivered successfully (status 200).').waitFor({ timeout: 8000 });
  });

  test('the endpoint is on the workspace\u2019s origin and the example holds placeholders only', async () => {
    const page = await openApiAccess(ada, 'rizazeved');
    assert.equal((await page.getByTestId('agent-endpoint').textContent()).trim(), `POST ${acme.origin}/api/agent`);
    const example = await page.getByTestId('agent-example').textContent();
    assert.ok(example.includes('YOUR_TOKEN') && example.includes('YOUR_API_KEY'));
    assert.ok(!example.includes(ada.token));
  });
});
