// The control plane for tests: plain HTTP on loopback, every call behind the
// per-run control token. It is a separate listener so nothing of it is
// reachable on a workspace's address.
import { createServer } from 'node:http';
import { ApiError, bearerToken, notFound, readBody, sendJson } from './http.mjs';
import { FaultRuleError } from './faults.mjs';
import { LINK_FORMS } from './routes/login.mjs';
import { LEVELS, packChannel, packPercent } from './routes/language-packs.mjs';
import * as billingFixture from './fixtures/billing.mjs';
import * as billingAccountFixture from './fixtures/billing-account.mjs';
import * as sessionFixture from './fixtures/session.mjs';
import { Reply, Router } from './router.mjs';
import { publicUser, safeEqual } from './world.mjs';
import { WORKSPACES } from './fixtures/workspaces.mjs';
import * as savedTabs from './fixtures/tabs.mjs';
import * as records from './fixtures/records.mjs';
import * as calendar from './fixtures/calendar.mjs';
import * as eventFixtures from './fixtures/events.mjs';
import * as dealFixtures from './fixtures/deals.mjs';
import { advanceFinder } from './routes/deal-finders.mjs';
import * as travelFixtures from './fixtures/travel.mjs';
import * as content from './fixtures/content.mjs';
import * as mailFixtures from './fixtures/mail.mjs';
import * as dialerFixtures from './fixtures/dialer.mjs';
import * as voiceFixtures from './fixtures/voice.mjs';
import * as identityCheckFixtures from './fixtures/identity-checks.mjs';
import * as reachoutFixtures from './fixtures/reachout.mjs';
import * as slackFixtures from './fixtures/slack.mjs';
import * as signatureFixtures from './fixtures/signatures.mjs';
import * as formFixtures from './fixtures/forms.mjs';
import * as settingsFixtures from './fixtures/settings.mjs';
import * as settingsSectionFixtures from './fixtures/settings-sections.mjs';
import * as extensionFixtures from './fixtures/extensions.mjs';
import * as builderFixtures from './fixtures/extension-builder.mjs';
import * as developerStudioFixtures from './fixtures/developer-studio.mjs';
import * as moduleFixtures from './fixtures/modules.mjs';
import * as passwordVaultFixture from './fixtures/password-vault.mjs';
import * as securityFixture from './fixtures/security.mjs';
import * as apiAccessFixture from './fixtures/api-access.mjs';
import * as teamFixture from './fixtures/team.mjs';
import * as accountFixture from './fixtures/account.mjs';
import { ROUTE_MODULES } from './routes/index.mjs';
import { EDITOR_COPIES } from './editor-files.mjs';
import * as agentFixtures from './fixtures/agents.mjs';
import * as liveVoiceFixtures from './fixtures/live-voice.mjs';
import * as personalAssistantFixtures from './fixtures/personal-assistant.mjs';
import * as agentTeamFixtures from './fixtures/agent-teams.mjs';
import * as mcpFixtures from './fixtures/mcp.mjs';
import * as scheduleFixtures from './fixtures/schedules.mjs';
import * as storyFixtures from './fixtures/stories.mjs';
import * as voiceAgentFixtures from './fixtures/voice-agents.mjs';
import * as browserTabFixtures from './fixtures/browser-tab.mjs';
import * as listenerFixtures from './fixtures/listeners.mjs';
import { RunEngine } from './routes/listeners.mjs';
import { PlanError } from './agent-engine.mjs';
import * as agentBrowserFixtures from './fixtures/agent-browser.mjs';
import { PlannerError } from './agent-browser/planner.mjs';

const USER_FIELDS = [
  'name',
  'email',
  'role',
  'avatar_url',
  'is_admin',
  'is_super_admin',
  'is_master_user',
  'permissions',
  'component_access',
];

export const DEFAULT_SETTINGS = Object.freeze({ rotateTokens: false, loginLink: 'domain' });

class ControlError extends ApiError {
  constructor(message) {
    super(422, { message });
  }
}

function object(body) {
  if (!body || typeof body !== 'object' || Array.isArray(body)) throw new ControlError('body must be a JSON object');
  return body;
}

/**
 * @param {object} sim  world, faults, network, log, realtime, settings, controlToken, cutConnections (slug or all)
 */
export function createControlServer(sim) {
  const { world, faults, network, log, realtime, settings, controlToken, agents, agentBrowser, voice, phone, outside } = sim;
  const router = new Router();

  // Workspaces are named by slug, tenant id or domain; rules store the slug.
  function slugOf(ref) {
    if (ref === undefined || ref === null) return undefined;
    const ws = world.findWorkspace(ref);
    if (!ws) throw new ControlError(`unknown workspace: ${ref}`);
    return ws.slug;
  }

  router.get('/control/requests', (ctx) => {
    const since = Number(ctx.query.get('since') ?? 0);
    const origin = ctx.query.get('origin') ?? 'main';
    const range = { since: Number.isFinite(since) ? since : 0 };
    if (origin === 'main') return { requests: log.list(range) };
    if (origin === 'cdn' || origin === 'exfil') return { requests: outside.list(origin, range) };
    throw new ControlError(`unknown origin: ${origin}`);
  });
  // Which copy of the code editor the cdn host serves under the package's public path.
  router.put('/control/cdn/editor-copy', (ctx) => {
    const copy = ctx.body?.copy;
    if (!EDITOR_COPIES.includes(copy)) throw new ControlError(`copy must be one of ${EDITOR_COPIES.join(', ')}`);
    outside.setEditorCopy(copy);
    return { copy };
  });
  router.delete('/control/requests', () => {
    log.clear();
    outside.clear();
    return {};
  });

  router.post('/control/events', (ctx) => {
    const { channel, event, data, workspace } = object(ctx.body);
    if (typeof channel !== 'string' || channel === '') throw new ControlError('channel is required');
    if (typeof event !== 'string' || event.replace(/^\./, '') === '') throw new ControlError('event is required');
    return { delivered: realtime.broadcast({ channel, event, data, workspace: slugOf(workspace) }) };
  });

  router.get('/control/sockets', () => ({ sockets: realtime.listSockets() }));
  router.get('/control/sockets/:id', (ctx) => {
    const socket = realtime.listSockets().find((s) => s.socketId === ctx.params.id);
    if (!socket) throw notFound('No such socket.');
    return socket;
  });

  // The next reply of a chat ("*": of any chat of the workspace): a named
  // script or literal steps [{after_ms, event}], once or sticky.
  const chatKey = (id) => {
    if (id !== '*' && !/^\d+$/.test(id)) throw new ControlError('the chat id must be a number or "*"');
    return id === '*' ? '*' : Number(id);
  };
  router.post('/control/agents/:id/next-reply', (ctx) => {
    const input = object(ctx.body);
    const slug = slugOf(input.workspace ?? world.workspaces[0].slug);
    return agents.setNextReply(slug, chatKey(ctx.params.id), input);
  });
  // The chat's reply held at a `hold` step goes on: {released} says whether one waited there.
  router.post('/control/agents/:id/release', (ctx) => {
    const slug = slugOf(object(ctx.body ?? {}).workspace ?? world.workspaces[0].slug);
    return agents.release(slug, chatKey(ctx.params.id));
  });
  // A deal finder's search moves on: {found, evaluated, spent_cents, status, workspace}.
  router.post('/control/deal-finders/:id/advance', (ctx) => {
    const input = object(ctx.body ?? {});
    return advanceFinder(world.findWorkspace(slugOf(input.workspace ?? world.workspaces[0].slug)).store, ctx.params.id, input);
  });
  // The server forgets a chat: posts to it answer 404 from now on.
  router.post('/control/agents/:id/forget', (ctx) => {
    const slug = slugOf(object(ctx.body ?? {}).workspace ?? world.workspaces[0].slug);
    const store = world.findWorkspace(slug).store.agents;
    const id = chatKey(ctx.params.id);
    if (!store.chats.delete(id)) throw notFound('No such chat.');
    store.messages.delete(id);
    return {};
  });

  // What the next dictation is heard as ("" for silence), and a fixed
  // mention-search answer of `count` results (null: the real search).
  router.put('/control/agents/transcript', (ctx) => {
    const { text, workspace } = object(ctx.body);
    if (typeof text !== 'string') throw new ControlError('text must be a string');
    world.findWorkspace(slugOf(workspace ?? world.workspaces[0].slug)).store.agents.nextTranscript = text;
    return { text };
  });
  // Live voice: what the workspace side recorded and how it answers, and
  // the voice service's calls, events and scripted plays.
  const liveVoice = (workspace) => world.findWorkspace(slugOf(workspace ?? world.workspaces[0].slug)).store.liveVoice;
  router.get('/control/voice', (ctx) => {
    const store = liveVoice(ctx.query.get('workspace') ?? undefined);
    const { keys, ...recorded } = store;
    return { ...structuredClone(recorded), minted_unused: keys.size, service: voice.log() };
  });
  router.put('/control/voice/tools/:name', (ctx) => {
    const { result, status, body, workspace } = object(ctx.body);
    if (status !== undefined && (!Number.isInteger(status) || status < 400 || status > 599))
      throw new ControlError('status must be 400 to 599');
    liveVoice(workspace).tools[ctx.params.name] = status === undefined ? { result: result ?? {} } : { status, body };
    return {};
  });
  router.put('/control/voice/depleted', (ctx) => {
    const { depleted, workspace } = object(ctx.body);
    if (typeof depleted !== 'boolean') throw new ControlError('depleted must be true or false');
    liveVoice(workspace).depleted = depleted;
    return { depleted };
  });
  router.put('/control/voice', (ctx) => {
    try {
      voice.setAnswerer(object(ctx.body).answerer);
    } catch (error) {
      throw new ControlError(error.message);
    }
    return { answerer: object(ctx.body).answerer };
  });
  router.get('/control/voice/offers', async () => {
    const offer = await voice.nextOffer();
    if (!offer) throw new ApiError(404, { message: 'no offer came' });
    return offer;
  });
  router.post('/control/voice/answers/:id', (ctx) => {
    let answered;
    try {
      answered = voice.answer(ctx.params.id, object(ctx.body).sdp);
    } catch (error) {
      throw new ControlError(error.message);
    }
    if (!answered) throw new ApiError(404, { message: 'no such offer' });
    return {};
  });
  router.put('/control/voice/mode', (ctx) => {
    try {
      voice.setMode(object(ctx.body).mode);
    } catch (error) {
      throw new ControlError(error.message);
    }
    return {};
  });
  router.post('/control/voice/play', async (ctx) => {
    const { script, steps } = object(ctx.body);
    try {
      return { delivered: await voice.play(script ?? steps) };
    } catch (error) {
      throw new ControlError(error.message);
    }
  });
  // The phone SDK's signalling: what the page sent, and its offers for a peer page to answer.
  router.get('/control/phone', () => ({ log: phone.log() }));
  router.get('/control/phone/offers', async () => {
    const offer = await phone.nextOffer();
    if (!offer) throw new ApiError(404, { message: 'no offer came' });
    return offer;
  });
  router.post('/control/phone/answers/:id', (ctx) => {
    let answered;
    try {
      answered = phone.answer(ctx.params.id, object(ctx.body).sdp);
    } catch (error) {
      throw new ControlError(error.message);
    }
    if (!answered) throw new ApiError(404, { message: 'no such offer' });
    return {};
  });
  router.put('/control/agents/mention-fixture', (ctx) => {
    const { count, name, workspace } = object(ctx.body);
    if (count !== null && (!Number.isInteger(count) || count < 0 || count > 100)) throw new ControlError('count must be 0 to 100, or null');
    if (name !== undefined && typeof name !== 'string') throw new ControlError('name must be a string');
    const fixture = count === null ? null : { count, ...(name !== undefined && { name }) };
    world.findWorkspace(slugOf(workspace ?? world.workspaces[0].slug)).store.agents.mentionFixture = fixture;
    return { fixture };
  });

  // The scripted next-step planner: a built-in script by name or literal
  // steps, matched to a session by `task_contains` or `session_id`.
  router.post('/control/planner', (ctx) => agentBrowser.planner.set(object(ctx.body)));
  router.get('/control/planner/runs', () => agentBrowser.planner.runs());
  router.post('/control/planner/release', () => agentBrowser.planner.release());

  router.put('/control/agent-browser/catalogue', (ctx) => {
    const { variant, workspace } = object(ctx.body);
    if (!(variant in agentBrowserFixtures.CATALOGUES)) throw new ControlError('variant must be A or B');
    world.findWorkspace(slugOf(workspace ?? world.workspaces[0].slug)).store.agentBrowser.catalogue = variant;
    return { variant };
  });

  // Screencast hooks: drop the live sockets, refuse addresses, stall frames, read the input.
  router.post('/control/screencast/drop', () => ({ dropped: agentBrowser.screencast.drop() }));
  for (const hook of ['refuse', 'stall']) {
    router.put(`/control/screencast/${hook}`, (ctx) => {
      const { on } = object(ctx.body);
      if (typeof on !== 'boolean') throw new ControlError('on must be true or false');
      agentBrowser.screencast.hooks[hook] = on;
      return { ...agentBrowser.screencast.hooks };
    });
  }
  router.put('/control/screencast/fps', (ctx) => {
    const { fps } = object(ctx.body);
    if (fps !== null && !(Number.isInteger(fps) && fps >= 1 && fps <= 30)) throw new ControlError('fps must be 1 to 30, or null');
    agentBrowser.screencast.hooks.fps = fps;
    return { ...agentBrowser.screencast.hooks };
  });
  router.get('/control/screencast/inputs', () => ({ inputs: agentBrowser.screencast.inputs() }));

  router.get('/control/faults', () => ({ faults: faults.list() }));
  router.post('/control/faults', (ctx) => {
    const input = object(ctx.body);
    return Reply.json(201, faults.add({ ...input, workspace: slugOf(input.workspace) }));
  });
  router.delete('/control/faults', () => {
    faults.clear();
    return {};
  });
  router.delete('/control/faults/:id', (ctx) => {
    if (!faults.remove(Number(ctx.params.id))) throw notFound('No such fault.');
    return {};
  });

  // A fixture bundle's bytes or digest changed under the page: {swap_bytes | set_integrity | drop_integrity | malformed_integrity, workspace?}.
  router.post('/control/bundles/:id', (ctx) => {
    const change = object(ctx.body);
    const slug = slugOf(change.workspace);
    const targets = world.workspaces.filter((ws) => !slug || ws.slug === slug);
    const found = targets.map((ws) => ws.store.extensions.bundles[ctx.params.id]).filter(Boolean);
    if (found.length === 0) throw new ControlError(`unknown bundle: ${ctx.params.id}`);
    for (const bundle of found) extensionFixtures.changeBundle(bundle, change);
    return { integrity: found[0].integrity };
  });

  router.get('/control/network', () => ({ modes: network.list() }));
  router.put('/control/network', (ctx) => {
    const input = object(ctx.body);
    const workspace = slugOf(input.workspace);
    const modes = network.set({ ...input, workspace });
    if (input.mode === 'unreachable') sim.cutConnections(workspace);
    return { modes };
  });

  router.get('/control/settings', () => ({ ...settings }));
  router.put('/control/settings', (ctx) => {
    const { rotateTokens, loginLink } = object(ctx.body);
    if (rotateTokens !== undefined && typeof rotateTokens !== 'boolean') throw new ControlError('rotateTokens must be true or false');
    if (loginLink !== undefined && !LINK_FORMS.includes(loginLink)) {
      throw new ControlError(`loginLink must be one of ${LINK_FORMS.join(', ')}`);
    }
    if (rotateTokens !== undefined) settings.rotateTokens = rotateTokens;
    if (loginLink !== undefined) settings.loginLink = loginLink;
    return { ...settings };
  });

  // A language pack for one locale, on one workspace or all: `levels` maps
  // platform/network/tenant to {source: table}; `overrides` are the
  // workspace's text overrides. Tables are stored as sent, hostile keys too.
  const packStores = (ref) =>
    (ref === undefined ? world.workspaces : [world.findWorkspace(slugOf(ref))]).map((ws) => ws.store.languagePacks);
  router.put('/control/language-packs/:locale', (ctx) => {
    const { workspace, levels, overrides } = object(ctx.body);
    const isTable = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
    if (levels !== undefined) {
      if (!isTable(levels)) throw new ControlError('levels must be an object');
      for (const [level, sources] of Object.entries(levels)) {
        if (!LEVELS.includes(level)) throw new ControlError(`levels may only hold ${LEVELS.join(', ')}`);
        if (!isTable(sources) || !Object.values(sources).every(isTable)) {
          throw new ControlError(`levels.${level} must map source names to tables`);
        }
      }
    }
    if (overrides !== undefined && !isTable(overrides)) throw new ControlError('overrides must be an object');
    for (const store of packStores(workspace)) {
      if (levels !== undefined) store.packs.set(ctx.params.locale, levels);
      if (overrides !== undefined) store.overrides.set(ctx.params.locale, overrides);
    }
    return {};
  });
  const clearLanguagePacks = () => {
    for (const store of packStores()) {
      store.packs.clear();
      store.overrides.clear();
      store.own = [];
      store.inherited = [];
    }
  };
  // A test changes a user (role, name, rights); new rights reach the page as
  // the server sends them after a group edit, on the user's channel.
  router.patch('/control/workspaces/:workspace/users/:id', (ctx) => {
    const ws = world.findWorkspace(slugOf(ctx.params.workspace));
    const user = ws.users.find((u) => String(u.id) === ctx.params.id);
    if (!user) throw notFound('No such user.');
    const fields = object(ctx.body);
    const unknown = Object.keys(fields).filter((k) => !USER_FIELDS.includes(k));
    if (unknown.length > 0) throw new ControlError(`users may only change ${USER_FIELDS.join(', ')}`);
    Object.assign(user, structuredClone(fields));
    let delivered = 0;
    if ('permissions' in fields || 'component_access' in fields) {
      delivered = realtime.broadcast({
        channel: `private-tenant.${ws.tenant.tenancy_db_name}.user.${user.id}`,
        event: 'permissions.updated',
        data: { permissions: user.permissions, component_access: user.component_access },
        workspace: ws.slug,
      });
    }
    return { user: publicUser(user), delivered };
  });

  // The pack records a workspace lists in its settings: {own, inherited}.
  router.put('/control/workspaces/:workspace/language-pack-list', (ctx) => {
    const store = world.findWorkspace(slugOf(ctx.params.workspace)).store.languagePacks;
    const { own, inherited } = object(ctx.body);
    for (const [name, list] of [
      ['own', own],
      ['inherited', inherited],
    ]) {
      if (list !== undefined && !Array.isArray(list)) throw new ControlError(`${name} must be a list`);
    }
    if (own) store.own = structuredClone(own);
    if (inherited) store.inherited = structuredClone(inherited);
    return { own: store.own, inherited: store.inherited };
  });

  // The builder moves a pack on: {status, translated_keys, total_keys,
  // pause_reason}; `deliver` "both" (default), "events" (a push only, the
  // stored pack stays as it was) or "polls" (stored only, no push).
  const PACK_STATUSES = ['queued', 'building', 'paused', 'completed', 'failed', 'cancelled'];
  router.patch('/control/workspaces/:workspace/language-packs/:id', (ctx) => {
    const ws = world.findWorkspace(slugOf(ctx.params.workspace));
    const pack = ws.store.languagePacks.own.find((p) => String(p.id) === ctx.params.id);
    if (!pack) throw notFound('No such language pack.');
    const { deliver = 'both', ...fields } = object(ctx.body);
    if (!['both', 'events', 'polls'].includes(deliver)) throw new ControlError('deliver must be both, events or polls');
    const unknown = Object.keys(fields).filter((k) => !['status', 'translated_keys', 'total_keys', 'pause_reason'].includes(k));
    if (unknown.length > 0) throw new ControlError(`a pack may only change status, translated_keys, total_keys, pause_reason`);
    if ('status' in fields && !PACK_STATUSES.includes(fields.status))
      throw new ControlError(`status must be one of ${PACK_STATUSES.join(', ')}`);
    for (const k of ['translated_keys', 'total_keys']) {
      if (k in fields && !(Number.isInteger(fields[k]) && fields[k] >= 0)) throw new ControlError(`${k} must be a whole number`);
    }
    const next = { ...pack, ...fields };
    next.progress_percent = packPercent(next);
    if (deliver !== 'events') Object.assign(pack, next);
    let delivered = 0;
    if (deliver !== 'polls') {
      delivered = realtime.broadcast({
        channel: packChannel(ws),
        event: 'language-pack.progress',
        data: { pack_id: next.id, status: next.status, translated_keys: next.translated_keys, total_keys: next.total_keys },
        workspace: ws.slug,
      });
    }
    return { pack: structuredClone(pack), delivered };
  });
  router.post('/control/workspaces/:workspace/language-packs-available', (ctx) => {
    const ws = world.findWorkspace(slugOf(ctx.params.workspace));
    return { delivered: realtime.broadcast({ channel: packChannel(ws), event: 'language-pack.available', data: {}, workspace: ws.slug }) };
  });

  // The terms document the account-closure dialog fetches.
  router.put('/control/workspaces/:workspace/account-terms', (ctx) => {
    const ws = world.findWorkspace(slugOf(ctx.params.workspace));
    ws.store.closure.terms = structuredClone(object(ctx.body));
    return {};
  });

  // Storage use as the server measures it; the change is pushed on the tenant channel.
  const STORAGE_FIELDS = ['usage_gb', 'plan_limit_gb', 'extra_gb', 'total_limit_gb', 'over_quota', 'percent_used', 'measured_at'];
  // Story runs: how fast they write (0: only when stepped), and one step of a run.
  router.put('/control/workspaces/:workspace/stories', (ctx) => {
    const st = world.findWorkspace(slugOf(ctx.params.workspace)).store.stories;
    const { step_ms: stepMs } = object(ctx.body);
    if (!Number.isInteger(stepMs) || stepMs < 0) throw new ControlError('step_ms must be a whole number of ms');
    st.stepMs = stepMs;
    return { step_ms: stepMs };
  });
  router.post('/control/workspaces/:workspace/stories/:id/step', (ctx) => {
    const stepper = world.findWorkspace(slugOf(ctx.params.workspace)).store.stories.steppers.get(ctx.params.id);
    if (!stepper) throw notFound('No such running story.');
    return { more: stepper() };
  });

  // Whether drafting an outbound brief finds the AI credit it needs.
  router.put('/control/workspaces/:workspace/dialer', (ctx) => {
    const st = world.findWorkspace(slugOf(ctx.params.workspace)).store.voiceAgents;
    const { insufficient_credits: short } = object(ctx.body);
    if (typeof short !== 'boolean') throw new ControlError('insufficient_credits must be true or false');
    st.insufficientCredits = short;
    return { insufficient_credits: short };
  });

  router.put('/control/workspaces/:workspace/storage', (ctx) => {
    const ws = world.findWorkspace(slugOf(ctx.params.workspace));
    const fields = object(ctx.body);
    const unknown = Object.keys(fields).filter((k) => !STORAGE_FIELDS.includes(k));
    if (unknown.length > 0) throw new ControlError(`storage may only change ${STORAGE_FIELDS.join(', ')}`);
    const storage = Object.assign(ws.store.billing.storage, structuredClone(fields));
    ws.store.session.accountStatus.storage_over_quota = storage.over_quota === true;
    const delivered = realtime.broadcast({
      channel: packChannel(ws),
      event: 'storage.quota.changed',
      data: {
        over_quota: storage.over_quota,
        usage_gb: storage.usage_gb,
        total_limit_gb: storage.total_limit_gb,
        percent_used: storage.percent_used,
      },
      workspace: ws.slug,
    });
    return { storage: { ...storage }, delivered };
  });

  router.delete('/control/language-packs', () => {
    clearLanguagePacks();
    return {};
  });

  // A test changes what a workspace's tenant record says (branding, flags);
  // the record is changed in place so routes holding it see the change.
  router.patch('/control/workspaces/:workspace/tenant', (ctx) => {
    const ws = world.findWorkspace(slugOf(ctx.params.workspace));
    const fields = object(ctx.body);
    for (const key of ['id', 'tenancy_db_name']) if (key in fields) throw new ControlError(`${key} cannot change`);
    Object.assign(ws.tenant, structuredClone(fields));
    return { tenant: structuredClone(ws.tenant) };
  });

  // Area control calls: a route module may export `control(area)` to add its
  // own calls and seeders for the seed call.
  const seeders = new Map();
  const area = {
    router,
    world,
    realtime,
    ControlError,
    object,
    /** A workspace by slug, tenant id or domain; the first one when none is named. */
    workspace: (ref) => world.findWorkspace(slugOf(ref ?? world.workspaces[0].slug)),
    /** `seed(ws, spec)` answers the `name` part of POST /control/workspaces/:workspace/seed. */
    seeder: (name, seed) => {
      if (seeders.has(name)) throw new Error(`seeder ${name} is registered twice`);
      seeders.set(name, seed);
    },
  };
  for (const module of ROUTE_MODULES) module.control?.(area);

  // Bulk records for benchmarks: each key names an area's seeder and holds
  // what it is to make.
  router.post('/control/workspaces/:workspace/seed', async (ctx) => {
    const ws = world.findWorkspace(slugOf(ctx.params.workspace));
    const specs = Object.entries(object(ctx.body));
    if (specs.length === 0 || specs.some(([name]) => !seeders.has(name))) {
      throw new ControlError(`seed may hold ${[...seeders.keys()].join(', ')}`);
    }
    const made = {};
    for (const [name, spec] of specs) made[name] = await seeders.get(name)(ws, spec);
    return made;
  });

  // The workspace MCP server lists no tool to outside agents until reset-permissions.
  router.post('/control/mcp/allowlist-none', (ctx) => {
    const { on = true, workspace } = object(ctx.body ?? {});
    const targets = workspace === undefined ? world.workspaces : [world.findWorkspace(slugOf(workspace))];
    for (const ws of targets) ws.store.mcp.allowlistNone = on === true;
    return { allowlistNone: on === true };
  });

  // Listener runs move on by hand: one node completes, fails, is skipped, or
  // the run times out. `{continue: true}` on a failure lets the run complete.
  const send = (ws, channel, event, data) => realtime.broadcast({ channel, event, data, workspace: ws.slug });
  const listenerWorkspace = (ref) => world.findWorkspace(slugOf(ref ?? world.workspaces[0].slug));
  for (const action of ['step', 'fail', 'skip', 'timeout']) {
    router.post(`/control/listeners/:id/runs/:runId/${action}`, (ctx) => {
      const input = object(ctx.body ?? {});
      const ws = listenerWorkspace(input.workspace);
      const engine = new RunEngine(ws, send, null);
      const run = engine.findRun(ctx.params.runId);
      if (!run || run.listener_id !== ctx.params.id) throw notFound('No such run.');
      engine[action](run, input);
      const { plan: _plan, ...shown } = run;
      return { run: structuredClone(shown) };
    });
  }
  // How runs advance ("auto" every `stepMs`, or "step" by the calls above) and
  // how the AI designer answers (after `delayMs`, with `flow_schema` when given).
  router.put('/control/listeners/engine', (ctx) => {
    const { mode, stepMs, workspace } = object(ctx.body);
    if (mode !== undefined && mode !== 'auto' && mode !== 'step') throw new ControlError('mode must be "auto" or "step"');
    if (stepMs !== undefined && (!Number.isInteger(stepMs) || stepMs < 0)) throw new ControlError('stepMs must be a whole number');
    const engine = listenerWorkspace(workspace).store.listeners.engine;
    if (mode !== undefined) engine.mode = mode;
    if (stepMs !== undefined) engine.stepMs = stepMs;
    return { engine: { ...engine } };
  });
  const BARE_ROUTES = ['show', 'create', 'status', 'design'];
  router.put('/control/listeners/bare', (ctx) => {
    const { routes, workspace } = object(ctx.body);
    if (!Array.isArray(routes) || !routes.every((r) => BARE_ROUTES.includes(r))) {
      throw new ControlError(`routes must be a list of ${BARE_ROUTES.join(', ')}`);
    }
    const store = listenerWorkspace(workspace).store.listeners;
    store.bare = new Set(routes);
    return { routes: [...store.bare] };
  });
  router.put('/control/listeners/design', (ctx) => {
    const { delayMs, flow_schema: flow, workspace } = object(ctx.body);
    if (delayMs !== undefined && (!Number.isInteger(delayMs) || delayMs < 0)) throw new ControlError('delayMs must be a whole number');
    if (flow !== undefined && flow !== null && (typeof flow !== 'object' || Array.isArray(flow)))
      throw new ControlError('flow_schema must be an object');
    const design = listenerWorkspace(workspace).store.listeners.design;
    if (delayMs !== undefined) design.delayMs = delayMs;
    if (flow !== undefined) design.flow = flow;
    return { design: { ...design } };
  });

  const restoreTenants = () => {
    for (const ws of world.workspaces) {
      const seed = WORKSPACES.find((s) => s.slug === ws.slug)?.tenant;
      if (!seed) continue;
      for (const key of Object.keys(ws.tenant)) delete ws.tenant[key];
      Object.assign(ws.tenant, structuredClone(seed));
      // Users changed by the settings or a test go back with the tenant.
      const seedUsers = WORKSPACES.find((s) => s.slug === ws.slug)?.users ?? [];
      for (const user of ws.users ?? []) {
        const seeded = seedUsers.find((u) => u.id === user.id);
        if (!seeded) continue;
        for (const key of [...USER_FIELDS, 'language']) {
          if (key in seeded) user[key] = structuredClone(seeded[key]);
          else delete user[key];
        }
      }
    }
  };

  // Back to a clean state between tests; tokens and sockets stay. Saved tab
  // lists go too: a page's last sync would otherwise open the next test's page.
  router.post('/control/reset', () => {
    restoreTenants();
    for (const ws of world.workspaces) {
      ws.store.tabs = savedTabs.seed(ws);
      ws.store.content = content.seed(ws);
      ws.store.signatures = signatureFixtures.seed(ws);
      ws.store.forms = formFixtures.seed(ws);
      ws.store.extensions = extensionFixtures.seed(ws);
      ws.store.developerStudio = developerStudioFixtures.seed(ws);
      delete ws.store.developerAgents;
      ws.store.modules = moduleFixtures.seed(ws);
      ws.store.passwordVault = passwordVaultFixture.seed(ws);
      ws.store.security = securityFixture.seed(ws);
      ws.store.apiAccess = apiAccessFixture.seed(ws);
      ws.store.team = teamFixture.seed(ws);
      ws.store.account = accountFixture.seed(ws);
    }
    // Records the tests change (tasks, lists, calendars, events and their travel) start over too.
    for (const ws of world.workspaces)
      Object.assign(ws.store, {
        records: records.seed(ws),
        calendar: calendar.seed(ws),
        events: eventFixtures.seed(ws),
        deals: dealFixtures.seed(ws),
        travel: travelFixtures.seed(ws),
      });
    for (const ws of world.workspaces) {
      for (const area of ['uploads', 'tenantConfig', 'signature', 'closure', 'packBuilder'])
        ws.store[area] = settingsFixtures[area].seed(ws);
      for (const area of [
        'agentSettings',
        'agentTools',
        'agentTeamDefaults',
        'formPrefixes',
        'customDomain',
        'accounting',
        'clientPortals',
      ])
        ws.store[area] = settingsSectionFixtures[area].seed(ws);
      ws.store.billing.storage = billingFixture.seed(ws).storage;
      ws.store.billing.methods = billingFixture.seed(ws).methods;
      ws.store.billingAccount = billingAccountFixture.seed(ws);
      // a balance a test spent or emptied is full again for the next
      ws.store.session.creditBalance = sessionFixture.seed(ws).creditBalance;
      // The session outlives a reset; its suspension is a billing state.
      delete ws.store.session.accountStatus.suspended;
    }
    agents.reset();
    for (const ws of world.workspaces) {
      for (const timer of ws.store.extensionBuilder?.timers ?? []) clearTimeout(timer);
      ws.store.extensionBuilder = builderFixtures.seed(ws);
    }
    for (const ws of world.workspaces) {
      for (const timer of ws.store.listeners?.timers ?? []) clearTimeout(timer);
      ws.store.listeners = listenerFixtures.seed(ws);
    }
    for (const ws of world.workspaces) ws.store.agents = agentFixtures.seed(ws);
    for (const ws of world.workspaces) ws.store.liveVoice = liveVoiceFixtures.seed(ws);
    for (const ws of world.workspaces) ws.store.personalAssistant = personalAssistantFixtures.seed(ws);
    for (const ws of world.workspaces) {
      for (const timer of ws.store.agentTeams?.timers ?? []) clearTimeout(timer);
      ws.store.agentTeams = agentTeamFixtures.seed(ws);
    }
    void voice?.reset();
    phone?.reset();
    for (const ws of world.workspaces) ws.store.mcp = mcpFixtures.seed(ws);
    for (const ws of world.workspaces) ws.store.mail = mailFixtures.seed(ws);
    for (const ws of world.workspaces) ws.store.dialer = dialerFixtures.seed(ws);
    // the set-up releases and buys numbers
    for (const ws of world.workspaces) ws.store.voice.numbers = voiceFixtures.seed(ws).numbers;
    for (const ws of world.workspaces) ws.store.identityChecks = identityCheckFixtures.seed(ws);
    for (const ws of world.workspaces) ws.store.reachout = reachoutFixtures.seed(ws);
    for (const ws of world.workspaces) ws.store.slack = slackFixtures.seed(ws);
    for (const ws of world.workspaces) ws.store.schedules = scheduleFixtures.seed(ws);
    for (const ws of world.workspaces) {
      for (const timer of ws.store.stories?.timers ?? []) clearTimeout(timer);
      ws.store.stories = storyFixtures.seed(ws);
    }
    for (const ws of world.workspaces) ws.store.voiceAgents = voiceAgentFixtures.seed(ws);
    for (const ws of world.workspaces) ws.store.browserTab = browserTabFixtures.seed(ws);
    for (const ws of world.workspaces) ws.store.agentBrowser = agentBrowserFixtures.seed(ws);
    agentBrowser.planner.reset();
    agentBrowser.screencast.reset();
    agentBrowser.shop.reset();
    clearLanguagePacks();
    faults.clear();
    network.clear();
    log.clear();
    outside.clear();
    outside.setEditorCopy('published');
    Object.assign(settings, DEFAULT_SETTINGS);
    return {};
  });

  const server = createServer(async (req, res) => {
    try {
      if (!safeEqual(bearerToken(req) ?? '', controlToken)) throw new ApiError(401, { message: 'Unauthenticated.' });
      const url = new URL(req.url, 'http://control.invalid');
      const match = router.match(req.method, url.pathname);
      if (!match) throw notFound();
      if (match.allowed) throw new ApiError(405, { message: 'Method not allowed.' });
      const { data } = await readBody(req);
      const result = await match.route.handler({ query: url.searchParams, params: match.params, body: data });
      const reply = result instanceof Reply ? result : Reply.json(200, result);
      sendJson(res, reply.status, reply.body);
    } catch (err) {
      if (err instanceof FaultRuleError || err instanceof PlanError || err instanceof PlannerError)
        return sendJson(res, 422, { message: err.message });
      if (err instanceof ApiError) return sendJson(res, err.status, err.body);
      console.error('[simulator] control call failed:', err);
      sendJson(res, 500, { message: 'Server Error' });
    }
  });
  // A test that holds its event loop for seconds would otherwise find its
  // kept-alive connection closed under it on the next call.
  server.keepAliveTimeout = 120_000;
  return server;
}
