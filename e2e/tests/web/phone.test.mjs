// The phone dialog and the contact call dialog in Chromium against the
// simulator: the agent's brief needs 10 characters, the real voice SDK given
// the simulator's token ends in its error path, and a contact's "Call".
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const ada = () => user('ada@acme.test');
const posts = async (path) => (await requestsTo(env.sim, path)).filter((r) => r.method === 'POST');

async function openPhone() {
  const page = await openSignedIn(env, acme, ada());
  // the frame's services make the store once they are mounted
  const opened = await waitFor(() => inStore(page, 'phoneDialog', (phone) => phone?.openPhone() ?? null), 'the phone store');
  assert.equal(opened, true);
  await page.getByTestId('phone-keypad').waitFor();
  return page;
}

describe('the phone dialog', () => {
  test('a brief of 9 characters cannot start an agent call; one of 10 does', async () => {
    const page = await openPhone();
    await page.getByTestId('phone-number').locator('input').fill('07700900123');
    await page.getByTestId('phone-will-dial').filter({ hasText: 'Will dial +447700900123' }).waitFor();
    await page.getByTestId('phone-open-brief').click();
    const text = page.getByTestId('phone-brief-text').locator('textarea').first();
    const start = page.getByTestId('phone-brief-start');
    await text.fill('123456789');
    assert.equal(await start.isDisabled(), true);
    await page.keyboard.press('Enter');
    await text.fill('1234567890');
    await waitFor(async () => !(await start.isDisabled()), 'the start button');
    await start.click();
    await page.getByTestId('phone-brief-notice').filter({ hasText: 'Call started. Watch it in Recent.' }).waitFor();
    const sent = await posts('/api/ext_dialer/calls');
    assert.deepEqual(
      sent.map((r) => r.body),
      [{ phone_number: '07700900123', purpose: '1234567890', objective: '1234567890' }],
    );
    assert.deepEqual(page.errors, []);
  });

  test('the real voice SDK given the simulator token ends in its error path, back to idle', async () => {
    const page = await openPhone();
    // the SDK's signalling and event hosts are outside: refused here, so nothing tries to leave the machine
    const outside = (url) => !['127.0.0.1', 'localhost'].includes(new URL(url).hostname);
    await page.routeWebSocket(outside, (ws) => ws.close());
    await page.route(outside, (route) => route.abort());
    await page.getByTestId('phone-number').locator('input').fill('07700900123');
    await page.getByTestId('phone-call').click();
    await page.getByTestId('phone-call-error').waitFor();
    await page.locator('[data-testid="phone-call-state"][data-state="idle"]').waitFor();
    assert.notEqual((await page.getByTestId('phone-call-error').textContent()).trim(), '');
    assert.equal((await posts('/api/ext_dialer/human-call')).length, 1);
    assert.equal(await page.getByTestId('phone-hangup').count(), 0);
  });

  test('texts count segments and warn about landlines', async () => {
    const page = await openPhone();
    await page.getByTestId('phone-number').locator('input').fill('020 7946 0000');
    await page.getByTestId('phone-pane-texts').click();
    await page.getByTestId('phone-landline-warning').waitFor();
    await page.getByTestId('phone-text-body').locator('textarea').first().fill('a'.repeat(161));
    await page.getByTestId('phone-text-segments').filter({ hasText: '2 segments' }).waitFor();
    await page.getByTestId('phone-text-send').click();
    await page.getByTestId('phone-text-notice').filter({ hasText: 'Sent' }).waitFor();
    const [sent] = await posts('/api/ext_dialer/sms');
    assert.equal(sent.body.to_number, '+442079460000');
  });
});

describe('a contact', () => {
  test('the contact tab offers "Call", which briefs the agent with the contact and number', async () => {
    const page = await openSignedIn(env, acme, ada());
    await inStore(page, 'tabs', (tabs) => void tabs.openTab('contact', '1', {}, { preview: false }));
    await page.getByTestId('contact-call').click();
    await page.getByTestId('contact-call-objective').locator('textarea').first().fill('Agree a delivery date');
    await page.getByTestId('contact-call-brief').click();
    await page.getByTestId('contact-call-dialog').waitFor({ state: 'hidden' });
    const [sent] = await posts('/api/ext_dialer/calls');
    assert.equal(String(sent.body.contact_id), '1');
    assert.equal(sent.body.objective, 'Agree a delivery date');
  });
});
