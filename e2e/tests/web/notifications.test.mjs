// Notifications in the signed-in frame against the simulator: live arrival on
// both channels as toasts and on the bell, the centre marking read, and the
// notifications tab.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { installPageHost, savedWorkspace } from './pageHost.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = user('grace@acme.test');

const PLAIN_TENANT = 'private-tenant.acme--test';
const userChannelOf = (user) => `private-tenant.${acme.channelKey}.user.${user.id}`;

// The frame starts its notification feed a few seconds after it opens, and
// the feed first asks for the unread count: a push that arrives before the
// answer is overwritten by it. The feed is the only listener on the plain
// tenant channel (the voicemail bell listens on the user's from the start),
// and it asks for the count just before it listens: once it listens and no
// count is being asked for, a push stays.
async function openWatched(options) {
  const page = await openSignedIn(env, acme, grace, options);
  // The bell makes the store as the frame mounts, well before the feed starts.
  await page.waitForFunction(() => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.has('notifications'));
  await inStore(page, 'notifications', (store) => {
    const calls = (window.__unreadCounts = { asked: 0, answered: 0 });
    window.__unwatchUnreadCounts = store.$onAction(({ name, after, onError }) => {
      if (name !== 'fetchUnreadCount') return;
      calls.asked++;
      const answered = () => calls.answered++;
      after(answered);
      onError(answered);
    }, true);
  });
  return page;
}

/** Waits until the feed listens, its count is in and `channel` is joined, then sends one there. */
async function push(page, channel, notification) {
  await page.waitForFunction(
    (names) =>
      window.__unreadCounts.asked > 0 &&
      window.__unreadCounts.answered === window.__unreadCounts.asked &&
      names.every((name) => {
        const channel = window.Echo?.connector?.pusher?.channel(name);
        return channel?.subscribed === true && Object.keys(channel.callbacks?._callbacks ?? {}).some((k) => k.includes('notification.pushed'));
      }),
    [PLAIN_TENANT, channel],
    // Polled on a timer: polling each frame would keep the page drawing for the seconds the feed waits.
    { timeout: 10_000, polling: 100 },
  );
  await page.evaluate(() => window.__unwatchUnreadCounts());
  const { delivered } = await env.sim.control('POST', '/control/events', { channel, event: '.notification.pushed', data: { notification } });
  assert.ok(delivered > 0, `delivered on ${channel}`);
}

const badge = (page) => page.getByTestId('notification-badge').textContent();

describe('live notifications', () => {
  test('a push on the tenant channel and one on the user channel each raise a toast and the bell count', async () => {
    const page = await openWatched();
    await page.getByTestId('notification-badge').waitFor();
    const before = Number(await badge(page));

    await push(page, PLAIN_TENANT, { id: 9001, title: 'Stand-up in 5 minutes', body: 'Room 2', type: 'everyone', priority: 'normal' });
    await page.getByTestId('toast-9001').waitFor();
    assert.equal(await page.getByTestId('toast-9001').getByTestId('toast-title').textContent(), 'Stand-up in 5 minutes');
    await waitFor(async () => Number(await badge(page)) === before + 1, 'the count raised by one');

    await push(page, userChannelOf(grace), { id: 9002, title: 'Your export is ready', type: 'user', priority: 'high' });
    await page.getByTestId('toast-9002').waitFor();
    await waitFor(async () => Number(await badge(page)) === before + 2, 'the count raised by two');

    // The same record again changes the first copy and counts once.
    await push(page, userChannelOf(grace), { id: 9002, title: 'Your export is ready (2 files)', type: 'user', priority: 'high' });
    await waitFor(async () => (await page.getByTestId('toast-9002').getByTestId('toast-title').textContent()) === 'Your export is ready (2 files)', 'the merged toast');
    assert.equal(Number(await badge(page)), before + 2);

    // Dismissing a toast asks nothing of the server.
    await page.getByTestId('toast-9001').getByTestId('toast-close').click();
    await page.getByTestId('toast-9001').waitFor({ state: 'detached' });
    assert.deepEqual((await requestsTo(env.sim, '/api/notifications/9001')).length, 0);
    assert.deepEqual(page.errors, []);
  });

  test('a notification its creator asked to be spared does not reach the creator', async () => {
    const page = await openWatched();
    await push(page, userChannelOf(grace), { id: 9003, title: 'I sent this', created_by: grace.id, meta: { exclude_creator: true } });
    await push(page, userChannelOf(grace), { id: 9004, title: 'Someone else sent this', created_by: 999, meta: { exclude_creator: true } });
    await page.getByTestId('toast-9004').waitFor();
    assert.equal(await page.getByTestId('toast-9003').count(), 0);
  });
});

describe('the first seconds after sign-in', () => {
  test('three pushes sent as soon as the channels are joined, before the frame listens, all show', async () => {
    const page = await env.context.newPage();
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.addInitScript(installPageHost, savedWorkspace(acme, grace.token));
    await page.goto(`${env.origin}/`);
    const channels = [PLAIN_TENANT, userChannelOf(grace)];
    await page.waitForFunction(
      (names) => names.every((name) => window.Echo?.connector?.pusher?.channel(name)?.subscribed === true),
      channels,
      { timeout: 15_000, polling: 20 },
    );
    const listening = await page.evaluate((names) =>
      names.some((name) => Object.keys(window.Echo.connector.pusher.channel(name).callbacks?._callbacks ?? {}).some((k) => k.includes('notification.pushed'))),
      channels,
    );
    assert.equal(listening, false, 'sent before the frame listens');
    const sent = [
      [PLAIN_TENANT, { id: 9101, title: 'First', type: 'everyone', priority: 'normal' }],
      [userChannelOf(grace), { id: 9102, title: 'Second', type: 'user', priority: 'normal' }],
      [PLAIN_TENANT, { id: 9103, title: 'Third', type: 'everyone', priority: 'normal' }],
    ];
    for (const [channel, notification] of sent) {
      const { delivered } = await env.sim.control('POST', '/control/events', { channel, event: '.notification.pushed', data: { notification } });
      assert.ok(delivered > 0, `delivered on ${channel}`);
    }
    for (const [, { id, title }] of sent) {
      await page.getByTestId(`toast-${id}`).waitFor({ timeout: 15_000 });
      assert.equal(await page.getByTestId(`toast-${id}`).getByTestId('toast-title').textContent(), title);
    }
  });
});

describe('relative times', () => {
  for (const [language, oneHour, twoHours] of [
    ['en-US', '1 hour ago', '2 hours ago'],
    ['de-DE', 'vor 1 Stunde', 'vor 2 Stunden'],
  ]) {
    test(`read "${oneHour}" and "${twoHours}" in ${language}`, async () => {
      const page = await openWatched({ language });
      await page.getByTestId('notification-bell').click();
      await page.getByTestId('notification-view-all').click();
      await page.getByTestId('notifications-tab').waitFor();
      // The seeded maintenance notice is 90 minutes old.
      const seeded = page.locator('[data-testid^="notifications-row-"]', { hasText: 'Server maintenance tonight' });
      await seeded.waitFor();
      assert.match(await seeded.textContent(), new RegExp(`${oneHour}$`));
      const at = new Date(Date.now() - 2 * 3_600_000 - 60_000).toISOString();
      await push(page, PLAIN_TENANT, { id: 9201, title: 'Two hours back', type: 'everyone', priority: 'normal', created_at: at });
      const row = page.getByTestId('notifications-row-9201');
      await row.waitFor();
      assert.match(await row.textContent(), new RegExp(`${twoHours}$`));
    });
  }
});

describe('the bell', () => {
  test('lists the newest, marks one and then all as read on the server', async () => {
    const page = await openSignedIn(env, acme, grace);
    await page.getByTestId('notification-badge').waitFor();
    const before = Number(await badge(page));
    await page.getByTestId('notification-bell').click();
    await page.getByTestId('notification-menu').waitFor();
    const unread = page.locator('[data-testid^="notification-read-"]');
    await unread.first().waitFor();
    const id = (await unread.first().getAttribute('data-testid')).replace('notification-read-', '');
    await unread.first().click();
    await waitFor(async () => Number(await badge(page)) === before - 1, 'the count lowered');
    const [put] = await requestsTo(env.sim, `/api/notifications/${id}`);
    assert.deepEqual([put.method, put.body], ['PUT', { action: 'mark_read' }]);

    await page.getByTestId('notification-mark-all').click();
    await page.getByTestId('notification-badge').waitFor({ state: 'detached' });
    assert.equal((await requestsTo(env.sim, '/api/notifications/mark-all-read')).length, 1);

    await page.getByTestId('notification-view-all').click();
    await page.getByTestId('notifications-tab').waitFor();
  });
});
