// The events board and list and the pipeline settings in the signed-in frame
// against the simulator.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { requestsTo, setUp } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

let env;
let acme;
let globex;
before(async () => {
  env = await setUp({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
  [acme, globex] = env.sim.workspaces;
});
afterEach(() => env.reset());
after(() => env?.tearDown());

const openTab = (page, type, id, data = {}) =>
  inStore(page, 'tabs', (tabs, [type, id, data]) => void tabs.openTab(type, id, data, { preview: false }), [type, id, data]);
const sent = async (method, path) => (await requestsTo(env.sim, path)).filter((r) => r.method === method);
const fault = (method, path, status) => env.sim.control('POST', '/control/faults', { method, path, status, count: 1 });

// Grace may open every tab; Globex's administrator is given the events area.
async function openBoard(workspace) {
  let user = workspace.users.find((u) => u.email === 'grace@acme.test');
  if (!user) {
    user = workspace.users[0];
    await env.sim.control('PATCH', `/control/workspaces/${workspace.slug}/users/${user.id}`, { component_access: ['component.event'] });
  }
  const page = await openSignedIn(env, workspace, user);
  await openTab(page, 'native_events', 'events', { name: 'Events' });
  await page.getByTestId('events-figures').waitFor();
  await page.locator('[data-testid^="event-card-"]').first().waitFor();
  return page;
}

const cardIds = (page, stageId) =>
  page
    .getByTestId(`events-column-${stageId}`)
    .locator('[data-testid^="event-card-"]')
    .evaluateAll((cards) => cards.map((c) => c.dataset.testid.slice('event-card-'.length)));

describe('events board', () => {
  test('two pipelines offer the choice, one does not', async () => {
    const page = await openBoard(acme);
    await page.getByTestId('events-pipeline').waitFor();
    const other = await openBoard(globex);
    assert.equal(await other.getByTestId('events-pipeline').count(), 0);
    assert.deepEqual([...page.errors, ...other.errors], []);
  });

  test('an event without a start date is upcoming in the list but not in the board figure', async () => {
    const page = await openBoard(acme);
    // Loaded: two dated events ahead in Lead and Planning, 50 enquiries ahead, one past, one undated.
    assert.equal(await page.getByTestId('figure-upcoming').textContent(), '52');
    assert.equal(await page.getByTestId('figure-total').textContent(), '59');
    await page.getByTestId('events-list-toggle').click();
    await page.getByTestId('events-filter-upcoming').click();
    await page.getByTestId('event-row-102').waitFor();
    await page.getByTestId('events-filter-past').click();
    await page.getByTestId('event-row-103').waitFor();
    assert.equal(await page.getByTestId('event-row-102').count(), 0);
  });

  test('a refused drag puts both columns back as the server has them', async () => {
    const page = await openBoard(acme);
    await fault('POST', '/api/events/101/move', 422);
    await page.getByTestId('event-card-101').dragTo(page.getByTestId('events-column-12'));
    await waitFor(async () => (await sent('POST', '/api/events/101/move')).length === 1, 'the move');
    await waitFor(async () => (await cardIds(page, 10)).includes('101'), 'the card back in its column');
    assert.deepEqual(await cardIds(page, 12), ['104']);
    assert.equal(await page.getByTestId('events-column-10').getByTestId('column-total').textContent(), '2');
    assert.equal(await page.getByTestId('events-column-12').getByTestId('column-total').textContent(), '1');
  });

  test('load more after a move into the column shows every event once', async () => {
    const page = await openBoard(acme);
    await page.getByTestId('event-card-101').dragTo(page.getByTestId('events-column-11'));
    await waitFor(async () => (await sent('POST', '/api/events/101/move')).some((r) => r.status === 200), 'the move');
    await page.getByTestId('events-column-11').getByTestId('column-load-more').click();
    await waitFor(async () => (await cardIds(page, 11)).length === 56, 'the second page');
    const ids = await cardIds(page, 11);
    assert.equal(new Set(ids).size, ids.length);
    assert.equal(await page.getByTestId('events-column-11').getByTestId('column-load-more').count(), 0);
  });
});

describe('live changes', () => {
  const listening = (page) =>
    page.waitForFunction(() => {
      const channel = window.Echo?.connector?.pusher?.channel('private-tenant.acme_db.events');
      return channel?.subscribed === true && Object.keys(channel.callbacks?._callbacks ?? {}).some((k) => k.includes('event_planning.updated'));
    });

  test('a burst of planning updates reloads the pipelines and the shown list once', async () => {
    const page = await openBoard(acme);
    await page.getByTestId('events-list-toggle').click();
    await page.getByTestId('event-row-102').waitFor();
    await listening(page);
    const before = [(await sent('GET', '/api/event-pipelines')).length, (await sent('GET', '/api/events')).length];
    for (let i = 0; i < 3; i += 1) {
      await env.sim.control('POST', '/control/events', {
        workspace: 'acme',
        channel: 'private-tenant.acme_db.events',
        event: '.event_planning.updated',
        data: {},
      });
    }
    await waitFor(async () => (await sent('GET', '/api/events')).length > before[1], 'the list reload');
    await page.waitForTimeout(900);
    assert.deepEqual([(await sent('GET', '/api/event-pipelines')).length, (await sent('GET', '/api/events')).length], [before[0] + 1, before[1] + 1]);
  });
});

describe('pipeline settings', () => {
  test('reordering sends every stage with its new position', async () => {
    const page = await openSignedIn(env, acme, acme.users.find((u) => u.email === 'grace@acme.test'));
    await openTab(page, 'event_settings', 'settings', { name: 'Event Settings' });
    await page.getByTestId('stage-13').waitFor();
    await page.getByTestId('stage-12').getByTestId('stage-handle').dragTo(page.getByTestId('stage-10'));
    await waitFor(async () => (await sent('PUT', '/api/event-pipelines/1/stages')).length === 1, 'the reorder');
    const [put] = await sent('PUT', '/api/event-pipelines/1/stages');
    assert.deepEqual(put.body.stages, [
      { id: 12, display_order: 1 },
      { id: 10, display_order: 2 },
      { id: 11, display_order: 3 },
      { id: 13, display_order: 4 },
    ]);
    assert.deepEqual(page.errors, []);
  });
});
