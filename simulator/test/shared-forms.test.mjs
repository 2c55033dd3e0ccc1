// The authenticator step-up and the nationalities list.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());

describe('step-up', () => {
  test('the user’s own current code gives a step-up token; anything else the server’s message', async () => {
    const ada = user(sim, 'acme', 'ada@acme.test');
    const grace = user(sim, 'acme', 'grace@acme.test');
    assert.match(ada.authenticatorCode, /^\d{6}$/);
    const ok = await call(sim, '/api/user/security/step-up', { method: 'POST', token: ada.token, body: { code: ada.authenticatorCode } });
    assert.equal(ok.status, 200);
    assert.match(ok.json.step_up_token, /^[\w-]{20,}$/);

    const other = grace.authenticatorCode === ada.authenticatorCode ? '000000' : grace.authenticatorCode;
    for (const [body, message] of [
      [{ code: other }, 'The code is not valid.'],
      [{ code: '12345' }, 'Please enter a 6-digit code'],
      [{}, 'Please enter a 6-digit code'],
    ]) {
      const refused = await call(sim, '/api/user/security/step-up', { method: 'POST', token: ada.token, body });
      assert.equal(refused.status, 422, JSON.stringify(body));
      assert.equal(refused.json.message, message);
    }
  });

  test('the code is never part of the user record', async () => {
    const ada = user(sim, 'acme', 'ada@acme.test');
    const me = await call(sim, '/api/user', { token: ada.token });
    assert.equal('authenticatorCode' in me.json.data, false);
    assert.equal(me.text.includes(ada.authenticatorCode), false);
  });
});

test('the nationalities list is served as countries', async () => {
  const ada = user(sim, 'acme', 'ada@acme.test');
  const answer = await call(sim, '/api/client/countries', { token: ada.token });
  assert.equal(answer.status, 200);
  assert.ok(answer.json.countries.some((c) => c.code === 'DE' && c.name === 'Germany'));
});
