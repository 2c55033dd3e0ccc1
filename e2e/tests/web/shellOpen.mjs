import { waitFor } from '../../lib/wait.mjs';

// Records what the page hands to the shell's open-URL service of the host
// stand-in (in `window.__opened`) instead of opening it. Add it to a context
// before the page loads: it wraps the bridge as the stand-in installs it.
export function recordShellOpen() {
  window.__opened = [];
  let bridge;
  Object.defineProperty(window, '__VASK_BRIDGE__', {
    configurable: true,
    get: () => bridge,
    set(value) {
      const invoke = value.invoke;
      bridge = { ...value, invoke: (cmd, args) => (cmd === 'plugin:shell|open' ? (window.__opened.push(args.path), Promise.resolve(null)) : invoke(cmd, args)) };
    },
  });
}

/** Waits until the page has handed at least one address on; resolves them all. */
export async function openedAddresses(page) {
  return waitFor(async () => {
    const opened = await page.evaluate(() => window.__opened);
    return opened.length ? opened : null;
  }, 'an address handed to the system');
}
