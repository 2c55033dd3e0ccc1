// Live record changes reaching a mounted extension over the simulator's
// realtime server: a burst gives one refresh, a refresh that fails remounts
// only once the user has stopped typing in the bundle, and a bundle that keeps
// itself current through its own subscription is never remounted.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { openSignedIn, inStore } from './signedIn.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });

const push = (id, data) =>
  env.sim.control('POST', '/control/events', { channel: `private-tenant.acme_db.extension.${id}`, event: '.extension.data.updated', data });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const bodies = async (path) => (await requestsTo(env.sim, path)).filter((r) => r.method === 'POST').map((r) => r.body);

async function until(check, what, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

async function openMounted(id) {
  const page = await openSignedIn(env, acme, user('grace@acme.test'));
  await inStore(page, 'tabs', (store, id) => store.openTab('extension', id, { name: id }, { preview: false }), id);
  await until(async () => (await bodies('/api/fx/mount')).length === 1, 'the mount');
  // The view listens from its own mount; the bundle's subscription follows its mount.
  await until(async () => {
    const { sockets } = await env.sim.control('GET', '/control/sockets');
    return sockets.some((s) => s.channels.includes(`private-tenant.acme_db.extension.${id}`));
  }, 'the extension channel');
  return page;
}

test('three updates within a second give one refresh with the last, and no remount', async () => {
  await openMounted('ext_fx_refresh');
  for (const record_id of [1, 2, 3]) await push('ext_fx_refresh', { table: 'ext_fx_refresh_items', record_id, record: {} });
  await until(async () => (await bodies('/api/fx/refresh')).length > 0, 'the refresh');
  await sleep(1500);
  assert.deepEqual(await bodies('/api/fx/refresh'), [{ record_id: 3 }]);
  assert.equal((await bodies('/api/fx/mount')).length, 1);
});

test('a remount waits while the user types in the bundle, and follows once the focus leaves', async () => {
  const page = await openMounted('ext_fx_refresh');
  const input = page.frameLocator('iframe[data-extension-frame]').frameLocator('iframe').locator('[data-fx="input"]');
  await input.click();
  await input.pressSequentially('typing');
  await push('ext_fx_refresh', { record_id: 9, record: { remount: true } });
  await until(async () => (await bodies('/api/fx/refresh')).length === 1, 'the failed refresh');
  await sleep(1500);
  assert.equal((await bodies('/api/fx/mount')).length, 1, 'no remount while typing');
  await page.getByTestId('extension-name').click();
  await until(async () => (await bodies('/api/fx/mount')).length === 2, 'the remount after the focus left');
});

test('a bundle with its own subscription hears every change and is not remounted', async () => {
  await openMounted('ext_fx_subscribe');
  await until(async () => {
    const { sockets } = await env.sim.control('GET', '/control/sockets');
    return sockets.some((s) => s.channels.includes('private-tenant.acme_db.extension.ext_fx_subscribe'));
  }, 'the subscription');
  for (const record_id of [1, 2, 3]) await push('ext_fx_subscribe', { record_id, record: {} });
  await until(async () => (await bodies('/api/fx/event')).length === 3, 'the three events');
  await sleep(1500);
  assert.deepEqual(await bodies('/api/fx/event'), [{ record_id: 1 }, { record_id: 2 }, { record_id: 3 }]);
  assert.equal((await bodies('/api/fx/mount')).length, 1);
});
