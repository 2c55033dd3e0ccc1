// The phone set-up: settings saved whole, a bundle through review to
// approval, the number search and provisioning with the provider's refusals,
// and the do-not-call list.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, user, workspace } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const ada = (path, opts = {}) =>
  call(sim, path, { token: user(sim, 'acme', 'ada@acme.test').token, base: workspace(sim, 'acme').origin, ...opts });
const DETAILS = {
  company_name: 'Acme Test Ltd',
  registration_authority: 'UK:CRN',
  registration_number: '12345678',
  website: 'https://acme.test',
  street_name: 'Test Street',
  town_city: 'London',
  postcode: 'SW1A 1AA',
  country_code: 'GB',
  rep_first_name: 'Ada',
  rep_last_name: 'Staff',
  rep_email: 'ada@acme.test',
  rep_phone: '+447700900111',
};

describe('phone settings', () => {
  test('a save keeps the phone fields with the set-up, and a bad mode is refused', async () => {
    await sim.control('PUT', '/control/workspaces/acme/dialer/setup', { onboarded: false });
    const body = {
      inbound_mode: 'disabled',
      inbound_enabled: false,
      hybrid_ring_count: 6,
      business_hours: { monday: { enabled: false } },
      onboarded: true,
    };
    assert.equal((await ada('/api/ext_dialer/settings', { method: 'PUT', body })).status, 200);
    const { settings, onboarded } = (await ada('/api/ext_dialer/settings')).json;
    assert.equal(onboarded, true);
    assert.deepEqual(
      [settings.inbound_mode, settings.inbound_enabled, settings.hybrid_ring_count, settings.record_calls],
      ['disabled', false, 6, false],
    );
    assert.equal((await ada('/api/ext_dialer/settings', { method: 'PUT', body: { inbound_mode: 'sometimes' } })).status, 422);
  });
});

describe('the number set-up', () => {
  test('a bundle waits in review until the regulator approves it, then a number is provisioned', async () => {
    const incomplete = await ada('/api/ext_dialer/phone-numbers/submit-bundle', {
      method: 'POST',
      body: { country: 'GB', type: 'Local', address: { ...DETAILS, postcode: '' } },
    });
    assert.equal(incomplete.status, 422);
    const sent = await ada('/api/ext_dialer/phone-numbers/submit-bundle', {
      method: 'POST',
      body: { country: 'GB', type: 'Local', address: DETAILS },
    });
    assert.equal(sent.json.pending_review, true);
    assert.deepEqual((await ada('/api/ext_dialer/settings')).json.settings.pending_number, { status: 'pending_bundle_review' });
    assert.equal((await ada('/api/ext_dialer/phone-numbers/bundle-status')).json.status, 'pending-review');
    await sim.control('PUT', '/control/workspaces/acme/dialer/bundle', { status: 'twilio-approved' });
    assert.equal((await ada('/api/ext_dialer/phone-numbers/bundle-status')).json.status, 'twilio-approved');

    await sim.control('PUT', '/control/workspaces/acme/dialer/setup', { has_number: false });
    const { numbers } = (await ada('/api/ext_dialer/phone-numbers/available?country=GB&type=Local')).json;
    const made = await ada('/api/ext_dialer/phone-numbers/provision', {
      method: 'POST',
      body: { phone_number: numbers[0].phone_number, country: 'GB', type: 'Local', address: DETAILS },
    });
    assert.equal(made.json.success, true);
    const after = (await ada('/api/ext_dialer/settings')).json;
    assert.deepEqual([after.phone_number, after.has_number, after.settings.pending_number], [numbers[0].phone_number, true, null]);
  });

  test('provisioning answers with the refusal the provider gives', async () => {
    const cases = [
      ['insufficient_credits', 402],
      ['bundle_pending', 200],
      ['bundle_required', 200],
      ['number_taken', 200],
    ];
    for (const [error, status] of cases) {
      await sim.control('PUT', '/control/workspaces/acme/dialer/setup', { provision_error: error });
      const answer = await ada('/api/ext_dialer/phone-numbers/provision', {
        method: 'POST',
        body: { phone_number: '+44161900100', country: 'GB', type: 'Local' },
      });
      assert.deepEqual([answer.status, answer.json.success, answer.json.error], [status, false, error], error);
    }
  });

  test('a GB mobile number needs an approved mobile bundle', async () => {
    const mobile = { phone_number: '+447700900100', country: 'GB', type: 'Mobile' };
    assert.equal((await ada('/api/ext_dialer/phone-numbers/provision', { method: 'POST', body: mobile })).json.error, 'bundle_required');
    await sim.control('PUT', '/control/workspaces/acme/dialer/setup', {
      bundles: [{ number_type: 'Mobile', country: 'GB', approved: true }],
    });
    assert.equal((await ada('/api/ext_dialer/phone-numbers/provision', { method: 'POST', body: mobile })).json.success, true);
  });
});

describe('the do-not-call list', () => {
  test('adds a number once and removes it', async () => {
    const add = (phone_number) => ada('/api/ext_dialer/dnc', { method: 'POST', body: { phone_number, reason: 'Asked' } });
    assert.equal((await add('+447700900777')).json.success, true);
    assert.equal((await add('+447700900777')).json.error, 'This number is already on the list.');
    assert.equal((await add('not a number')).json.success, false);
    const { entries } = (await ada('/api/ext_dialer/dnc')).json;
    const added = entries.find((e) => e.phone_number === '+447700900777');
    assert.equal((await ada(`/api/ext_dialer/dnc/${added.id}`, { method: 'DELETE' })).status, 200);
    assert.equal((await ada(`/api/ext_dialer/dnc/${added.id}`, { method: 'DELETE' })).status, 404);
  });
});
