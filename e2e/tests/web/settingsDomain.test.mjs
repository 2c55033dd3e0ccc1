// The custom domain section in Chromium against the simulator: the suggested
// root domain, the certificate stages, and the addresses sent.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { emitHostEvent, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';
import { WORKSPACES } from '../../../simulator/src/fixtures/workspaces.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' } });
const ada = user('ada@acme.test');
const control = (method, path, body) => env.sim.control(method, path, body);
const seeded = WORKSPACES.find((w) => w.slug === 'acme').users.find((u) => u.id === 7).component_access;
const sent = async (path) => (await requestsTo(env.sim, path)).filter((r) => r.method !== 'GET').map((r) => r.body);

async function openDomain() {
  await control('PATCH', `/control/workspaces/acme/users/${ada.id}`, {
    component_access: [...seeded, 'component.settings', 'component.settings.customDomain'],
  });
  const page = await openSignedIn(env, acme, ada);
  await emitHostEvent(page, 'menu:open-settings', '"customDomain"');
  await page.getByTestId('domain-input').waitFor();
  return page;
}

test('a subdomain offers the root; the certificate and CNAME stages lead to the addresses', async () => {
  const page = await openDomain();
  const input = page.getByTestId('domain-input').locator('input');
  await input.fill('shop.acme.com');
  await page.getByTestId('domain-save').click();
  await page.getByTestId('domain-use-suggestion').click();
  await page.getByTestId('domain-certificate').waitFor();
  assert.deepEqual(await sent('/api/custom-domain'), [{ custom_base_domain: 'shop.acme.com' }, { custom_base_domain: 'acme.com' }]);
  assert.equal(await input.inputValue(), 'acme.com');

  await page.getByTestId('domain-secure').click();
  await waitFor(async () => (await page.getByTestId('domain-record').count()) === 2, 'validation records');
  await control('PUT', '/control/workspaces/acme/custom-domain', { ssl_status: 'active', dns_pointing_verified: true });
  await page.getByTestId('domain-verify').click();
  await page.getByTestId('domain-pointing').waitFor();
  assert.equal((await page.getByTestId('domain-success').innerText()).trim(), 'Secure Connection Active');
  assert.equal(await input.isDisabled(), true);
  assert.equal((await page.getByTestId('domain-cname-host').innerText()).trim(), '*.acme.com');

  await page.getByTestId('domain-check').click();
  await page.getByTestId('domain-addresses').waitFor();
  const label = (service) => page.locator(`[data-testid="domain-address"][data-service="${service}"] input`);
  assert.equal(await page.locator('[data-testid="domain-address"][data-service="blog"]').count(), 0);
  await label('app').fill(' Shop ');
  await page.getByTestId('domain-addresses-save').click();
  await page.getByText('Addresses saved.').waitFor();
  assert.deepEqual(await sent('/api/custom-domain/subdomains'), [{ subdomains: { app: 'shop' } }]);
});
