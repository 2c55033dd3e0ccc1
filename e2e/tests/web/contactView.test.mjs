// The contact tab against the simulator: the record as a preview, the form
// saving itself after a quiet moment, a "new" tab becoming one record, and
// pushed updates on the contact's channel by mode.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { channelsOf, inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' } });
const grace = () => user('grace@acme.test');

const requests = async (method, path) => (await requestsTo(env.sim, path)).filter((r) => r.method === method);
const push = (id, body) => env.sim.control('POST', `/control/workspaces/${acme.slug}/contacts/${id}/push`, body);

async function openContact(id) {
  const page = await openSignedIn(env, acme, grace());
  await inStore(page, 'tabs', (tabs, id) => void tabs.openTab('contact', id, {}, { preview: false }), id);
  await page.getByTestId('contact-view').waitFor();
  return page;
}
const field = (page, key) => page.getByTestId(`contact-field-${key}`).locator('input');

describe('a contact tab', () => {
  test('opens on its preview with the letter avatar, and an edit is saved 1.5 s after the last key', async () => {
    const page = await openContact('2');
    await page.getByTestId('contact-preview').filter({ hasText: 'Brightwater Ltd' }).waitFor();
    assert.equal(await page.getByTestId('contact-view').getByTestId('letter-avatar').count(), 1);
    assert.equal(await page.getByTestId('contact-view').getByTestId('domain-logo').count(), 0);

    await page.getByTestId('contact-mode-form').click();
    await field(page, 'company').fill('Brightwater');
    await field(page, 'company').pressSequentially(' Grou', { delay: 150 });
    const lastKey = Date.now();
    await field(page, 'company').press('p');
    const [put] = await waitFor(async () => {
      const puts = await requests('PUT', '/api/contacts/2');
      return puts.length > 0 && puts;
    }, 'the save');
    assert.ok(Date.parse(put.time) - lastKey >= 1450, `saved ${Date.parse(put.time) - lastKey} ms after the last key`);
    assert.equal(put.body.data.company, 'Brightwater Group');
    assert.equal((await requests('PUT', '/api/contacts/2')).length, 1, 'the keys before the last were not saved on their own');

    await page.getByTestId('contact-mode-preview').click();
    await page.getByTestId('contact-preview').filter({ hasText: 'Brightwater Group' }).waitFor();
    assert.deepEqual(page.errors, []);
  });

  test('on "new" creates exactly one record, takes its id, and saves later edits to it', async () => {
    const page = await openContact('new');
    await field(page, 'name').pressSequentially('Juniper', { delay: 60 });
    await field(page, 'company').pressSequentially('Juniper Works', { delay: 60 });
    const [post] = await waitFor(async () => {
      const posts = await requests('POST', '/api/contacts');
      return posts.length > 0 && posts;
    }, 'the create');
    assert.equal(post.body.data.company, 'Juniper Works');
    const id = await waitFor(
      () => inStore(page, 'tabs', (tabs) => tabs.activeTab?.type === 'contact' && tabs.activeTab.resource_id !== 'new' && tabs.activeTab.resource_id),
      'the tab taking the new id',
    );

    await field(page, 'company').pressSequentially(' Ltd', { delay: 60 });
    await waitFor(async () => (await requests('PUT', `/api/contacts/${id}`)).length === 1, 'the update of the created record');
    assert.equal((await requests('POST', '/api/contacts')).length, 1);
    assert.equal((await requests('PUT', `/api/contacts/${id}`))[0].body.data.company, 'Juniper Works Ltd');
    assert.deepEqual(page.errors, []);
  });

  test('takes a pushed update in preview, reloads for omitted parts, and keeps typed input in the form', async () => {
    const page = await openContact('3');
    await page.getByTestId('contact-preview').filter({ hasText: 'Cobalt Freight' }).waitFor();
    await waitFor(async () => (await channelsOf(env, page)).includes('private-contact.3'), 'the contact channel');
    const reads = async () => (await requests('GET', '/api/contacts/3')).length;
    const readsBefore = await reads();

    await push('3', { changes: { data: { company: 'Cobalt Freight', country_code: 'NL', notes_line: 'Pushed remark' } } });
    await page.getByTestId('contact-preview').filter({ hasText: 'Pushed remark' }).waitFor();
    assert.equal(await reads(), readsBefore, 'a push that carries every part needs no reload');

    await push('3', { omit: ['data'], changes: { data: { company: 'Cobalt Freight', country_code: 'NL', notes_line: 'Reloaded remark' } } });
    await page.getByTestId('contact-preview').filter({ hasText: 'Reloaded remark' }).waitFor();
    assert.equal(await reads(), readsBefore + 1, 'an omitted part is read again');

    await page.getByTestId('contact-mode-form').click();
    await field(page, 'company').fill('Cobalt Typed');
    await push('3', { omit: ['data'], changes: { company: 'Cobalt Elsewhere' } });
    await push('3', { changes: { data: { company: 'Cobalt Pushed', country_code: 'NL' } } });
    await waitFor(async () => (await requests('PUT', '/api/contacts/3')).length === 1, 'the save of the typed value');
    assert.equal(await field(page, 'company').inputValue(), 'Cobalt Typed');
    assert.equal((await requests('PUT', '/api/contacts/3'))[0].body.data.company, 'Cobalt Typed');
    assert.equal(await reads(), readsBefore + 1, 'no reload while the form is open');
    assert.deepEqual(page.errors, []);
  });

  test('shows a balance of -600 on a limit of 500 as 100 in the error colour', async () => {
    await push('2', { changes: { health: { balance: -600, credit_limit: 500 } } });
    const page = await openContact('2');
    await page.getByTestId('contact-mode-health').click();
    const gauge = page.getByTestId('account-health').getByTestId('health-utilisation');
    await gauge.filter({ hasText: '100%' }).waitFor();
    const [colour, error] = await gauge.evaluate((el) => {
      const probe = document.createElement('span');
      probe.className = 'text-error';
      document.body.append(probe);
      const wanted = getComputedStyle(probe).color;
      probe.remove();
      return [getComputedStyle(el).color, wanted];
    });
    assert.equal(colour, error);
    assert.deepEqual(page.errors, []);
  });
});
