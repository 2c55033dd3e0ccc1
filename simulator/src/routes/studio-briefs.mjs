// The studio's MCP road: a proposed brief approved in the studio, its plan
// edited, rejected or archived, and the bundle an extension's developer
// uploads by hand, checked as the agent's upload is: a zip, with files, with
// a brief behind it, with an entry file, with no eval. Briefs live under the
// developer base and, in the workspace's own studio, as the builder's records.
import { ApiError, invalid, notFound } from '../http.mjs';
import { builderBriefs, developerBriefs, STRUCTURE_ISSUES, ZipError, zipFiles } from '../fixtures/studio-briefs.mjs';

const now = () => new Date().toISOString();
const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);
const developerOf = (ctx) => ctx.store('developerStudio');
const builderOf = (ctx) => ctx.store('extensionBuilder');

function developerBrief(ctx) {
  const brief = developerOf(ctx).briefs.find((b) => b.id === Number(ctx.params.id));
  if (!brief) throw notFound('No such brief.');
  return brief;
}

function builderBrief(ctx) {
  const build = builderOf(ctx).builds.find((b) => b.id === Number(ctx.params.id) && !b.deleted_at);
  if (!build) throw notFound('Build not found.');
  return build;
}

function approve(brief) {
  if (brief.status !== 'proposed') throw new ApiError(422, { message: 'Only a proposed brief can be approved.' });
  const at = now();
  Object.assign(brief, { status: 'approved', status_label: 'Approved', updated_at: at });
  (brief.stage_history ??= []).push({ stage: 'approved', note: 'Approved in the studio', at });
}

/** Rejecting a proposal and archiving a brief are the same call. */
function archive(brief) {
  const at = now();
  if (brief.status === 'proposed') Object.assign(brief, { status: 'rejected', status_label: 'Rejected' });
  Object.assign(brief, { archived: true, deleted_at: at, updated_at: at });
}

const zipFailure = (code, message) => new ApiError(422, { message, error: { code, message } });

/** The briefs behind a developer extension: its developer brief and the workspace studio's record. */
const briefsOfExtension = (ctx, extensionId) =>
  [...developerOf(ctx).briefs, ...builderOf(ctx).builds].filter((b) => b.developer_extension_id === extensionId && !b.deleted_at);

function nextVersion(version) {
  const parts = String(version ?? '0.0.0')
    .split('.')
    .map((p) => Number.parseInt(p, 10) || 0);
  while (parts.length < 3) parts.push(0);
  parts[2] += 1;
  return parts.slice(0, 3).join('.');
}

function manifestVersion(files) {
  const manifest = files.find((f) => f.name === 'manifest.json');
  if (!manifest) return null;
  try {
    const version = JSON.parse(manifest.data.toString('utf8')).version;
    return typeof version === 'string' && version ? version : null;
  } catch {
    return null;
  }
}

/** The checks of an uploaded bundle, as the agent path runs them. */
export function checkBundle(bytes) {
  const files = zipFiles(bytes);
  if (files.length === 0) throw new ZipError('EMPTY_ZIP', 'The zip contained no files.');
  if (!files.some((f) => f.name === 'index.js'))
    return { files, ok: false, verdict: 'fail', stage: 'structure', issues: [...STRUCTURE_ISSUES] };
  const flagged = files.filter((f) => f.data.toString('utf8').includes('eval(')).map((f) => f.name);
  if (flagged.length) return { files, ok: false, verdict: 'fail', stage: 'values', issues: flagged };
  return { files, ok: true, verdict: 'pass', stage: 'done', issues: [] };
}

export function register({ router }) {
  router.put('/api/developer/studio/:id', (ctx) => {
    const brief = developerBrief(ctx);
    const body = ctx.body ?? {};
    if ('name' in body && !(typeof body.name === 'string' && body.name.trim())) throw invalid({ name: ['The name field is required.'] });
    if ('brief' in body && !isObject(body.brief)) throw invalid({ brief: ['The brief must be an object.'] });
    if ('name' in body) brief.name = body.name.trim();
    for (const key of ['brief', 'ecosystem_extensions', 'install_strategy', 'data_layer', 'description'])
      if (key in body) brief[key] = structuredClone(body[key]);
    brief.updated_at = now();
    return { data: structuredClone(brief) };
  });
  // A draft nobody built on goes; anything further along is archived.
  router.delete('/api/developer/studio/:id', (ctx) => {
    const brief = developerBrief(ctx);
    const briefs = developerOf(ctx).briefs;
    if (brief.status === 'drafting') briefs.splice(briefs.indexOf(brief), 1);
    else archive(brief);
    return {};
  });
  router.post('/api/developer/studio/:id/approve-proposed', (ctx) => {
    const brief = developerBrief(ctx);
    approve(brief);
    return { data: structuredClone(brief) };
  });
  router.post('/api/extension-builder/:id/approve-proposed', (ctx) => {
    const build = builderBrief(ctx);
    approve(build);
    const { files: _files, ...answer } = build;
    return { data: structuredClone(answer) };
  });

  router.post('/api/developer/extensions/:id/upload-bundle', (ctx) => {
    const id = Number(ctx.params.id);
    const ext = developerOf(ctx).extensions.find((e) => e.id === id);
    if (!ext) throw notFound('No such extension.');
    const upload = Array.isArray(ctx.body?.files) ? ctx.body.files.find((f) => f.field === 'bundle') : null;
    if (!upload) throw invalid({ bundle: ['Attach the bundle as "bundle".'] });
    let result;
    try {
      result = checkBundle(upload.bytes);
    } catch (error) {
      if (error instanceof ZipError) throw zipFailure(error.code, error.message);
      throw error;
    }
    const briefs = briefsOfExtension(ctx, id);
    if (briefs.length === 0) throw zipFailure('NO_BRIEF', 'No brief is linked to this extension.');
    const at = now();
    const version = result.ok ? (manifestVersion(result.files) ?? nextVersion(ext.version)) : null;
    if (result.ok) Object.assign(ext, { version, updated_at: at });
    for (const brief of briefs) {
      Object.assign(
        brief,
        result.ok ? { status: 'ai_approved', status_label: 'AI approved' } : { status: 'build_paused', status_label: 'Build Paused' },
        { updated_at: at },
      );
      (brief.stage_history ??= []).push({
        stage: result.ok ? 'bundle_accepted' : 'bundle_refused',
        note: result.ok ? `Version ${version}` : `${result.stage} check failed`,
        at,
      });
    }
    const { files: _files, ...answer } = result;
    return { data: { ...answer, version } };
  });
}

// Control: the studio's MCP-road briefs added to a workspace, once.
export function control({ router, object, workspace }) {
  router.post('/control/studio-briefs', (ctx) => {
    const { workspace: ref } = object(ctx.body ?? {});
    const store = workspace(ref).store;
    const dev = store.developerStudio.briefs;
    const builds = store.extensionBuilder.builds;
    for (const brief of developerBriefs()) if (!dev.some((b) => b.id === brief.id)) dev.push(brief);
    for (const build of builderBriefs()) if (!builds.some((b) => b.id === build.id)) builds.push(build);
    return { developer: dev.map((b) => b.id), builder: builds.map((b) => b.id) };
  });
}
