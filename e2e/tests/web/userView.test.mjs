// The user tab against the simulator: a user made without an e-mail is
// refused in the page, and the temporary password of a new user is shown
// once and is nowhere in the page after its dialog closes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' } });
const grace = () => user('grace@acme.test');

async function openNewUser() {
  const page = await openSignedIn(env, acme, grace());
  await inStore(page, 'tabs', (tabs) => void tabs.openTab('user', 'new', {}, { preview: false }));
  await page.getByTestId('user-create').filter({ hasText: 'Create user' }).waitFor();
  return page;
}
const posts = async () => (await requestsTo(env.sim, '/api/users')).filter((r) => r.method === 'POST');

describe('creating a user', () => {
  test('without an e-mail shows "Email is required" and sends nothing', async () => {
    const page = await openNewUser();
    await page.getByTestId('user-field-name').locator('input').fill('Nia');
    await page.getByTestId('user-create').click();
    await page.getByText('Email is required').waitFor();
    assert.deepEqual(await posts(), []);
    assert.deepEqual(page.errors, []);
  });

  test('shows the temporary password once; after the dialog closes it is nowhere in the page', async () => {
    const page = await openNewUser();
    await page.getByTestId('user-field-name').locator('input').fill('Nia Client');
    await page.getByTestId('user-field-email').locator('input').fill('nia@client.test');
    await page.getByTestId('user-create').click();
    const value = page.getByTestId('user-temp-password-value').locator('input');
    await value.waitFor();
    const password = await value.inputValue();
    assert.ok(password.length >= 12);
    assert.equal((await posts()).length, 1);
    await page.getByTestId('user-temp-password-close').click();
    await value.waitFor({ state: 'detached' });
    const traces = await page.evaluate(
      (secret) => ({
        page: document.documentElement.outerHTML.includes(secret),
        local: JSON.stringify({ ...localStorage }).includes(secret),
        session: JSON.stringify({ ...sessionStorage }).includes(secret),
      }),
      password,
    );
    assert.deepEqual(traces, { page: false, local: false, session: false });
    await page.getByTestId('user-title').filter({ hasText: 'Nia Client' }).waitFor();
    assert.deepEqual(page.errors, []);
  });
});
