// What the chat panel's browser test files share: the suite against the
// simulator, the frame with both agent panels, and the reply controls.
import { browserSuite } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';

/** `options`: more of the suite's set-up (a file's own browser switches, say). */
export async function chatSuite(options = {}) {
  const suite = await browserSuite({ simulator: { wsScheme: 'http' }, ...options });
  const { env, acme, user } = suite;
  const grace = user('grace@acme.test');

  const nextReply = (chat, plan) => env.sim.control('POST', `/control/agents/${chat}/next-reply`, plan);
  const requests = async (path, method) =>
    (await env.sim.control('GET', '/control/requests')).requests.filter((r) => r.path === path && (!method || r.method === method));
  const subscribedAgentChannels = async () =>
    (await env.sim.control('GET', '/control/sockets')).sockets.flatMap((s) => s.channels ?? []).filter((c) => c.startsWith('private-agent.'));

  /** The frame with both agent panels shown, optionally with chat `chat` selected through the sidebar; `fresh` as `openSignedIn`'s. */
  async function openPanels({ chat = 301, width = 1440, height = 900, who = grace, fresh = false } = {}) {
    const page = await openSignedIn(env, acme, who, { width, height, fresh });
    await inStore(page, 'frameLayout', (store) => {
      store.setToggle('agents', true);
      store.setToggle('chat', true);
    });
    await page.getByTestId('chat-panel').waitFor();
    if (chat !== null) {
      await page.getByTestId(`agent-row-${chat}`).click();
      await page.waitForFunction((name) => window.Echo?.connector?.pusher?.channel(name)?.subscribed === true, `private-agent.${chat}`, {
        timeout: 10_000,
      });
      await page.getByTestId('chat-waking').waitFor({ state: 'detached' });
    }
    return page;
  }

  return { ...suite, grace, nextReply, requests, subscribedAgentChannels, openPanels };
}

/** Reply steps `gap` ms apart. */
export const steps = (events, gap = 30) => events.map((event) => ({ after_ms: gap, event }));

export const input = (page) => page.getByTestId('mention-input');

export async function typeAndSend(page, text) {
  await input(page).click();
  await input(page).pressSequentially(text);
  await input(page).press('Enter');
}

/** Until no send waits for its reply and nothing streams. */
export const settled = (page) =>
  page.waitForFunction(() => {
    const store = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('agent');
    return store.outstandingSends.length === 0 && store.streamStatus !== 'streaming';
  });
