// The user tab against the simulator: a user made without an e-mail is
// refused in the page, and the temporary password of a new user is shown
// once and is nowhere in the page after its dialog closes; a password reset
// behind its question and step-up; a team member's profile section whose
// key holds "/", and a user without elevated rights who is given none of
// the sensitive sections and may change none.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { request } from 'node:https';
import { browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = () => user('grace@acme.test');

async function openNewUser() {
  const page = await openSignedIn(env, acme, grace());
  await inStore(page, 'tabs', (tabs) => void tabs.openTab('user', 'new', {}, { preview: false }));
  await page.getByTestId('user-create').filter({ hasText: 'Create user' }).waitFor();
  return page;
}
// Status and body of a call made with a seeded user's token.
function answerFor(who, method, path, body) {
  return new Promise((resolve, reject) => {
    const req = request(new URL(path, acme.origin), {
      method,
      ca: readFileSync(env.sim.caPath),
      headers: { Authorization: `Bearer ${who.token}`, 'Content-Type': 'application/json', Accept: 'application/json' },
    }, (res) => {
      let text = '';
      res.on('data', (c) => (text += c));
      res.on('end', () => resolve({ status: res.statusCode, json: text ? JSON.parse(text) : null }));
    });
    req.on('error', reject);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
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

describe('account actions', () => {
  test('a password reset asks first, refuses a wrong step-up code and resets with the right one', async () => {
    const page = await openSignedIn(env, acme, grace());
    await inStore(page, 'tabs', (tabs) => void tabs.openTab('user', '21', {}, { preview: false }));
    await page.getByTestId('user-title').filter({ hasText: 'Carl Customer' }).waitFor();
    const resets = async () => (await requestsTo(env.sim, '/api/users/21/reset-password')).filter((r) => r.method === 'POST');

    await page.getByTestId('user-reset-password').click();
    await page.getByTestId('user-confirm').filter({ hasText: 'Reset the password of Carl Customer?' }).waitFor();
    await page.getByTestId('user-confirm-cancel').click();
    await page.getByTestId('user-confirm').waitFor({ state: 'hidden' });
    assert.deepEqual(await resets(), []);

    await page.getByTestId('user-reset-password').click();
    await page.getByTestId('user-confirm-ok').click();
    const code = page.getByTestId('step-up-code').locator('input');
    await code.fill(grace().authenticatorCode === '000000' ? '111111' : '000000');
    await page.getByTestId('step-up-verify').click();
    await page.getByTestId('step-up-dialog').filter({ hasText: 'The code is not valid.' }).waitFor();
    assert.deepEqual((await resets()).map((r) => r.status), [422]);

    await code.fill(grace().authenticatorCode);
    await page.getByTestId('step-up-verify').click();
    await page.getByTestId('user-temp-password').waitFor();
    const sent = await resets();
    assert.deepEqual(sent.map((r) => r.status), [422, 200]);
    assert.equal(typeof sent[1].body.step_up_token, 'string');
    await page.getByTestId('user-note').filter({ hasText: 'Password reset successfully' }).waitFor();
    assert.deepEqual(page.errors, []);
  });
});

describe('profile sections', () => {
  const openAda = async (viewer) => {
    const page = await openSignedIn(env, acme, viewer);
    await inStore(page, 'tabs', (tabs) => void tabs.openTab('user', '7', { name: 'Ada Staff', isTeamMember: true }, { preview: false }));
    await page.getByTestId('user-section-travel_preferences').waitFor();
    return page;
  };

  test('section key "a/b" is saved and removed through its own route', async () => {
    const page = await openAda(grace());
    await page.getByTestId('user-section-add').click();
    await page.getByTestId('user-section-key').locator('input').fill('a/b');
    await page.getByTestId('user-section-label').locator('input').fill('Slashed');
    await page.getByTestId('user-section-content').locator('textarea').fill('Kept apart');
    await page.getByTestId('user-section-save').click();
    const row = page.getByTestId('user-section-a/b');
    await row.waitFor();
    await row.getByTestId('user-section-remove').click();
    await page.getByTestId('user-section-confirm-ok').click();
    await row.waitFor({ state: 'detached' });
    const removed = (await requestsTo(env.sim, '/api/team/7/sections/a%2Fb')).filter((r) => r.method === 'DELETE');
    assert.deepEqual(removed.map((r) => r.status), [200]);
    assert.deepEqual(page.errors, []);
  });

  // Carl is no staff member, so he has no frame to open the tab in; what he
  // is sent and may change is the server's to guard.
  test('carl sees no sensitive section and may not change one; grace sees it', async () => {
    const carl = user('carl@acme.test');
    const shown = await answerFor(carl, 'GET', '/api/team/7/sections');
    assert.equal(shown.status, 200);
    assert.deepEqual(Object.keys(shown.json.data), ['travel_preferences']);
    const changes = [
      ['PUT', '/api/team/7/sections', { section_key: 'medical', label: 'Medical', content: 'None.', sensitive: false }],
      ['PUT', '/api/team/7/sections', { section_key: 'blood', label: 'Blood', content: 'O+', sensitive: true }],
      ['DELETE', '/api/team/7/sections/medical'],
    ];
    for (const [method, path, body] of changes) assert.equal((await answerFor(carl, method, path, body)).status, 403, `${method} ${path}`);

    const page = await openAda(grace());
    await page.getByTestId('user-section-medical').filter({ hasText: 'Penicillin allergy.' }).waitFor();
    assert.equal(await page.getByTestId('user-section-blood').count(), 0);
    assert.deepEqual(page.errors, []);
  });
});
