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
  env = await setUp({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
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

describe('candidate tab', () => {
  const paste = (page, text) =>
    page.evaluate((text) => {
      const data = new DataTransfer();
      data.setData('text/plain', text);
      document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, text);
  const openCandidate = async (id, data) => {
    const page = await openSignedIn(env, acme, grace());
    await openTab(page, 'hiring_candidate', id, data);
    await page.getByTestId(`candidate-view-${id}`).getByTestId('candidate-title').waitFor({ timeout: 30_000 });
    return page;
  };

  test('a paste merges what the server extracts into the candidate; text with nothing in it says so', async () => {
    const page = await openCandidate('cand-1', { name: 'Ada Byron' });
    await paste(page, 'just a few plain words');
    await page.getByTestId('clipboard-merge').waitFor();
    await page.getByTestId('clipboard-error').getByText('No new data could be extracted from your clipboard.', { exact: false }).waitFor();
    await page.getByTestId('clipboard-cancel').click();
    await page.getByTestId('clipboard-merge').waitFor({ state: 'detached' });

    await paste(page, 'Salary expectation: 95,000\nNotice period: One month');
    await page.getByTestId('clipboard-preview').waitFor();
    await page.getByTestId('clipboard-confirm').click();
    await page.getByTestId('clipboard-notice').getByText('Data imported from clipboard').waitFor();
    const parse = (await sent('POST', '/api/clipboard-parse')).at(-1).body;
    assert.deepEqual([parse.entity_type, parse.entity_id], ['hiring_candidate', 'cand-1']);
    const put = (await sent('PUT', '/api/hr/cand-1')).at(-1).body;
    assert.deepEqual(
      [put.data.salary_expectation, put.data.notice_period, put.data.email],
      ['95,000', 'One month', 'ada@example.test'],
    );
    await page.getByTestId('candidate-preview-notice_period').getByText('One month').waitFor();
  });

  test('a paste on a new candidate is parsed against the empty template and creates it in its stage', async () => {
    const page = await openCandidate('new', { name_key: 'ext_hr.new', isNew: true, pipeline_id: 1, stage_id: 302 });
    await paste(page, 'Name: Barbara Liskov\nCurrent company: MIT');
    await page.getByTestId('clipboard-confirm').click();
    const parse = (await sent('POST', '/api/clipboard-parse')).at(-1).body;
    assert.deepEqual([parse.entity_id, parse.current_data], [
      'new',
      { name: '', current_company: '', email: '', phone: '', role_title: '', linkedin: '', skills: [], notes: '' },
    ]);
    const made = await waitFor(async () => (await sent('POST', '/api/hr')).find((r) => r.status === 200), 'the create');
    assert.deepEqual([made.body.data.name, made.body.data.current_company, made.body.stage_id], ['Barbara Liskov', 'MIT', 302]);
    const tab = await waitFor(
      () => inStore(page, 'tabs', (tabs) => tabs.tabs.find((t) => t.type === 'hiring_candidate' && t.resource_id !== 'new')),
      'its tab',
    );
    assert.equal(tab.data.name, 'Barbara Liskov');
    assert.ok(!(await openTabs(page)).includes('hiring_candidate:new'));
  });

  test('a logged call, then a restored version, and sharing with nobody else', async () => {
    const page = await openCandidate('cand-2', { name: 'Alan Turing' });
    await page.getByTestId('call-log-add').click();
    await page.getByTestId('call-log-notes').locator('textarea').first().fill('First screen');
    await page.getByTestId('call-log-save').click();
    await page.getByTestId('call-log').getByText('First screen').waitFor();
    const put = (await sent('PUT', '/api/hr/cand-2')).at(-1).body;
    assert.deepEqual([put.data.call_log[0].notes, put.data.email], ['First screen', 'alan@example.test']);

    await page.getByTestId('candidate-history').click();
    await page.getByTestId('history-restore-1').click();
    await page.getByTestId('call-log').getByText('First screen').waitFor({ state: 'detached' });

    await page.getByTestId('candidate-share').click();
    await page.getByTestId('share-everyone').locator('input').click();
    await page.getByTestId('share-save').click();
    await page.getByTestId('share-dialog').waitFor({ state: 'detached' });
    assert.deepEqual((await sent('POST', '/api/hr/cand-2/share'))[0].body, { is_shared_with_everyone: false, shared_with: [] });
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
