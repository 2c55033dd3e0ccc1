// The reference lists and the area hook of the control plane.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

describe('countries', () => {
  test('signed-in users get about forty countries with dial code, region and currency', async () => {
    const { token } = user(sim, 'acme', 'ada@acme.test');
    const { status, json } = await call(sim, '/api/countries', { token });
    assert.equal(status, 200);
    assert.ok(json.countries.length >= 40, `${json.countries.length} countries`);
    const codes = json.countries.map((c) => c.code);
    assert.equal(new Set(codes).size, codes.length, 'codes are unique');
    for (const c of json.countries) {
      assert.match(c.code, /^[A-Z]{2}$/);
      assert.match(c.dial_code, /^\+\d{1,4}$/, c.code);
      assert.match(c.currency_code, /^[A-Z]{3}$/, c.code);
      assert.ok(c.name && c.region && c.currency_name && c.currency_symbol, c.code);
    }
    assert.deepEqual(
      json.countries.find((c) => c.code === 'GB'),
      {
        code: 'GB',
        name: 'United Kingdom',
        dial_code: '+44',
        region: 'Europe',
        currency_code: 'GBP',
        currency_name: 'British Pound Sterling',
        currency_symbol: '£',
      },
    );
  });

  test('without a token the list is refused', async () => {
    assert.equal((await call(sim, '/api/countries')).status, 401);
  });
});

describe('area control calls', () => {
  test('the seed call runs the named area seeders and refuses names no area registered', async () => {
    const made = await sim.control('POST', '/control/workspaces/acme/seed', { files: { folder: 'Bulk', count: 3 } });
    assert.match(made.files.folder_id, /\S/);
    for (const body of [{ nothing: {} }, {}, { files: { folder: 'Bulk', count: 3 }, unknown: 1 }]) {
      await assert.rejects(sim.control('POST', '/control/workspaces/acme/seed', body), /422.*seed may hold .*\bfiles\b/s);
    }
    await assert.rejects(sim.control('POST', '/control/workspaces/acme/seed', { files: { folder: ' ', count: 3 } }), /files\.folder/);
  });
});
