// An installed extension's own settings: the workspace's and the user's
// credentials (kept, never answered back), the whitelist of its connected
// account and the prompts of its agent actions with their history.
import { ApiError } from '../http.mjs';

const LEVELS = new Set(['tenant', 'user']);
// Refusals carry their text where the client reads it, under `error.message`.
const refused = (message) => new ApiError(422, { error: { message } });

function installed(ctx) {
  const modules = ctx.store('modules');
  if (!modules.installed.some((m) => m.extension_id === ctx.params.id)) {
    throw new ApiError(404, { error: { message: 'The extension is not installed.' } });
  }
  modules.settings ??= {};
  modules.settings[ctx.params.id] ??= { credentials: {}, userCredentials: {}, whitelist: [], prompts: defaultPrompts() };
  return modules.settings[ctx.params.id];
}

function defaultPrompts() {
  return [
    { action_id: 'summarise', action_level: 'tenant', prompt: 'Summarise the record in three lines.', history: [] },
    { action_id: 'draft_reply', action_level: 'tenant', prompt: 'Draft a short, polite reply.', history: [] },
  ];
}

function credentialsOf(body) {
  const credentials = body?.credentials;
  const plain = credentials && typeof credentials === 'object' && !Array.isArray(credentials);
  if (!plain || Object.values(credentials).some((v) => typeof v !== 'string')) {
    throw refused('The credentials must be an object of texts.');
  }
  return credentials;
}

const promptOf = (settings, actionId) => {
  const prompt = settings.prompts.find((p) => p.action_id === actionId);
  if (!prompt) throw refused('The action is unknown.');
  return prompt;
};

/** The saved credential names of an installed extension, for its resolve answer. */
export function savedKeys(store, id, userId) {
  const settings = store.settings?.[id];
  const saved = Object.keys(settings?.credentials ?? {});
  const mine = Object.keys(settings?.userCredentials?.[userId] ?? {});
  return { saved_keys: saved, has_credentials: saved.length > 0, has_user_credentials: mine.length > 0, user_saved_keys: mine };
}

export function register({ router, channels }) {
  // Library deployments are announced to every signed-in user of the workspace.
  channels.allow((name) => (name === 'extensions-library' ? 'allow' : null));

  router.post('/api/installed-extensions/:id/credentials', (ctx) => {
    const settings = installed(ctx);
    Object.assign(settings.credentials, credentialsOf(ctx.body));
    return { data: { saved_keys: Object.keys(settings.credentials) } };
  });

  // User credentials are kept per user: one user's never show as another's.
  router.post('/api/installed-extensions/:id/user-credentials', (ctx) => {
    const settings = installed(ctx);
    const mine = (settings.userCredentials[ctx.user.id] ??= {});
    Object.assign(mine, credentialsOf(ctx.body));
    return { data: { saved_keys: Object.keys(mine) } };
  });
  router.delete('/api/installed-extensions/:id/user-credentials', (ctx) => {
    delete installed(ctx).userCredentials[ctx.user.id];
    return { data: { saved_keys: [] } };
  });

  router.get('/api/installed-extensions/:id/whitelist', (ctx) => {
    const settings = installed(ctx);
    return { whitelist: [...settings.whitelist], connected: Object.keys(settings.credentials).length > 0 };
  });
  router.put('/api/installed-extensions/:id/whitelist', (ctx) => {
    const settings = installed(ctx);
    const list = ctx.body?.whitelist;
    if (!Array.isArray(list) || list.some((e) => typeof e !== 'string')) throw refused('The whitelist must be a list of texts.');
    settings.whitelist = [...new Set(list.map((e) => e.trim()).filter(Boolean))];
    return { whitelist: [...settings.whitelist], connected: Object.keys(settings.credentials).length > 0 };
  });

  router.get('/api/installed-extensions/:id/action-prompts', (ctx) => ({ data: structuredClone(installed(ctx).prompts) }));
  router.put('/api/installed-extensions/:id/action-prompts', (ctx) => {
    const { action_id: actionId, action_level: level, prompt } = ctx.body ?? {};
    const entry = promptOf(installed(ctx), actionId);
    if (!LEVELS.has(level)) throw refused('The level is unknown.');
    if (typeof prompt !== 'string' || prompt.trim() === '') throw refused('The prompt is required.');
    entry.history.push({ prompt: entry.prompt, action_level: entry.action_level });
    Object.assign(entry, { prompt, action_level: level });
    return { data: structuredClone(entry) };
  });
  router.post('/api/installed-extensions/:id/action-prompts/revert', (ctx) => {
    const { action_id: actionId, history_index: at } = ctx.body ?? {};
    const entry = promptOf(installed(ctx), actionId);
    const earlier = Number.isInteger(at) ? entry.history[at] : undefined;
    if (!earlier) throw refused('No such earlier prompt.');
    entry.history.push({ prompt: entry.prompt, action_level: entry.action_level });
    Object.assign(entry, { prompt: earlier.prompt, action_level: earlier.action_level });
    return { data: structuredClone(entry) };
  });
}
