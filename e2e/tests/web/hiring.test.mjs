// Hiring in the human-resources tab and the pipeline settings against the
// simulator: paste to create a candidate, adding in a stage, deleting, and
// quick stage renames saved in order.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { requestsTo, setUp } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

let env;
let acme;
before(async () => {
  env = await setUp({ simulator: { wsScheme: 'http' } });
  [acme] = env.sim.workspaces;
});
afterEach(() => env.reset());
after(() => env?.tearDown());

const grace = () => acme.users.find((u) => u.email === 'grace@acme.test');
const sent = async (method, path) => (await requestsTo(env.sim, path)).filter((r) => r.method === method);
const openTab = (page, type, id, data) =>
  inStore(page, 'tabs', (tabs, [type, id, data]) => void tabs.openTab(type, id, data, { preview: false }), [type, id, data]);
const openTabs = (page) => inStore(page, 'tabs', (tabs) => tabs.tabs.map((t) => `${t.type}:${t.resource_id}`));

async function openHiring() {
  const page = await openSignedIn(env, acme, grace());
  await openTab(page, 'native_hiring_candidates', 'hiring', { name: 'Hiring' });
  await page.getByTestId('pipeline-card-cand-3').waitFor({ timeout: 30_000 });
  return page;
}

describe('hiring board', () => {
  test('a name, a position and a LinkedIn address prefill the new candidate', async () => {
    const page = await openHiring();
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/plain', 'Ada Lovelace\nPosition: Senior Engineer\nhttps://www.linkedin.com/in/ada-lovelace');
      document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await page.getByTestId('candidate-view-new').waitFor();
    const value = (field) => page.getByTestId(`candidate-field-${field}`).locator('input').inputValue();
    assert.deepEqual(
      [await value('name'), await value('role_title'), await value('linkedin')],
      ['Ada Lovelace', 'Senior Engineer', 'https://www.linkedin.com/in/ada-lovelace'],
    );
  });

  test('a candidate added in "Interview" lands there, and deleting it closes its tab', async () => {
    const page = await openHiring();
    await page.getByTestId('pipeline-column-303').getByTestId('column-add').click();
    await page.getByTestId('candidate-field-name').locator('input').fill('Edsger Dijkstra');
    await page.getByTestId('candidate-create').click();
    await waitFor(async () => (await sent('POST', '/api/hr')).some((r) => r.status === 200), 'the create');
    assert.equal((await sent('POST', '/api/hr'))[0].body.stage_id, 303);
    const id = await waitFor(
      async () => (await openTabs(page)).find((t) => t.startsWith('hiring_candidate:cand-'))?.split(':')[1],
      'its tab',
    );
    assert.ok(!(await openTabs(page)).includes('hiring_candidate:new'));
    await page.getByTestId('candidate-stage-303').and(page.locator('[data-current="true"]')).waitFor();
    await page.getByTestId('candidate-delete').click();
    await page.getByTestId('confirm-accept').click();
    await waitFor(async () => !(await openTabs(page)).includes(`hiring_candidate:${id}`), 'the tab closed');
    assert.equal((await sent('DELETE', `/api/hr/${id}`)).length, 1);
  });
});

describe('pipeline settings', () => {
  test('five quick stage renames end with the last name on the server', async () => {
    const page = await openSignedIn(env, acme, grace());
    await openTab(page, 'deal_settings', 'settings', { name: 'Deal settings' });
    const field = page.getByTestId('settings-stage-101').getByTestId('stage-name').locator('input');
    await field.waitFor();
    for (const name of ['L', 'Le', 'Lea', 'Lead', 'Leads']) await field.fill(name);
    await waitFor(async () => {
      const stages = (await sent('PUT', '/api/pipelines/1/stages')).filter((r) => r.status === 200);
      return stages.at(-1)?.body.stages[0].name === 'Leads';
    }, 'the last name saved');
    const puts = await sent('PUT', '/api/pipelines/1/stages');
    assert.ok(puts.length < 5, `${puts.length} saves`);
    assert.deepEqual(puts.at(-1).body.stages[0], {
      id: 101,
      name: 'Leads',
      color: '#2196F3',
      text_color: '#FFFFFF',
      win_probability: 10,
      display_order: 0,
      is_terminal: false,
    });
  });
});
