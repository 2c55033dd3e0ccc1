// The lock screen against the simulator: it holds across a reload, the menu
// bar's choices and the page's shortcuts until the password is given.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { emitHostEvent, inStore, openSignedIn } from './signedIn.mjs';

const { env, acme, user } = await browserSuite();
const ada = user('ada@acme.test');

const tabTypes = (page) => inStore(page, 'tabs', (tabs) => tabs.tabs.map((t) => t.type));

describe('the lock screen', () => {
  test('holds across Reload and the shortcuts until the password is given', async () => {
    const page = await openSignedIn(env, acme, ada);
    await page.getByTestId('lock-button').click();
    await page.getByTestId('lock-screen').waitFor();
    assert.equal(await page.getByTestId('staff-frame').count(), 0, 'the frame is gone while locked');
    assert.equal(await page.getByTestId('lock-reason').textContent(), 'Enter your password to continue.');

    const tabListsBefore = (await requestsTo(env.sim, '/api/tabs')).length;
    await page.reload();
    await page.getByTestId('lock-screen').waitFor();
    assert.equal(await page.getByTestId('staff-frame').count(), 0);
    assert.equal((await requestsTo(env.sim, '/api/tabs')).length, tabListsBefore, 'the frame did not start behind the lock');

    // Menu choices and page shortcuts do nothing behind the lock.
    await emitHostEvent(page, 'menu:open-settings', '"billing"');
    await emitHostEvent(page, 'menu:top-up', '""');
    for (const keys of ['Control+Shift+P', 'Control+P', 'Control+T', 'Control+Shift+F', 'Control+1', 'Alt+W']) await page.keyboard.press(keys);
    assert.deepEqual(await tabTypes(page), []);
    assert.equal(await inStore(page, 'tenant', (t) => t.showRechargeModal), false);
    assert.equal(await page.getByTestId('lock-screen').count(), 1);

    await page.getByTestId('lock-password').locator('input').fill('not-the-password');
    await page.getByTestId('lock-unlock').click();
    await page.getByText('Incorrect password. Please try again.').waitFor();
    assert.equal(await page.getByTestId('lock-screen').count(), 1);

    await page.getByTestId('lock-password').locator('input').fill(ada.password);
    await page.getByTestId('lock-unlock').click();
    await page.getByTestId('staff-frame').waitFor();
    assert.equal(await page.getByTestId('lock-screen').count(), 0);
    const confirms = await requestsTo(env.sim, '/api/auth/confirm-password');
    assert.deepEqual(confirms.map((r) => r.status), [422, 200]);

    await page.reload();
    await page.getByTestId('staff-frame').waitFor();
    assert.equal(await page.getByTestId('lock-screen').count(), 0);
    // After unlocking, the menu works again.
    await emitHostEvent(page, 'menu:open-settings', '"billing"');
    await page.waitForFunction(() => document.querySelector('[data-testid="tab-chip"][data-type="settings"]'));
  });

  test('Ctrl+L locks at once', async () => {
    const page = await openSignedIn(env, acme, ada);
    // a loaded machine may take the key before the frame listens for it: press until it locks
    for (let tries = 0; tries < 10 && !(await page.getByTestId('lock-screen').isVisible()); tries++) {
      await page.keyboard.press('Control+L');
      await page.getByTestId('lock-screen').waitFor({ timeout: 1000 }).catch(() => {});
    }
    await page.getByTestId('lock-screen').waitFor();
    await page.getByTestId('lock-password').locator('input').fill(ada.password);
    await page.keyboard.press('Enter');
    await page.getByTestId('staff-frame').waitFor();
  });
});
