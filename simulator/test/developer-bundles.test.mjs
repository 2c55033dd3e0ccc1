// A developer extension's MCP tools and its new versions.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, multipart, user } from '../test-support/helpers.mjs';
import { storedZip } from '../src/fixtures/studio-briefs.mjs';

let sim;
let token;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(async () => {
  await sim.control('POST', '/control/reset');
  token = user(sim, 'acme', 'ada@acme.test').token;
});
const api = (path, opts = {}) => call(sim, `/api/developer/extensions${path}`, { token, ...opts });
const zip = (code = 'export default {}') => storedZip({ 'index.js': code });
const upload = (id, parts) => api(`/${id}/upload-bundle`, { method: 'POST', ...multipart(parts) });

describe('extension tools', () => {
  test('lists the tools of an extension with an identifier and none without one', async () => {
    const tools = (await api('/101/mcp-tools')).json.data;
    assert.deepEqual(
      tools.map((t) => t.name),
      ['ext_dev_notes.list', 'ext_dev_notes.create'],
    );
    assert.deepEqual((await api('/103/mcp-tools')).json.data, []);
    assert.equal((await api('/999/mcp-tools')).status, 404);
  });
});

describe('bundle uploads', () => {
  test('a clean zip passes and bumps the version; a zip failing the checks answers its verdict', async () => {
    const passed = await upload(101, { bundle: { filename: 'notes.zip', type: 'application/zip', bytes: zip() } });
    assert.equal(passed.status, 200);
    assert.deepEqual([passed.json.data.verdict, passed.json.data.version], ['pass', '0.3.1']);
    assert.equal((await api('/101')).json.data.version, '0.3.1');

    const failed = await upload(101, { bundle: { filename: 'notes.zip', type: 'application/zip', bytes: zip('eval(input)') } });
    assert.equal(failed.status, 200);
    assert.equal(failed.json.data.verdict, 'fail');
    assert.equal((await api('/101')).json.data.version, '0.3.1');
  });

  test('refuses an upload without a bundle, one that is not a zip, and an unknown extension', async () => {
    const cases = [
      [101, { other: { filename: 'a.zip', type: 'application/zip', bytes: zip() } }, 422, null],
      [101, { bundle: { filename: 'a.zip', type: 'application/zip', bytes: Buffer.from('plain text') } }, 422, 'BAD_ZIP'],
      [999, { bundle: { filename: 'a.zip', type: 'application/zip', bytes: zip() } }, 404, null],
    ];
    for (const [id, parts, status, error] of cases) {
      const answer = await upload(id, parts);
      assert.equal(answer.status, status, JSON.stringify(parts));
      if (error) assert.equal(answer.json.error.code, error);
    }
  });
});
