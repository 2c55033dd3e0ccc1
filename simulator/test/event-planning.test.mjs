// One event's planning rows: the refusals the event view handles, the import
// check, the exports, sharing, clone and cancel, and the change announced.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startSimulator } from '../src/index.mjs';
import { call, connected, user } from '../test-support/helpers.mjs';

let sim;
before(async () => {
  sim = await startSimulator();
});
after(() => sim?.stop());
beforeEach(() => sim.control('POST', '/control/reset'));

const as = (email) => {
  const { token } = user(sim, 'acme', email);
  return (path, opts = {}) => call(sim, path, { token, ...opts });
};
const grace = () => as('grace@acme.test');

describe('event planning', () => {
  test('the event answers with its stage, notes and linked travel count; a bad save is refused whole', async () => {
    const req = grace();
    const event = (await req('/api/events/101')).json.data;
    assert.equal(event.stage_name, 'Lead');
    assert.equal(event.linked_travel_requests, 2);
    assert.equal(event.notes[0].author_name, 'Grace Owner');
    for (const body of [
      { name: ' ' },
      { start_date: '2025-03-05', end_date: '2025-03-01' },
      { capacity: 1.5 },
      { data: { participation_types: [] } },
    ]) {
      assert.equal((await req('/api/events/101', { method: 'PUT', body })).status, 422, JSON.stringify(body));
    }
    assert.equal((await req('/api/events/101')).json.data.name, 'Spring Summit');
  });

  test('a save is announced as a change of the event on the module channel', async () => {
    const s = await connected(sim);
    const channel = 'private-tenant.acme_db.extension.ext_events';
    const auth = await call(sim, '/broadcasting/auth', {
      method: 'POST',
      token: user(sim, 'acme', 'grace@acme.test').token,
      body: { socket_id: s.socketId, channel_name: channel },
    });
    s.send('pusher:subscribe', { channel, auth: auth.json.auth });
    await s.next('pusher_internal:subscription_succeeded');
    await grace()('/api/events/101', { method: 'PUT', body: { name: 'Spring Summit 2' } });
    assert.deepEqual(JSON.parse((await s.next('extension.data.updated')).data), {
      table: 'ext_events_events',
      record_id: 101,
      action: 'updated',
    });
    s.close();
  });

  test('an attendee with booked travel cannot be removed; one without can', async () => {
    const req = grace();
    assert.equal((await req('/api/events/101/attendees/1', { method: 'DELETE' })).status, 409);
    assert.equal((await req('/api/events/101/attendees/2?delete_travel=1', { method: 'DELETE' })).json.data.deleted_travel, true);
    const left = (await req('/api/events/101/attendees')).json.data.map((a) => a.id);
    assert.deepEqual(left, [1, 3, 4, 5]);
  });

  test('the import check words each bad row by code and confirm refuses while any is bad', async () => {
    const req = grace();
    const mapping = { name: 0, email: 1, company: 2, country: 3 };
    const rows = [
      ['Ann', 'ann@x.test', 'Brightwater Ltd', 'GB'],
      ['Bob', 'bob@x.test', 'New Co', ''],
      ['', 'nope', '', 'Atlantis'],
    ];
    const check = (await req('/api/events/101/attendees/import/preview', { method: 'POST', body: { rows, mapping } })).json.data;
    assert.deepEqual(check.summary, { valid: 2, invalid: 1, new_contacts: 1, matched: 1, key_contacts: 1 });
    assert.deepEqual(
      check.invalid[0].errors.map((e) => e.code),
      ['name_missing', 'email_invalid', 'country_invalid'],
    );
    assert.equal(check.can_import, false);
    assert.equal((await req('/api/events/101/attendees/import/confirm', { method: 'POST', body: { rows, mapping } })).status, 422);
    const good = rows.slice(0, 2);
    assert.equal(
      (await req('/api/events/101/attendees/import/confirm', { method: 'POST', body: { rows: good, mapping } })).json.data.imported,
      2,
    );
    assert.equal((await req('/api/events/101/attendees')).json.data.length, 7);
    assert.equal(
      (await req('/api/events/101/attendees/import/preview', { method: 'POST', body: { rows, mapping: { email: 1 } } })).status,
      422,
    );
  });

  test('an export is a PDF, and with save it is filed with the event under a fetchable address', async () => {
    const req = grace();
    const pdf = await req('/api/events/101/export/agenda?lang=en');
    assert.equal(pdf.headers['content-type'], 'application/pdf');
    assert.equal(pdf.bytes.subarray(0, 5).toString(), '%PDF-');
    assert.equal((await req('/api/events/101/export/menu')).status, 404);
    assert.equal((await req('/api/events/101/export/executive?save=1')).json.data.name, 'Executive-Summary-Spring-Summit.pdf');
    const files = (await req('/api/events/101/files')).json.data;
    assert.deepEqual(
      files.map((f) => f.name),
      ['floor-plan.pdf', 'Executive-Summary-Spring-Summit.pdf'],
    );
    const saved = await call(sim, files[1].url);
    assert.equal(saved.bytes.subarray(0, 5).toString(), '%PDF-');
  });

  test('share, clone and cancel', async () => {
    const req = grace();
    assert.equal(
      (await req('/api/events/101/share-link', { method: 'POST', body: { access_tier: 'members', member_ids: [] } })).status,
      422,
    );
    const { token } = (
      await req('/api/events/101/share-link', { method: 'POST', body: { access_tier: 'team', sections: ['description'] } })
    ).json.data;
    assert.equal((await req('/api/events/101')).json.data.data.share.token, token);
    await req('/api/events/101/share-link', { method: 'DELETE' });
    assert.equal((await req('/api/events/101')).json.data.data.share, undefined);

    const copy = (
      await req('/api/events/101/clone', {
        method: 'POST',
        body: { name: 'Summit (Copy)', copy: { attendees: true, agenda: false, suppliers: true } },
      })
    ).json.data;
    const copied = (await req(`/api/events/${copy.id}/attendees`)).json.data;
    assert.equal(copied.length, 5);
    assert.ok(copied.every((a) => a.travel === null));
    assert.equal((await req(`/api/events/${copy.id}/sessions`)).json.data.length, 0);

    assert.equal((await req('/api/events/101/cancel', { method: 'POST', body: { cancel_travel: false } })).status, 422);
    assert.equal(
      (await req('/api/events/101/cancel', { method: 'POST', body: { cancel_travel: true, reason: 'Venue' } })).json.data.status,
      'cancelled',
    );
    const listed = (await req('/api/events?all=true')).json.data.map((e) => e.id);
    assert.ok(!listed.includes(101) && listed.includes(102));
    assert.ok(!(await req('/api/events/stage/10')).json.data.some((e) => e.id === 101));
  });

  test('the budget adds suppliers, travel and allowances; a target below the spending is over', async () => {
    const req = grace();
    await req('/api/events/101', { method: 'PUT', body: { data: { budget_allocations: { travel: 1500 } } } });
    const budget = (await req('/api/events/101/budget')).json.data;
    assert.deepEqual(
      [budget.supplier_costs, budget.travel_costs, budget.attendee_allowances, budget.total_costs, budget.remaining],
      [6000, 1800, 400, 8200, 3800],
    );
    assert.deepEqual(budget.by_category.travel, { spent: 1800, allocated: 1500, over: true, pct_of_spend: 22 });
    // a cancelled contract no longer counts
    await req('/api/events/101/suppliers/1', { method: 'PUT', body: { data: { status: 'cancelled' } } });
    assert.equal((await req('/api/events/101/budget')).json.data.supplier_costs, 0);
  });

  test('a note is removed by its author or an administrator only', async () => {
    const sam = as('sam@acme.test');
    assert.equal((await sam('/api/events/101/notes/1', { method: 'DELETE' })).status, 403);
    const own = (await sam('/api/events/101/notes', { method: 'POST', body: { body: 'Mine' } })).json.data;
    assert.equal((await sam(`/api/events/101/notes/${own.id}`, { method: 'DELETE' })).status, 200);
    assert.equal((await grace()('/api/events/101/notes/1', { method: 'DELETE' })).status, 200);
  });
});
