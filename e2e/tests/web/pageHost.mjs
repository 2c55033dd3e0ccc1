// A stand-in for the desktop host inside the test browser, installed before
// the page's scripts: the bridge objects, the store file and the credential
// storage, kept in the tab's session storage so they survive the reloads a
// sign-out makes. The workspace server behind it is the real simulator.

/** Runs in the page (passed to addInitScript): installs the bridge once per page load. */
export function installPageHost({ files, keyring }) {
  // The real bridge is in the top frame only; the page's frames get nothing.
  if (window !== window.top) return;
  const KEY = '__test_host';
  const saved = sessionStorage.getItem(KEY);
  const state = saved ? JSON.parse(saved) : { files, keyring, calls: [] };
  const save = () => sessionStorage.setItem(KEY, JSON.stringify(state));
  save();
  const open = {};
  const listeners = new Map();
  let nextId = 1;
  const commands = {
    get_system_info: () => ({ os: 'linux', arch: 'x86_64', version: '0.5.65' }),
    running_from_dmg: () => false,
    set_menu_visible: () => null,
    credential_get: ({ account }) => state.keyring[account] ?? null,
    credential_set: ({ account, secret }) => void (state.keyring[account] = secret),
    credential_delete: ({ account }) => void delete state.keyring[account],
    'plugin:store|load': ({ path }) => void (open[path] = structuredClone(state.files[path] ?? {})),
    'plugin:store|get': ({ path, key }) => open[path]?.[key] ?? null,
    'plugin:store|set': ({ path, key, value }) => void (open[path][key] = value),
    'plugin:store|delete': ({ path, key }) => delete open[path][key],
    'plugin:store|save': ({ path }) => void (state.files[path] = structuredClone(open[path])),
    'plugin:window|set_min_size': () => null,
    'plugin:window|set_size': () => null,
    'plugin:window|center': () => null,
    'plugin:window|set_focus': () => null,
    'plugin:notification|notify': () => null,
    'plugin:updater|check': () => null,
    // The release build's card script; the tests answer its address with a fake.
    'plugin:app|card_script_url': () => 'https://js.stripe.com/v3/',
    // The release build's voice call address and STUN server, as the host answers them.
    rtc_settings: () => ({ callUrl: 'https://api.openai.com/v1/realtime/calls', iceServers: ['stun:stun.l.google.com:19302'] }),
    // The host reads the system clipboard; the browser's own stands in for it.
    'plugin:clipboard-manager|read_text': () => navigator.clipboard.readText(),
  };
  const bridge = {
    async invoke(cmd, args = {}) {
      const plain = JSON.parse(JSON.stringify(args));
      state.calls.push({ cmd, args: plain });
      const command = commands[cmd];
      try {
        if (!command) throw `Command ${cmd} not allowed by ACL`;
        const answer = command(plain);
        return answer === undefined ? null : answer;
      } finally {
        save();
      }
    },
    async listen(event, handler) {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return id;
    },
    async unlisten(_event, id) {
      listeners.delete(id);
    },
  };
  // A page kept for the next test starts again from the host state it is given.
  window.__testHostReset = (initial) => {
    Object.assign(state, structuredClone(initial), { calls: [] });
    for (const path of Object.keys(open)) open[path] = structuredClone(state.files[path] ?? {});
    save();
  };
  // What the host does for a menu choice or another native event.
  window.__hostEmit = (event, payload) => {
    for (const [id, l] of [...listeners]) if (l.event === event) l.handler({ event, payload: JSON.parse(JSON.stringify(payload)), id });
  };
  window.__VASK_BRIDGE__ = bridge;
  window.__VASK__ = { core: { invoke: bridge.invoke }, event: { listen: bridge.listen, unlisten: bridge.unlisten } };
  window.__VASK_OS__ = Object.freeze({ platform: 'linux', family: 'unix', arch: 'x86_64', version: '12', eol: '\n', exeExtension: '' });
}

/** The host state a page starts with when it last used this workspace and holds its token. */
export function savedWorkspace(workspace, token) {
  const record = { id: workspace.domain, domain: workspace.domain, name: workspace.name, protocol: 'https', addedAt: 1 };
  return {
    files: { 'workspaces.json': { workspaces: [record], lastActiveWorkspace: workspace.domain } },
    keyring: { [workspace.domain]: token },
  };
}

/** The host state as the page left it. */
export const hostState = (page) => page.evaluate(() => JSON.parse(sessionStorage.getItem('__test_host')));
