// A signed-in page of the frame in the test browser, at a window size of the
// test's choice, through the host stand-in with one saved workspace.
import { installPageHost, savedWorkspace } from './pageHost.mjs';

/** Opens the page signed in as `user` of `workspace` and waits until the frame has started. */
/** `language`: the interface language the desktop store starts with; `origin`: the page's address, else the page server's own. */
export async function openSignedIn(env, workspace, user, { width = 1400, height = 900, path = '/', language, origin = env.origin } = {}) {
  const page = await env.context.newPage();
  await page.setViewportSize({ width, height });
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error));
  if (language) await page.addInitScript((lang) => localStorage.setItem('desktop', JSON.stringify({ language: lang })), language);
  await page.addInitScript(installPageHost, savedWorkspace(workspace, user.token));
  await page.goto(`${origin}${path}`);
  await page.getByTestId('staff-frame').waitFor();
  await page.getByTestId('start-overlay').waitFor({ state: 'detached' });
  return page;
}

/** Waits for the frame's services (the outage detector and the toasts among them), which start a moment after the frame; the extensions store comes with them. */
export const frameServicesUp = (page) =>
  page.waitForFunction(() => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.has('extensions'));

/** Runs `fn(store, args)` in the page against a Pinia store of the app. */
export const inStore = (page, id, fn, args) =>
  page.evaluate(
    ([id, source, args]) => {
      const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;
      const store = pinia._s.get(id);
      return new Function('store', 'args', `return (${source})(store, args)`)(store, args);
    },
    [id, fn.toString(), args],
  );

/** Sends a native event (a menu or status-bar choice) to the page, as the host does. */
export const emitHostEvent = (page, event, payload) => page.evaluate(([event, payload]) => window.__hostEmit(event, payload), [event, payload]);

/** The channels the page's socket has joined, as the simulator sees them. */
export async function channelsOf(env, page) {
  const id = await page.evaluate(() => window.Echo?.socketId());
  if (!id) return [];
  return (await env.sim.control('GET', `/control/sockets/${id}`)).channels;
}

/** Scrolls each lazily mounted block (v-lazy, a dashboard cell) of the page into view until it has mounted, then back to the top. */
export const mountLazyBlocks = (page) =>
  page.evaluate(async () => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    const tried = new Set();
    for (;;) {
      const next = [...document.querySelectorAll('.v-lazy, [data-lazy-block]')].find((el) => !el.firstElementChild && !tried.has(el));
      if (!next) break;
      tried.add(next);
      next.scrollIntoView({ block: 'center' });
      // A block whose content renders nothing stays empty: give up on it after a while.
      for (let i = 0; i < 20 && !next.firstElementChild; i++) await frame();
    }
    for (const el of tried) for (let up = el.parentElement; up; up = up.parentElement) up.scrollTop = 0;
  });
