// An installed extension's own settings: the workspace's and the user's
// credentials (kept, never answered back), the whitelist of its connected
// account and the prompts of its agent actions with their history.
import { ApiError } from '../http.mjs';

// Refusals carry their text where the client reads it, under `error.message`.
const refused = (message) => new ApiError(422, { error: { message } });

function installed(ctx) {
  const modules = ctx.store('modules');
  if (!modules.installed.some((m) => m.extension_id === ctx.params.id)) {
    throw new ApiError(404, { error: { message: 'The extension is not installed.' } });
  }
  modules.settings ??= {};
  modules.settings[ctx.params.id] ??= { credentials: {}, userCredentials: {}, whitelist: [], prompts: defaultPrompts(ctx.params.id) };
  return modules.settings[ctx.params.id];
}

// The agent actions of a module, at the folder or the item level, each with the
// prompt it ships with. One system module has a change and a revert on record.
const ACTIONS = [
  {
    id: 'summarise',
    level: 'folder',
    icon: 'mdi-text-short',
    label_key: 'ext_wrenvo.actions.summarise',
    prompt: 'Summarise the folder in three lines.',
  },
  {
    id: 'draft_reply',
    level: 'item',
    icon: 'mdi-reply',
    label_key: 'ext_wrenvo.actions.draft_reply',
    prompt: 'Draft a short, polite reply.',
  },
  { id: 'classify', level: 'item', icon: 'mdi-tag-outline', label_key: null, prompt: 'Classify the record.' },
];

function defaultPrompts(id) {
  const current = Object.fromEntries(ACTIONS.map((a) => [a.id, a.prompt]));
  const history = [];
  if (id === 'ext_wrenvo') {
    history.push(
      {
        action_id: 'draft_reply',
        is_revert: false,
        changed_by_name: 'Grace Owner',
        changed_at: '2025-03-01T09:30:00Z',
        old_prompt: current.draft_reply,
      },
      {
        action_id: 'draft_reply',
        is_revert: true,
        changed_by_name: 'Ada Staff',
        changed_at: '2025-03-02T10:00:00Z',
        old_prompt: 'Reply in one line.',
      },
      {
        action_id: 'summarise',
        is_revert: false,
        changed_by_name: 'Grace Owner',
        changed_at: '2025-03-03T11:15:00Z',
        old_prompt: current.summarise,
      },
    );
    current.summarise = 'Summarise the folder as a bullet list.';
  }
  // ext_trades keeps its prompts as shipped.
  return { allow_prompt_change: id !== 'ext_trades', current, history };
}

/** The answer of the prompts call: the actions by level, and every change, oldest first. */
function promptsAnswer(prompts) {
  const entry = (a) => ({
    id: a.id,
    icon: a.icon,
    label_key: a.label_key,
    is_overridden: prompts.current[a.id] !== a.prompt,
    current_prompt: prompts.current[a.id],
  });
  return {
    allow_prompt_change: prompts.allow_prompt_change,
    folder_actions: ACTIONS.filter((a) => a.level === 'folder').map(entry),
    item_actions: ACTIONS.filter((a) => a.level === 'item').map(entry),
    history: structuredClone(prompts.history),
  };
}

function credentialsOf(body) {
  const credentials = body?.credentials;
  const plain = credentials && typeof credentials === 'object' && !Array.isArray(credentials);
  if (!plain || Object.values(credentials).some((v) => typeof v !== 'string')) {
    throw refused('The credentials must be an object of texts.');
  }
  return credentials;
}

function changeablePrompts(ctx) {
  const { prompts } = installed(ctx);
  if (!prompts.allow_prompt_change) throw new ApiError(403, { error: { message: 'Prompt customization is locked for this extension.' } });
  return prompts;
}

const actionOf = (actionId) => {
  const action = ACTIONS.find((a) => a.id === actionId);
  if (!action) throw refused('The action is unknown.');
  return action;
};

function recordChange(ctx, prompts, actionId, isRevert, prompt) {
  prompts.history.push({
    action_id: actionId,
    is_revert: isRevert,
    changed_by_name: ctx.user.name,
    changed_at: new Date().toISOString(),
    old_prompt: prompts.current[actionId],
  });
  prompts.current[actionId] = prompt;
}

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

  router.get('/api/installed-extensions/:id/action-prompts', (ctx) => ({ data: promptsAnswer(installed(ctx).prompts) }));
  router.put('/api/installed-extensions/:id/action-prompts', (ctx) => {
    const { action_id: actionId, action_level: level, prompt } = ctx.body ?? {};
    const prompts = changeablePrompts(ctx);
    const action = actionOf(actionId);
    if (level !== action.level) throw refused('The level does not match the action.');
    if (typeof prompt !== 'string' || prompt.trim() === '') throw refused('The prompt is required.');
    recordChange(ctx, prompts, actionId, false, prompt);
    return { data: promptsAnswer(prompts) };
  });
  // The index counts in the whole history, every action's changes together.
  router.post('/api/installed-extensions/:id/action-prompts/revert', (ctx) => {
    const { action_id: actionId, history_index: at } = ctx.body ?? {};
    const prompts = changeablePrompts(ctx);
    actionOf(actionId);
    const earlier = Number.isInteger(at) ? prompts.history[at] : undefined;
    if (!earlier || earlier.action_id !== actionId) throw refused('No such earlier prompt.');
    recordChange(ctx, prompts, actionId, true, earlier.old_prompt);
    return { data: promptsAnswer(prompts) };
  });
}
