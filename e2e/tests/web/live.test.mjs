// Live module data in the signed-in frame over the simulator's realtime
// server: a burst of changes to the dialer's messages reloads the unread
// count once, after the quiet time.
// e2e: run alone (the burst must reach the page inside the 400 ms quiet time)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { openSignedIn } from './signedIn.mjs';

const { env, acme } = await browserSuite({ simulator: { wsScheme: 'http' } });

const CHANNEL = 'private-tenant.acme_db.extension.ext_dialer';
const push = (data) => env.sim.control('POST', '/control/events', { channel: CHANNEL, event: '.extension.data.updated', data });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(check, ms = 8000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error('condition not met in time');
    await sleep(100);
  }
}

test('a burst of changes is delivered once, 400 ms after the last', async () => {
  const ada = acme.users.find((u) => u.email === 'ada@acme.test');
  const page = await openSignedIn(env, acme, ada);
  const counts = async () => (await requestsTo(env.sim, '/api/ext_dialer/sms/unread-count')).length;
  await until(async () => (await counts()) === 1);
  await until(async () => {
    const { sockets } = await env.sim.control('GET', '/control/sockets');
    return sockets?.some((s) => s.channels.includes(CHANNEL));
  });

  // Sent at once: one after another, a busy machine can leave gaps longer than the quiet time.
  const lastSent = Date.now();
  await Promise.all([1, 2, 3].flatMap((id) => [
    push({ table: 'ext_dialer_sms_messages', record_id: id }),
    push({ table: 'ext_dialer_calls', record_id: id }),
  ]));
  await until(async () => (await counts()) === 2);
  const reload = (await requestsTo(env.sim, '/api/ext_dialer/sms/unread-count')).at(-1);
  await sleep(800);
  assert.equal(await counts(), 2, 'one reload for the whole burst');
  assert.ok(Date.parse(reload.time) - lastSent >= 400, `reloaded ${Date.parse(reload.time) - lastSent} ms after the last change`);
  assert.deepEqual(page.errors, []);
});

const USER_CHANNEL = 'private-tenant.acme_db.user.7';
const toUser = (event, data) => env.sim.control('POST', '/control/events', { channel: USER_CHANNEL, event, data });
const userChannelJoined = () =>
  until(async () => {
    const { sockets } = await env.sim.control('GET', '/control/sockets');
    return sockets?.some((s) => s.channels.includes(USER_CHANNEL));
  });

test("the user's channel opens notice and welcome tabs, text only", async () => {
  const ada = acme.users.find((u) => u.email === 'ada@acme.test');
  const page = await openSignedIn(env, acme, ada);
  await userChannelJoined();
  // The frame listens from a few seconds after its start.
  await until(async () => {
    await toUser('.notice.open_tab', { notice_id: 4, title: 'Maintenance', content_vue: '<script>alert(1)</script> tonight', cta_url: 'javascript:alert(1)', cta_label: 'More' });
    return (await page.getByTestId('notice-panel').count()) > 0;
  }, 10000);
  assert.equal(await page.getByTestId('notice-title').textContent(), 'Maintenance');
  assert.equal(await page.getByTestId('notice-content').textContent(), '<script>alert(1)</script> tonight');
  assert.equal(await page.getByTestId('notice-cta').count(), 0);
  const chip = page.locator('[data-testid="tab-chip"][data-type="notice"]');
  assert.equal(await chip.getAttribute('data-resource'), 'notice-4');

  await toUser('.welcome.open_tab', { section: 'start' });
  await page.locator('[data-testid="tab-chip"][data-type="welcome"]').waitFor();
  assert.deepEqual(page.errors, []);
});

test('a live permission change opens the panel behind its gate without a reload', async () => {
  const ada = acme.users.find((u) => u.email === 'ada@acme.test');
  const page = await openSignedIn(env, acme, ada);
  await userChannelJoined();
  await page.evaluate(() => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('tabs').openTab('deal', 5, {}));
  await page.getByTestId('access-denied').waitFor();
  await toUser('.permissions.updated', { permissions: [], component_access: ['component.contact', 'component.deal.view'] });
  // the deal's own view now mounts in place of the gate
  await page.getByTestId('access-denied').waitFor({ state: 'detached' });
  await page.locator('[data-testid="deal-title"], [data-testid="deal-load-error"]').first().waitFor();
});
