// The AI extension builder: builds and their state machine, files, audit,
// deploy, revisions and versions, bug fixes, and the planner's chat as an
// event stream. A build moves on by the engine's timer ("auto") or only by the
// control plane ("step"); each move tells `build-stream.<id>`, and sandbox
// rebuilds go out on `tenant.<tenant id>.sandbox`.
import { ApiError, invalid, notFound, sleep } from '../http.mjs';
import { metaPage } from '../paging.mjs';
import { Reply } from '../router.mjs';
import { MESSAGING_CHANNELS } from './studio-wizard.mjs';
import { dashed } from '../realtime/channels.mjs';
import { planChatScript, PLAN_CHAT_SCRIPTS, PLANNER_REPLY } from '../plan-chat-scripts.mjs';
import {
  build as seededBuild,
  bugFix as seededBugFix,
  BUG_FIX_FILE,
  BUILD_FILES,
  ESTIMATE,
  MAX_REVISIONS,
  MCP_TOOLS,
  PLAN_SUMMARY,
  PLAN_TECH,
  REVISION_FEE,
} from '../fixtures/extension-builder.mjs';

const now = () => new Date().toISOString();
// A one-pixel PNG: what the simulator "draws" for a generated icon or a converted SVG.
const DRAWN_ICON = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v.trim() : '');

const streamChannel = (id) => `private-build-stream.${id}`;
const sandboxChannel = (ws) => `private-tenant.${dashed(ws.tenant.id)}.sandbox`;

const CHAT_STATUSES = ['plan_review', 'build_paused', 'security_review', 'deployed'];
const AFTER_BUILD = ['security_review', 'deploying', 'deployed'];
export const BUILD_STATUSES = [
  'drafting',
  'planning',
  'plan_review',
  'approved',
  'building',
  'build_paused',
  'session_complete',
  'security_review',
  'deploying',
  'deployed',
  'rejected',
];

/** The record as answered: files are their own route. */
const publicBuild = ({ files: _files, ...build }) => structuredClone(build);

/** The file list as answered: address files as an address on this workspace. */
function fileList(ws, build) {
  const out = {};
  for (const [path, value] of Object.entries(build.files)) {
    const known = BUILD_FILES.find((f) => f.path === path);
    out[path] = known?.address ? `${ws.origin}/api/extension-builder/${build.id}/raw/${path}` : value;
  }
  return out;
}

/** Moves builds and tells their channels; the engine's timers die with a reset. */
export class BuildEngine {
  constructor(ws, send, signal) {
    Object.assign(this, { ws, send, signal });
  }

  get store() {
    return this.ws.store.extensionBuilder;
  }

  emit(build, event, data = {}) {
    this.send(this.ws, streamChannel(build.id), event, data);
  }

  sandbox(event, build, error = null) {
    this.send(this.ws, sandboxChannel(this.ws), event, { extension_id: build.extension_id, version: build.version ?? '0.1.0', error });
  }

  enter(build, status, reason = null) {
    build.status = status;
    build.status_reason = reason;
    build.updated_at = now();
    build.stage_history.push({ stage: status, at: build.updated_at });
  }

  later(fn) {
    if (this.store.engine.mode !== 'auto' || this.signal?.aborted) return;
    const timer = setTimeout(() => {
      this.store.timers.delete(timer);
      if (!this.signal?.aborted) fn();
    }, this.store.engine.stepMs);
    timer.unref?.();
    this.store.timers.add(timer);
  }

  /** Planning done: the planner's words stream in, the plan is stored, review starts. */
  finishPlanning(build) {
    if (build.status !== 'planning') return;
    for (const delta of ['Reading the brief. ', 'The plan is ready.']) this.emit(build, 'build.text_delta', { delta });
    this.emit(build, 'build.message_complete');
    build.plan_chat.push({ role: 'assistant', content: 'Reading the brief. The plan is ready.', timestamp: now(), meta: {} });
    Object.assign(build, { has_plan: true, plan_summary: PLAN_SUMMARY, plan_user: { summary: PLAN_SUMMARY }, plan_tech: PLAN_TECH });
    this.enter(build, 'plan_review');
    this.emit(build, 'build.session_complete');
  }

  startPlanning(build) {
    this.enter(build, 'planning');
    this.later(() => this.finishPlanning(build));
  }

  /** Writes the next file; after the last one the build goes to security review. */
  writeNext(build) {
    if (build.status !== 'building') return;
    const next = BUILD_FILES.find((f) => !(f.path in build.files));
    if (!next) return this.finishBuilding(build);
    build.files[next.path] = next.text;
    this.emit(build, 'build.file_changed', { path: next.path });
    this.later(() => this.writeNext(build));
  }

  finishBuilding(build) {
    if (build.status !== 'building') return;
    for (const f of BUILD_FILES) build.files[f.path] ??= f.text;
    this.enter(build, 'security_review');
    this.emit(build, 'build.session_complete');
    this.sandbox('sandbox.rebuilding', build);
    this.sandbox('sandbox.ready', build);
  }

  startBuilding(build) {
    this.enter(build, 'building');
    this.later(() => this.writeNext(build));
  }

  approve(build) {
    this.enter(build, 'approved');
    this.later(() => this.startBuilding(build));
  }

  deploy(build) {
    this.enter(build, 'deploying');
    this.later(() => this.finishDeploy(build));
  }

  finishDeploy(build) {
    if (build.status !== 'deploying') return;
    build.version ??= '1.0.0';
    this.enter(build, 'deployed');
    this.emit(build, 'build.status_changed', { status: 'deployed' });
  }

  // The fix starts a moment after it was asked for, as the page is told it runs.
  fixBug(build) {
    build.bug_fix_in_progress = true;
    this.later(() => {
      this.patchFile(build);
      this.later(() => this.finishBugFix(build));
    });
  }

  patchFile(build) {
    if (build.bug_fix_in_progress) this.emit(build, 'build.file_changed', { path: BUG_FIX_FILE });
  }

  finishBugFix(build, outcome = this.store.bugFixOutcome) {
    if (!build.bug_fix_in_progress) return;
    build.bug_fix_in_progress = false;
    build.has_unread_bug_fix = true;
    const fix = this.store.bugFixes.find((f) => f.brief_id === build.id && f.status === 'in_progress');
    const reason = { completed: 'Fixed it.', failed: 'The fix did not build.', rejected: 'That is a new feature, not a bug.' }[outcome];
    if (fix) Object.assign(fix, { status: outcome, reason, completed_at: now() });
    build.brief.bug_fix_history.push({ status: outcome, reason, at: now() });
    const event = { completed: 'build.bug_fix_complete', failed: 'build.bug_fix_failed', rejected: 'build.bug_fix_rejected' }[outcome];
    this.emit(build, event, { reason });
  }

  /** The control plane's move: the build goes to `to` with what that step emits. */
  advance(build, to) {
    switch (to) {
      case 'planning':
        return this.startPlanning(build);
      case 'plan_review':
        if (build.status !== 'planning') this.enter(build, 'planning');
        return this.finishPlanning(build);
      case 'approved':
        return this.enter(build, 'approved');
      case 'building':
        return this.enter(build, 'building');
      case 'file':
        if (build.status !== 'building') this.enter(build, 'building');
        return this.writeNext(build);
      case 'security_review':
        if (build.status !== 'building') this.enter(build, 'building');
        return this.finishBuilding(build);
      case 'deployed':
        if (build.status !== 'deploying') this.enter(build, 'deploying');
        return this.finishDeploy(build);
      case 'build_paused':
        this.enter(build, 'build_paused', 'budget_exceeded');
        return this.emit(build, 'build.status_changed', { status: 'build_paused' });
      case 'session_error':
        return this.emit(build, 'build.session_error');
      case 'bug_fix_file':
        return this.patchFile(build);
      case 'bug_fix_complete':
      case 'bug_fix_failed':
      case 'bug_fix_rejected':
        if (!build.bug_fix_in_progress) this.fixBug(build);
        return this.finishBugFix(build, { bug_fix_complete: 'completed', bug_fix_failed: 'failed', bug_fix_rejected: 'rejected' }[to]);
      default:
        if (!BUILD_STATUSES.includes(to)) throw new Error(`no such step: ${to}`);
        this.enter(build, to);
        return this.emit(build, 'build.status_changed', { status: to });
    }
  }
}

const engineOf = (ctx) => new BuildEngine(ctx.workspace, ctx.sim.broadcast, ctx.sim.signal);

const balanceOf = (ws) => ws.store.session.creditBalance.balance_local;

const outOfCredit = (ws) =>
  new ApiError(402, {
    message: 'Your balance does not cover this build.',
    code: 'INSUFFICIENT_BALANCE',
    requires_topup: true,
    balance_usd_cents: ws.store.session.creditBalance.balance_usd_cents,
  });

const briefFields = (body) => {
  const fields = {};
  if ('name' in body) fields.name = text(body.name);
  if ('description' in body) fields.description = typeof body.description === 'string' ? body.description : '';
  if ('extension_type' in body) {
    if (!['app_extension', 'client_portal', 'sub_extension'].includes(body.extension_type))
      throw invalid({ extension_type: ['The selected extension type is invalid.'] });
    fields.extension_type = body.extension_type;
  }
  if ('brief' in body) {
    if (!isObject(body.brief)) throw invalid({ brief: ['The brief must be an object.'] });
    fields.brief = body.brief;
  }
  // The studio's wizard saves these beside the brief.
  for (const key of ['ecosystem_extensions', 'install_strategy', 'data_layer']) if (key in body) fields[key] = structuredClone(body[key]);
  return fields;
};

async function writeScript(res, signal, script) {
  for (const step of script.steps) {
    if (step.delayMs && !(await sleep(step.delayMs, signal))) return;
    if (signal.aborted) return;
    res.write(step.bytes);
  }
  if (script.end === 'drop') {
    await sleep(20, signal);
    res.destroy();
    return;
  }
  if (script.end === 'hold') {
    // Open until the reader gives up (or the simulator stops).
    await new Promise((resolve) => signal.addEventListener('abort', resolve, { once: true }));
  }
}

export function register({ router, channels }) {
  const store = (ctx) => ctx.store('extensionBuilder');
  const find = (ctx) => {
    const id = Number(ctx.params.id);
    const build = store(ctx).builds.find((b) => b.id === id && !b.deleted_at);
    if (!build) throw notFound('Build not found.');
    return build;
  };
  const answer = (build) => ({ data: publicBuild(build) });
  const needStatus = (build, ...statuses) => {
    if (!statuses.includes(build.status)) throw new ApiError(422, { message: `Not possible while the build is ${build.status}.` });
  };

  channels.allow((name, { workspace }) => {
    const stream = /^build-stream\.(\d+)$/.exec(name);
    if (stream) return workspace?.store.extensionBuilder.builds.some((b) => b.id === Number(stream[1])) ? 'allow' : 'deny';
    if (workspace && name === `tenant.${dashed(workspace.tenant.id)}.sandbox`) return 'allow';
    return null;
  });

  // Fixed segments first: they are no build ids.
  router.get('/api/extension-builder/bug-fixes', (ctx) =>
    metaPage(
      store(ctx).bugFixes.toSorted((a, b) => b.created_at.localeCompare(a.created_at)),
      ctx.query,
      { perPage: 25 },
    ),
  );
  router.get('/api/extension-builder/messaging-channels', () => ({ data: structuredClone(MESSAGING_CHANNELS) }));
  router.post('/api/extension-builder/check-name', (ctx) => {
    const name = text(ctx.body.name);
    if (!name) throw invalid({ name: ['The name field is required.'] });
    const id = `ext_${name.toLowerCase().replace(/[^a-z0-9]+/g, '_')}`;
    return { data: { available: !store(ctx).builds.some((b) => b.extension_id === id), extension_id: id } };
  });

  router.get('/api/extension-builder', (ctx) => {
    const archived = ctx.query.get('archived') === '1';
    return {
      data: store(ctx)
        .builds.filter((b) => Boolean(b.deleted_at) === archived)
        .map(publicBuild),
    };
  });

  router.post('/api/extension-builder', (ctx) => {
    const fields = briefFields(ctx.body);
    if (!fields.name) throw invalid({ name: ['The name field is required.'] });
    const s = store(ctx);
    s.nextId += 1;
    const at = now();
    const build = {
      id: s.nextId,
      name: fields.name,
      description: fields.description ?? '',
      extension_type: fields.extension_type ?? 'app_extension',
      version: null,
      icon_url: null,
      created_at: at,
      updated_at: at,
      extension_id: `ext_${fields.name.toLowerCase().replace(/[^a-z0-9]+/g, '_')}`,
      status: 'drafting',
      status_reason: null,
      has_plan: false,
      audit_passed: false,
      bug_fix_in_progress: false,
      has_unread_bug_fix: false,
      brief: { bug_fix_history: [], created_by: { name: ctx.user.name }, ...(fields.brief ?? {}) },
      plan_chat: [],
      plan_user: null,
      plan_summary: null,
      plan_tech: null,
      stage_history: [{ stage: 'drafting', at }],
      cost_estimate: { post_build_revisions: 0 },
      security_audit: null,
      files: {},
    };
    s.builds.unshift(build);
    return answer(build);
  });

  router.get('/api/extension-builder/:id', (ctx) => answer(find(ctx)));

  router.put('/api/extension-builder/:id', (ctx) => {
    const build = find(ctx);
    const fields = briefFields(ctx.body);
    if ('name' in fields && !fields.name) throw invalid({ name: ['The name field is required.'] });
    if (fields.brief) fields.brief = { bug_fix_history: build.brief.bug_fix_history, ...fields.brief };
    // The brief saved alone is the whole brief, its icon included: one saved without an icon has none.
    if (fields.brief && Object.keys(ctx.body ?? {}).join() === 'brief') fields.icon_url = fields.brief.icon_url ?? null;
    Object.assign(build, fields, { updated_at: now() });
    return answer(build);
  });

  router.delete('/api/extension-builder/:id', (ctx) => {
    find(ctx).deleted_at = now();
    return {};
  });
  router.post('/api/extension-builder/:id/restore', (ctx) => {
    const build = store(ctx).builds.find((b) => b.id === Number(ctx.params.id));
    if (!build) throw notFound('Build not found.');
    delete build.deleted_at;
    return answer(build);
  });

  router.post('/api/extension-builder/:id/icon', (ctx) => {
    const build = find(ctx);
    const file = ctx.body?.files?.find((f) => f.field === 'icon');
    if (!file) throw invalid({ icon: ['The icon field is required.'] });
    if (!['image/png', 'image/jpeg', 'image/webp', 'image/svg+xml'].includes(file.type))
      throw invalid({ icon: ['The icon must be a PNG, SVG, JPEG or WebP image.'] });
    const key = `icons/${build.id}-${Date.now()}`;
    // A drawing is turned into a picture here, so no page ever shows SVG markup of ours.
    build.icon_url =
      file.type === 'image/svg+xml' ? `data:image/png;base64,${DRAWN_ICON}` : `data:${file.type};base64,${file.bytes.toString('base64')}`;
    Object.assign(build.brief, { icon_url: build.icon_url, icon_key: key, icon_generated: false });
    return answer(build);
  });

  // A drawn icon: a small PNG of one colour, as a data address.
  router.post('/api/extension-builder/:id/generate-icon', (ctx) => {
    const build = find(ctx);
    build.icon_url = `data:image/png;base64,${DRAWN_ICON}`;
    Object.assign(build.brief, { icon_url: build.icon_url, icon_key: `generated/${build.id}`, icon_generated: true });
    return { data: { ...publicBuild(build), brief: structuredClone(build.brief) } };
  });

  router.post('/api/extension-builder/:id/files', (ctx) => {
    const build = find(ctx);
    const files = (ctx.body?.files ?? []).filter((f) => f.field === 'files[]');
    if (files.length === 0) throw invalid({ files: ['Choose at least one file.'] });
    build.brief.has_reference_files = true;
    return { data: files.map((f) => ({ name: f.filename, size: f.size })) };
  });
  router.get('/api/extension-builder/:id/files', (ctx) => ({ data: fileList(ctx.workspace, find(ctx)) }));
  // The text behind an address in the file list.
  for (const file of BUILD_FILES.filter((f) => f.address)) {
    router.get(`/api/extension-builder/:id/raw/${file.path}`, (ctx) => {
      const value = find(ctx).files[file.path];
      if (value === undefined) throw notFound('No such file.');
      return Reply.bytes(200, value, file.path.endsWith('.json') ? 'application/json; charset=utf-8' : 'text/plain; charset=utf-8');
    });
  }

  router.post('/api/extension-builder/:id/submit', (ctx) => {
    const build = find(ctx);
    needStatus(build, 'drafting');
    engineOf(ctx).startPlanning(build);
    return answer(build);
  });
  router.post('/api/extension-builder/:id/retry-planning', (ctx) => {
    const build = find(ctx);
    needStatus(build, 'planning', 'plan_review');
    engineOf(ctx).startPlanning(build);
    return answer(build);
  });

  router.get('/api/extension-builder/:id/estimate', (ctx) => {
    find(ctx);
    return { data: { ...ESTIMATE } };
  });

  router.post('/api/extension-builder/:id/approve', (ctx) => {
    const build = find(ctx);
    needStatus(build, 'plan_review');
    if (balanceOf(ctx.workspace) < ESTIMATE.total_estimate_local) throw outOfCredit(ctx.workspace);
    build.plan_chat = [];
    engineOf(ctx).approve(build);
    return answer(build);
  });

  router.post('/api/extension-builder/:id/resume', (ctx) => {
    const build = find(ctx);
    needStatus(build, 'build_paused');
    if (build.status_reason === 'budget_exceeded' && balanceOf(ctx.workspace) < ESTIMATE.total_estimate_local)
      throw outOfCredit(ctx.workspace);
    engineOf(ctx).startBuilding(build);
    return answer(build);
  });

  // The first audit of a build finds something and fixes it (back to building);
  // every later one passes.
  router.post('/api/extension-builder/:id/audit', (ctx) => {
    const build = find(ctx);
    needStatus(build, 'security_review');
    const rounds = (store(ctx).audits.get(build.id) ?? 0) + 1;
    store(ctx).audits.set(build.id, rounds);
    const engine = engineOf(ctx);
    if (rounds === 1) {
      build.security_audit = { passed: false, run_at: null, total_audit_rounds: 1, correction_attempt: 1 };
      engine.enter(build, 'building');
      engine.later(() => engine.finishBuilding(build));
      return { auto_fixing: true, data: publicBuild(build), message: 'Found two small issues, fixing them now.' };
    }
    const audit = { passed: true, run_at: now(), total_audit_rounds: rounds, correction_attempt: rounds - 1 };
    Object.assign(build, { security_audit: audit, audit_passed: true, updated_at: now() });
    return { data: publicBuild(build), audit: { ...audit } };
  });

  router.post('/api/extension-builder/:id/deploy', (ctx) => {
    const build = find(ctx);
    needStatus(build, 'security_review');
    engineOf(ctx).deploy(build);
    return answer(build);
  });

  router.post('/api/extension-builder/:id/cancel', (ctx) => {
    const build = find(ctx);
    if (['deployed', 'rejected'].includes(build.status)) throw new ApiError(422, { message: 'This build can no longer be cancelled.' });
    engineOf(ctx).enter(build, 'rejected');
    return answer(build);
  });

  router.get('/api/extension-builder/:id/revision-fee', (ctx) => {
    const build = find(ctx);
    return { data: { display: REVISION_FEE, revisions_remaining: MAX_REVISIONS - build.cost_estimate.post_build_revisions } };
  });

  router.post('/api/extension-builder/:id/revision', (ctx) => {
    const build = find(ctx);
    const feedback = text(ctx.body.feedback);
    if (!feedback) throw invalid({ feedback: ['The feedback field is required.'] });
    const engine = engineOf(ctx);
    if (AFTER_BUILD.includes(build.status)) {
      if (build.cost_estimate.post_build_revisions >= MAX_REVISIONS) throw new ApiError(422, { message: 'No revisions left.' });
      build.cost_estimate.post_build_revisions += 1;
      build.plan_chat = [];
      engine.startBuilding(build);
    } else {
      needStatus(build, 'plan_review');
      build.plan_chat = [];
      engine.startPlanning(build);
    }
    return answer(build);
  });

  router.get('/api/extension-builder/:id/next-version', (ctx) => {
    const build = find(ctx);
    const current = build.version ?? '1.0.0';
    const [major, minor] = current.split('.').map(Number);
    return { data: { current_version: current, next_version: `${major}.${minor + 1}.0` } };
  });

  router.post('/api/extension-builder/:id/new-version', (ctx) => {
    const build = find(ctx);
    needStatus(build, 'deployed');
    if (!text(ctx.body.description)) throw invalid({ description: ['The description field is required.'] });
    const [major, minor] = (build.version ?? '1.0.0').split('.').map(Number);
    build.version = `${major}.${minor + 1}.0`;
    build.cost_estimate.post_build_revisions = 0;
    build.audit_passed = false;
    build.security_audit = null;
    store(ctx).audits.delete(build.id);
    engineOf(ctx).startPlanning(build);
    return { data: { ...publicBuild(build), current_version: `${major}.${minor}.0`, next_version: build.version } };
  });

  router.get('/api/extension-builder/:id/mcp-tools', (ctx) => {
    find(ctx);
    return { data: structuredClone(MCP_TOOLS) };
  });

  router.post('/api/extension-builder/:id/bug-fix', (ctx) => {
    const build = find(ctx);
    needStatus(build, 'deployed');
    if (build.bug_fix_in_progress) throw new ApiError(409, { error: 'A fix is already under way.' });
    const description = text(ctx.body.description);
    const fixes = Array.isArray(ctx.body.predefined_fixes) ? ctx.body.predefined_fixes.filter((f) => typeof f === 'string') : [];
    if (!description && fixes.length === 0) throw new ApiError(422, { error: 'Describe the problem or pick a fix.' });
    const s = store(ctx);
    s.nextFix += 1;
    s.bugFixes.unshift({
      id: s.nextFix,
      brief_id: build.id,
      extension_name: build.name,
      icon_url: build.icon_url,
      description: description || fixes.join(', '),
      reason: null,
      reason_key: null,
      error: null,
      status: 'in_progress',
      created_by: ctx.user.name,
      cost_usd_cents: 0,
      created_at: now(),
      completed_at: null,
    });
    engineOf(ctx).fixBug(build);
    return { data: publicBuild(build) };
  });

  // The planner's chat: the user's message is kept, the reply streams back by
  // the chosen script and is kept once it has been sent whole.
  router.post('/api/extension-builder/:id/plan-chat', (ctx) => {
    const build = find(ctx);
    const message = text(ctx.body.message);
    if (!message) throw invalid({ message: ['The message field is required.'] });
    needStatus(build, ...CHAT_STATUSES);
    const script = planChatScript(store(ctx).chatScript);
    if (!script.steps) return Reply.json(script.status, script.body);
    build.plan_chat.push({ role: 'user', content: message, timestamp: now(), meta: {} });
    return Reply.stream(script.status, script.headers, async (res, signal) => {
      await writeScript(res, signal, script);
      if (script.end === 'close' && !signal.aborted) {
        build.plan_chat.push({ role: 'assistant', content: PLANNER_REPLY, timestamp: now(), meta: {} });
      }
    });
  });
}

// Control: move a build, choose the engine's pace, the next chat script, the
// outcome of bug fixes, and the credit balance the approval is checked against.
export function control(area) {
  const { router, ControlError, object, workspace } = area;
  const builderOf = (ref) => workspace(ref).store.extensionBuilder;

  router.post('/control/builds/:id/advance', (ctx) => {
    const { to, workspace: ref } = object(ctx.body);
    if (typeof to !== 'string') throw new ControlError('to is required');
    const ws = workspace(ref);
    const build = ws.store.extensionBuilder.builds.find((b) => b.id === Number(ctx.params.id));
    if (!build) throw notFound('No such build.');
    try {
      new BuildEngine(ws, (w, channel, event, data) => area.realtime.broadcast({ channel, event, data, workspace: w.slug })).advance(
        build,
        to,
      );
    } catch (err) {
      throw new ControlError(err.message);
    }
    return { build: publicBuild(build) };
  });

  router.put('/control/builds/engine', (ctx) => {
    const { mode, stepMs, bugFix, workspace: ref } = object(ctx.body);
    const s = builderOf(ref);
    if (mode !== undefined && !['auto', 'step'].includes(mode)) throw new ControlError('mode must be "auto" or "step"');
    if (stepMs !== undefined && !(Number.isInteger(stepMs) && stepMs >= 0)) throw new ControlError('stepMs must be a whole number');
    if (bugFix !== undefined && !['completed', 'failed', 'rejected'].includes(bugFix))
      throw new ControlError('bugFix must be completed, failed or rejected');
    if (mode) s.engine.mode = mode;
    if (stepMs !== undefined) s.engine.stepMs = stepMs;
    if (bugFix) s.bugFixOutcome = bugFix;
    return { engine: { ...s.engine }, bugFix: s.bugFixOutcome };
  });

  router.post('/control/sse/plan-chat', (ctx) => {
    const { script, workspace: ref } = object(ctx.body);
    if (!PLAN_CHAT_SCRIPTS.includes(script)) throw new ControlError(`script must be one of ${PLAN_CHAT_SCRIPTS.join(', ')}`);
    builderOf(ref).chatScript = script;
    return { script };
  });

  // Seeds a build's fields as a test needs them (stage times, revisions used).
  router.patch('/control/builds/:id', (ctx) => {
    const { workspace: ref, ...fields } = object(ctx.body);
    const build = builderOf(ref).builds.find((b) => b.id === Number(ctx.params.id));
    if (!build) throw notFound('No such build.');
    for (const key of ['id', 'files']) if (key in fields) throw new ControlError(`${key} cannot change`);
    Object.assign(build, structuredClone(fields));
    return { build: publicBuild(build) };
  });

  // More builds than the seed holds, for lists that page: `count` of them in
  // `status`, named "<name> <n>", each with the given fields.
  router.post('/control/builds', (ctx) => {
    const { workspace: ref, count = 1, status = 'drafting', name = 'Extra Build', ...fields } = object(ctx.body);
    if (!(Number.isInteger(count) && count > 0 && count <= 500)) throw new ControlError('count must be a whole number from 1 to 500');
    if (!BUILD_STATUSES.includes(status)) throw new ControlError(`status must be one of ${BUILD_STATUSES.join(', ')}`);
    if ('id' in fields || 'files' in fields) throw new ControlError('id and files are chosen by the simulator');
    const s = builderOf(ref);
    const made = [];
    for (let n = 1; n <= count; n++) {
      s.nextId += 1;
      const build = seededBuild(s.nextId, `${name} ${n}`, status, structuredClone(fields));
      s.builds.push(build);
      made.push(build.id);
    }
    return { ids: made };
  });

  // Bug fixes of one build, for the bug-fix list's pages; the newest first as numbered.
  router.post('/control/builds/:id/bug-fixes', (ctx) => {
    const { workspace: ref, count = 1, ...fields } = object(ctx.body);
    if (!(Number.isInteger(count) && count > 0 && count <= 500)) throw new ControlError('count must be a whole number from 1 to 500');
    const s = builderOf(ref);
    const build = s.builds.find((b) => b.id === Number(ctx.params.id));
    if (!build) throw notFound('No such build.');
    const base = Date.now() - 60_000;
    const made = [];
    for (let n = 1; n <= count; n++) {
      s.nextFix += 1;
      const at = new Date(base + n * 1000).toISOString();
      s.bugFixes.push(
        seededBugFix(s.nextFix, build.id, build.name, {
          description: `Fix ${n}`,
          created_at: at,
          completed_at: at,
          ...structuredClone(fields),
        }),
      );
      made.push(s.nextFix);
    }
    return { ids: made };
  });

  // A build's files as the builder would have written them ({path: text}).
  router.put('/control/builds/:id/files', (ctx) => {
    const { workspace: ref, files } = object(ctx.body);
    if (!files || typeof files !== 'object' || Array.isArray(files) || Object.values(files).some((v) => typeof v !== 'string'))
      throw new ControlError('files must map paths to texts');
    const build = builderOf(ref).builds.find((b) => b.id === Number(ctx.params.id));
    if (!build) throw notFound('No such build.');
    build.files = { ...files };
    return { paths: Object.keys(build.files) };
  });

  router.put('/control/billing/balance', (ctx) => {
    const { balance_local: local, workspace: ref } = object(ctx.body);
    if (typeof local !== 'number' || !Number.isFinite(local)) throw new ControlError('balance_local must be a number');
    const balance = workspace(ref).store.session.creditBalance;
    balance.balance_local = local;
    balance.balance_usd_cents = Math.round(local * 100);
    return { balance: { ...balance } };
  });
}
