// A signed-in page of the frame in the test browser, at a window size of the
// test's choice, through the host stand-in with one saved workspace.
import { installPageHost, savedWorkspace } from './pageHost.mjs';
import { mark } from '../../lib/profile.mjs';
import { within } from '../../lib/browser.mjs';

const appCall = (page, fn, arg) => page.evaluate(fn, arg);
const toRoute = (page, path) =>
  appCall(page, (path) => document.querySelector('#app').__vue_app__.config.globalProperties.$router.push(path), path);

async function waitForFrame(page) {
  await page.getByTestId('staff-frame').waitFor();
  mark('sign-in: frame shown');
  await page.getByTestId('start-overlay').waitFor({ state: 'detached' });
  mark('sign-in: overlay gone');
}

async function freshPage(env, workspace, user, { width, height, path, language, origin }) {
  const page = await env.context.newPage();
  mark('sign-in: new page');
  await page.setViewportSize({ width, height });
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error));
  if (language) await page.addInitScript((lang) => localStorage.setItem('desktop', JSON.stringify({ language: lang })), language);
  await page.addInitScript(installPageHost, savedWorkspace(workspace, user.token));
  await page.goto(`${origin}${path}`);
  mark('sign-in: page load');
  await waitForFrame(page);
  return page;
}

// What an ended session leaves in the page: every store's state, the
// page's storage (the host stand-in's aside), the interface language and open overlays. The user and
// workspace records are not among it: each sign-in reads them again.
const leftovers = (page) =>
  page.evaluate(() => {
    const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;
    const stores = {};
    for (const [id, store] of pinia._s) {
      try {
        const { user: _user, tenant: _tenant, ...state } = store.$state;
        stores[id] = JSON.stringify(id === 'tenant' ? state : store.$state);
      } catch {
        stores[id] = 'unreadable';
      }
    }
    const session = { ...sessionStorage };
    delete session.__test_host;
    // The realtime client notes which transport reached the server; no test sets it.
    const local = Object.fromEntries(Object.entries(localStorage).filter(([key]) => !key.startsWith('pusherTransport')));
    // the interface language, which a test may set on the page's catalogue itself
    const locale = document.querySelector('#app').__vue_app__.config.globalProperties.$i18n.locale;
    return { stores, local, session, locale, overlays: document.querySelectorAll('.v-overlay--active').length };
  });

// The page's storage as the first ended session left it, as a fresh page
// would have it once signed in: what a test stored (the recent agent
// progress, voice settings) does not reach the next one.
const restoreStorage = (page, { local, session }) =>
  page.evaluate(
    ([local, session]) => {
      for (const [area, kept] of [
        [localStorage, local],
        [sessionStorage, session],
      ]) {
        for (const key of Object.keys(area)) if (!(key in kept) && key !== '__test_host' && !key.startsWith('pusherTransport')) area.removeItem(key);
        for (const [key, value] of Object.entries(kept)) area.setItem(key, value);
      }
    },
    [local, session],
  );

// The fields of a store's state that differ, when profiling.
function detail(before, now) {
  if (!process.env.VASK_E2E_PROFILE) return '';
  try {
    const [a, b] = [JSON.parse(before), JSON.parse(now)];
    const keys = [...new Set([...Object.keys(a), ...Object.keys(b)])].filter((k) => JSON.stringify(a[k]) !== JSON.stringify(b[k]));
    return ` (${keys.map((k) => `${k}: ${JSON.stringify(a[k])?.slice(0, 80)} -> ${JSON.stringify(b[k])?.slice(0, 80)}`).join('; ')})`;
  } catch {
    return '';
  }
}

// The stores that differ from the state the first ended session left, and
// open overlays. A store made since has none to compare with: its state now
// is the one to keep to.
function differences(baseline, now) {
  const found = [];
  for (const [id, state] of Object.entries(now.stores)) {
    if (!(id in baseline.stores)) baseline.stores[id] = state;
    else if (baseline.stores[id] !== state || state === 'unreadable') found.push(`store ${id}${detail(baseline.stores[id], state)}`);
  }
  if (now.locale !== baseline.locale) found.push(`locale ${baseline.locale} -> ${now.locale}`);
  if (now.overlays) found.push(`${now.overlays} open overlays`);
  return found;
}

// Ends the page's session the way leaving the workspace view does: the frame
// unmounts with its timers and listeners, the session-end hooks clear the
// stores, channels and tabs. The page stays loaded for the next sign-in.
async function endSession(page) {
  await toRoute(page, '/settings');
  await page.getByTestId('desktop-workspace').waitFor({ state: 'detached' });
  await appCall(page, () => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('tenant').prepareForNewSession());
}

async function startSession(page, workspace, user, { width, height }) {
  await page.setViewportSize({ width, height });
  await appCall(page, (initial) => window.__testHostReset(initial), savedWorkspace(workspace, user.token));
  page.errors.length = 0;
  await toRoute(page, '/');
  await waitForFrame(page);
}

// The Playwright listeners and routes the harness gave the page; a test's own go with the test.
function keepOnly(page, listeners) {
  for (const event of page.eventNames()) {
    for (const listener of page.listeners(event)) if (!listeners.get(event)?.includes(listener)) page.off(event, listener);
  }
  return page.unrouteAll({ behavior: 'ignoreErrors' });
}

/**
 * A file whose tests each start from a signed-in page, and need no page of
 * their own, keeps one: after each test the page's session ends in place
 * and the next test signs in again on the loaded page. A page left with
 * anything the ended session does not clear is closed, and the next test
 * gets a fresh one. Made by `browserSuite({ keepSignedIn: true })`.
 */
export function signedInKeeper() {
  let kept = null;
  let inUse = false;
  return {
    /** The kept page signed in again, or null when `key` is not the kept one's. */
    async take(key, workspace, user, size) {
      if (inUse || !kept || kept.key !== key) return null;
      inUse = true;
      await startSession(kept.page, workspace, user, size);
      return kept.page;
    },
    /** Keeps a fresh page: its session is ended once for the state to compare with, and started again. */
    async keep(page, key, workspace, user, size) {
      if (inUse) return;
      inUse = true;
      if (kept) await within(10_000, kept.page.close());
      await endSession(page);
      kept = { page, key, baseline: await leftovers(page), listeners: new Map(page.eventNames().map((e) => [e, page.listeners(e)])) };
      await startSession(page, workspace, user, size);
    },
    /** After a test: closes its other pages and ends the kept page's session; false when there is no page left to keep. */
    async park(context) {
      inUse = false;
      const page = kept?.page;
      await Promise.all(context.pages().filter((p) => p !== page).map((p) => within(10_000, p.close())));
      if (!page) return false;
      try {
        if (page.isClosed()) throw new Error('the test closed it');
        if (page.errors.length) throw new Error(`page errors: ${page.errors.join('; ')}`);
        await keepOnly(page, kept.listeners);
        await endSession(page);
        const left = differences(kept.baseline, await leftovers(page));
        if (left.length) throw new Error(`left ${left.join(', ')}`);
        await restoreStorage(page, kept.baseline);
        return true;
      } catch (error) {
        if (process.env.VASK_E2E_PROFILE) process.stderr.write(`not kept: ${error.message}\n`);
        kept = null;
        await within(10_000, page.close());
        return false;
      }
    },
  };
}

/** Opens the page signed in as `user` of `workspace` and waits until the frame has started. */
/** `language`: the interface language the desktop store starts with; `origin`: the page's address, else the page server's own; `fresh`: a newly loaded page even where the file keeps one. */
export async function openSignedIn(env, workspace, user, { width = 1400, height = 900, path = '/', language, origin = env.origin, fresh = false } = {}) {
  mark('test body');
  const size = { width, height };
  const keepable = env.keeper && !fresh && path === '/' && !language && origin === env.origin;
  const key = `${workspace.domain} ${user.email}`;
  if (keepable) {
    const page = await env.keeper.take(key, workspace, user, size);
    if (page) return page;
  }
  const page = await freshPage(env, workspace, user, { ...size, path, language, origin });
  if (keepable) await env.keeper.keep(page, key, workspace, user, size);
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
