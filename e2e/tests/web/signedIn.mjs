// A signed-in page in the test browser: a small stand-in for the desktop
// host's bridge (its store file, credential storage and window calls) holds
// one saved workspace with the user's token, so the page boots straight into
// that workspace's session against the simulator, as the desktop window does.
export function hostBridgeScript({ domain, name, token }) {
  const workspace = { id: domain, domain, name, protocol: 'https', addedAt: 1 };
  return `(() => {
    const files = { 'workspaces.json': { workspaces: [${JSON.stringify(workspace)}], lastActiveWorkspace: ${JSON.stringify(domain)} } };
    const keyring = { [${JSON.stringify(domain)}]: ${JSON.stringify(token)} };
    const calls = [];
    const commands = {
      get_system_info: () => ({ os: 'linux', arch: 'x86_64', version: '0.5.65' }),
      running_from_dmg: () => false,
      set_menu_visible: () => null,
      credential_get: ({ account }) => keyring[account] ?? null,
      credential_set: ({ account, secret }) => { keyring[account] = secret; return null },
      credential_delete: ({ account }) => { delete keyring[account]; return null },
      'plugin:store|load': ({ path }) => { files[path] ??= {}; return null },
      'plugin:store|get': ({ path, key }) => files[path]?.[key] ?? null,
      'plugin:store|set': ({ path, key, value }) => { (files[path] ??= {})[key] = value; return null },
      'plugin:store|delete': ({ path, key }) => { const had = key in (files[path] ?? {}); delete files[path]?.[key]; return had },
      'plugin:store|save': () => null,
      'plugin:shell|open': () => null,
      'plugin:updater|check': () => null,
    };
    const invoke = async (cmd, args = {}) => {
      calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
      if (cmd.startsWith('plugin:window|')) return null;
      const command = commands[cmd];
      if (!command) throw 'Command ' + cmd + ' not allowed by ACL';
      const answer = command(args);
      return answer === undefined ? null : JSON.parse(JSON.stringify(answer));
    };
    let nextId = 1;
    const bridge = { invoke, listen: async () => nextId++, unlisten: async () => {} };
    window.__VASK_BRIDGE__ = bridge;
    window.__VASK__ = { core: { invoke }, event: { listen: bridge.listen, unlisten: bridge.unlisten } };
    window.__VASK_OS__ = Object.freeze({ platform: 'linux', family: 'unix', arch: 'x86_64', version: '12', eol: '\\n', exeExtension: '' });
    window.__hostCalls = calls;
  })()`;
}

/** Opens the page signed in as `user` of `workspace` and waits until the frame has started. */
export async function openSignedIn(env, workspace, user, { width = 1400, height = 900, path = '/' } = {}) {
  const page = await env.context.newPage();
  await page.setViewportSize({ width, height });
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error));
  await page.addInitScript(hostBridgeScript({ domain: workspace.domain, name: workspace.name, token: user.token }));
  await page.goto(`${env.origin}${path}`);
  await page.getByTestId('staff-frame').waitFor();
  await page.getByTestId('start-overlay').waitFor({ state: 'detached' });
  return page;
}
