// The studio's MCP road: proposals approved, plans saved, briefs archived,
// and the checks of a bundle uploaded by hand.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { deflateRawSync } from 'node:zlib';
import { startSimulator } from '../src/index.mjs';
import { call, multipart, user } from '../test-support/helpers.mjs';
import { AUDIT_ISSUES, PROPOSED_PLAN, STRUCTURE_ISSUES, storedZip, zipFiles } from '../src/fixtures/studio-briefs.mjs';

let sim;
let token;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(async () => {
  await sim.control('POST', '/control/reset');
  await sim.control('POST', '/control/studio-briefs', {});
  token = user(sim, 'acme', 'ada@acme.test').token;
});
const api = (path, opts = {}) => call(sim, `/api${path}`, { token, ...opts });
const upload = (id, bytes, filename = 'bundle.zip') =>
  api(`/developer/extensions/${id}/upload-bundle`, {
    method: 'POST',
    ...multipart({ bundle: { filename, type: 'application/zip', bytes } }),
  });

describe('the briefs of the MCP road', () => {
  test('are added once to both bases, with the proposal, the seven stages and the audit issues', async () => {
    await sim.control('POST', '/control/studio-briefs', {});
    const dev = (await api('/developer/studio')).json.data;
    assert.equal(dev.filter((b) => b.id === 71).length, 1);
    assert.equal(dev.find((b) => b.id === 71).brief.plan, PROPOSED_PLAN);
    assert.equal(dev.find((b) => b.id === 72).stage_history.length, 7);
    assert.deepEqual(dev.find((b) => b.id === 73).security_audit.issues, AUDIT_ISSUES);
    assert.equal((await api('/developer/studio?archived=1')).json.data.find((b) => b.id === 79).status, 'archived');
    const builds = (await api('/extension-builder')).json.data;
    assert.equal(builds.find((b) => b.id === 571).status, 'proposed');
    assert.equal(builds.find((b) => b.id === 572).developer_extension_id, 103);
  });

  test('a proposal is approved once, under either base', async () => {
    for (const path of ['/developer/studio/71', '/extension-builder/571']) {
      const approved = await api(`${path}/approve-proposed`, { method: 'POST' });
      assert.equal(approved.json.data.status, 'approved', path);
      assert.equal(approved.json.data.stage_history.at(-1).stage, 'approved');
      assert.equal((await api(`${path}/approve-proposed`, { method: 'POST' })).status, 422, path);
    }
  });

  test('a plan is saved as the brief, a rejected proposal is archived and can be restored', async () => {
    const saved = await api('/developer/studio/71', { method: 'PUT', body: { brief: { plan: 'x'.repeat(50) } } });
    assert.equal(saved.json.data.brief.plan, 'x'.repeat(50));
    assert.equal((await api('/developer/studio/71', { method: 'PUT', body: { brief: 'plan' } })).status, 422);
    assert.equal((await api('/developer/studio/71', { method: 'DELETE' })).status, 200);
    const gone = (await api('/developer/studio?archived=1')).json.data.find((b) => b.id === 71);
    assert.equal(gone.status, 'rejected');
    assert.ok(gone.deleted_at);
    assert.equal((await api('/developer/studio/71/restore', { method: 'POST' })).json.data.archived, false);
  });
});

describe('a bundle uploaded by hand', () => {
  const entry = 'window.AppExtension = { mount() {}, unmount() {} };\n';

  test('is refused by error code when it is no zip, an empty one, or has no brief behind it', async () => {
    for (const [name, id, bytes] of [
      ['no zip', 103, Buffer.from('PNG not a zip')],
      ['a truncated zip', 103, storedZip({ 'index.js': entry }).subarray(0, 40)],
      ['empty', 103, storedZip({})],
      ['only folders', 103, storedZip({ 'src/': '' })],
      ['no brief', 105, storedZip({ 'index.js': entry })],
    ]) {
      const answer = await upload(id, bytes);
      const code = {
        'no zip': 'BAD_ZIP',
        'a truncated zip': 'BAD_ZIP',
        empty: 'EMPTY_ZIP',
        'only folders': 'EMPTY_ZIP',
        'no brief': 'NO_BRIEF',
      }[name];
      assert.equal(answer.status, 422, name);
      assert.equal(answer.json.error.code, code, name);
    }
    assert.equal((await api('/developer/extensions/103/upload-bundle', { method: 'POST', body: {} })).status, 422);
  });

  test('fails the structure check without an entry file and the values check on eval, each pausing the brief', async () => {
    const structure = (await upload(103, storedZip({ 'README.md': '# hi' }))).json.data;
    assert.deepEqual(structure, { ok: false, verdict: 'fail', stage: 'structure', issues: STRUCTURE_ISSUES, version: null });
    assert.equal(STRUCTURE_ISSUES.length, 5);
    const files = { 'index.js': entry, ...Object.fromEntries(['a', 'b', 'c', 'd', 'e'].map((n) => [n, 'eval("1")'])) };
    const values = (await upload(103, storedZip(files))).json.data;
    assert.deepEqual([values.stage, values.issues], ['values', ['a', 'b', 'c', 'd', 'e']]);
    const brief = (await api('/extension-builder/572')).json.data;
    assert.equal(brief.status, 'build_paused');
    assert.deepEqual(
      brief.stage_history.slice(-2).map((s) => s.stage),
      ['bundle_refused', 'bundle_refused'],
    );
  });

  test('passes with the manifest version, else the next patch version, and moves the brief on', async () => {
    const first = (await upload(103, storedZip({ 'index.js': entry, 'manifest.json': '{"version":"2.4.0"}' }))).json.data;
    assert.deepEqual([first.ok, first.verdict, first.version], [true, 'pass', '2.4.0']);
    const second = (await upload(103, storedZip({ 'index.js': entry }))).json.data;
    assert.equal(second.version, '2.4.1');
    assert.equal((await api('/extension-builder/572')).json.data.status, 'ai_approved');
  });

  test('deflated entries are read as well as stored ones', () => {
    const stored = storedZip({ 'index.js': 'x' });
    // Rewrite the one entry as deflated: method 8 and the compressed bytes.
    const data = deflateRawSync(Buffer.from('eval(1) '.repeat(20)));
    const zip = storedZip({ 'index.js': data });
    zip.writeUInt16LE(8, 8);
    const central = zip.indexOf(Buffer.from([0x50, 0x4b, 0x01, 0x02]));
    zip.writeUInt16LE(8, central + 10);
    assert.equal(zipFiles(zip)[0].data.toString(), 'eval(1) '.repeat(20));
    assert.equal(zipFiles(stored)[0].data.toString(), 'x');
  });
});
