// The contact tab against the simulator: the form it opens on saving itself
// after a quiet moment, a "new" tab becoming one record at once, the states of
// a record it cannot show, the account team, pushed updates on the contact's
// channel by mode, what the preview draws, the call log with the agents' calls
// and a call logged while an edit waits, and the contact's own logo.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { channelsOf, inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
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
  test('opens on its form with the letter avatar, and an edit is saved 1.5 s after the last key', async () => {
    const page = await openContact('2');
    await waitFor(async () => (await field(page, 'company').inputValue()) === 'Brightwater Ltd', 'the form');
    assert.equal(await page.getByTestId('contact-preview').count(), 0);
    assert.equal(await page.getByTestId('contact-view').getByTestId('letter-avatar').count(), 1);
    assert.equal(await page.getByTestId('contact-view').getByTestId('domain-logo').count(), 0);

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
    // The company goes as the record's own column too; the account numbers are columns only.
    assert.equal(put.body.company, 'Brightwater Group');
    assert.ok('customer_account_number' in put.body && !('customer_account_number' in put.body.data));
    assert.equal((await requests('PUT', '/api/contacts/2')).length, 1, 'the keys before the last were not saved on their own');

    await page.getByTestId('contact-mode-preview').click();
    await page.getByTestId('contact-preview').filter({ hasText: 'Brightwater Group' }).waitFor();
    assert.deepEqual(page.errors, []);
  });

  test('on "new" creates exactly one record at once, takes its id, and saves later edits to it', async () => {
    const page = await openSignedIn(env, acme, grace());
    await inStore(page, 'tabs', (tabs) => void tabs.openTab('contact', 'new', { name_key: 'contacts.new', isNew: true }, { preview: false }));
    const id = await waitFor(
      () => inStore(page, 'tabs', (tabs) => tabs.activeTab?.type === 'contact' && tabs.activeTab.resource_id !== 'new' && tabs.activeTab.resource_id),
      'the tab taking the new id',
    );
    const posts = await requests('POST', '/api/contacts');
    assert.deepEqual(
      posts.map((p) => [p.status, p.body.name]),
      [[200, 'New Contact']],
    );
    assert.equal(await waitFor(() => inStore(page, 'tabs', (tabs) => tabs.activeTab.data.isNew === false && tabs.activeTab.data.id), 'the tab data'), id);
    await waitFor(async () => (await field(page, 'name').inputValue()) === 'New Contact', 'the form of the new record');

    await field(page, 'company').pressSequentially('Juniper Works', { delay: 60 });
    await waitFor(async () => (await requests('PUT', `/api/contacts/${id}`)).length === 1, 'the update of the created record');
    assert.equal((await requests('POST', '/api/contacts')).length, 1, 'typing created nothing more');
    const [put] = await requests('PUT', `/api/contacts/${id}`);
    assert.deepEqual([put.status, put.body.name, put.body.company], [200, 'New Contact', 'Juniper Works']);
    await page.getByTestId('contact-title').filter({ hasText: 'Juniper Works' }).waitFor();
    assert.deepEqual(page.errors, []);
  });

  test('a missing contact and one kept from the user each say so with a way to close the tab; other failures offer a retry', async () => {
    const tabOpen = (page, id) => inStore(page, 'tabs', (tabs, id) => tabs.getTab('contact', id) !== null && tabs.getTab('contact', id) !== undefined, id);
    for (const [id, state, text] of [
      ['999', 'contact-notFound', 'This contact no longer exists.'],
      ['3', 'contact-denied', 'You need permission to view this contact.'],
    ]) {
      if (id === '3') await push('3', { changes: { is_shared_with_everyone: false, shared_with: [{ id: 7, name: 'Ada Staff' }] } });
      const page = await openContact(id);
      await page.getByTestId(state).filter({ hasText: text }).waitFor();
      assert.equal(await page.getByTestId('contact-form').count(), 0);
      assert.equal(await tabOpen(page, id), true);
      await page.getByTestId('contact-close-tab').click();
      await waitFor(async () => !(await tabOpen(page, id)), 'the tab closed');
      await page.close();
    }

    await env.sim.control('POST', '/control/faults', { method: 'GET', path: '/api/contacts/2', status: 500, count: 1 });
    const page = await openContact('2');
    await page.getByTestId('contact-load-error').waitFor();
    assert.equal(await page.getByTestId('contact-close-tab').count(), 0);
    await page.getByTestId('contact-retry').click();
    await waitFor(async () => (await field(page, 'company').inputValue()) === 'Brightwater Ltd', 'the form after the retry');
    assert.deepEqual(
      (await requests('GET', '/api/contacts/2')).map((r) => r.status),
      [500, 200],
    );
  });

  test('the account team is picked from the shareable users and saved at once; a cleared pick saves null', async () => {
    const page = await openContact('2');
    await waitFor(async () => (await field(page, 'company').inputValue()) === 'Brightwater Ltd', 'the form');
    const pick = async (role, name) => {
      await page.getByTestId(`account-team-${role}`).click();
      await page.getByRole('option', { name }).click();
    };
    await pick('account_manager', 'Ada Staff');
    const [first] = await waitFor(async () => {
      const puts = await requests('PUT', '/api/contacts/2');
      return puts.length > 0 && puts;
    }, 'the account manager saved');
    assert.deepEqual(first.body, { account_manager_id: 7, sales_manager_id: null, operations_manager_id: null });
    await pick('sales_manager', 'Sam Staff');
    await waitFor(async () => (await requests('PUT', '/api/contacts/2')).length === 2, 'the sales manager saved');
    await page.getByTestId('account-team-account_manager').locator('.v-field__clearable').click();
    await waitFor(async () => (await requests('PUT', '/api/contacts/2')).length === 3, 'the cleared pick saved');
    assert.deepEqual(
      (await requests('PUT', '/api/contacts/2')).map((p) => [p.status, p.body.account_manager_id, p.body.sales_manager_id]),
      [
        [200, 7, null],
        [200, 7, 8],
        [200, null, 8],
      ],
    );
    assert.equal((await requests('GET', '/api/contacts/shareable-users')).length, 1, 'the users are read once');
    assert.deepEqual(page.errors, []);
  });

  test('takes a pushed update in preview, reloads for omitted parts, and keeps typed input in the form', async () => {
    const page = await openContact('3');
    await page.getByTestId('contact-mode-preview').click();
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

describe('the contact preview', () => {
  test('draws a value with a pipe in its cell, a third level as JSON and a recording as a player; a hostile value runs nothing', async () => {
    await push('2', {
      changes: {
        data: {
          company: 'Brightwater Ltd',
          preferences: { drinks: 'Tea | Coffee', parking: 'Yes' },
          offices: { north: { desk: { floor: 3, chair: { colour: 'blue' } } } },
          greeting: '[Greeting](https://media.example/greeting.mp3?v=2)',
          remark: '<img src="x" onerror="window.__owned = 1"><script>window.__owned = 2</script>[see](javascript:window.__owned=3)',
        },
      },
    });
    const page = await openContact('2');
    await page.getByTestId('contact-mode-preview').click();
    const preview = page.getByTestId('contact-preview');
    await preview.locator('audio').waitFor({ state: 'attached' });

    const cells = await preview.locator('table').evaluateAll((tables) =>
      tables.map((t) => [...t.querySelectorAll('tbody tr')].map((r) => [...r.cells].map((c) => c.textContent.trim()))),
    );
    assert.deepEqual(cells, [
      [
        ['Drinks', 'Tea | Coffee'],
        ['Parking', 'Yes'],
      ],
      [
        ['Floor', '3'],
        ['Chair', '{"colour":"blue"}'],
      ],
    ]);
    const audio = await preview.locator('audio').evaluate((a) => [a.controls, a.preload, a.querySelector('source')?.src ?? a.src]);
    assert.deepEqual(audio, [true, 'none', 'https://media.example/greeting.mp3?v=2']);

    // The page has settled on the preview; nothing hostile ran or stayed.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.equal(await page.evaluate(() => window.__owned), undefined);
    assert.equal(await preview.locator('script, [onerror]').count(), 0);
    assert.equal(await preview.locator('a[href^="javascript:"]').count(), 0);
    assert.deepEqual(page.errors, []);
  });
});

describe('the contact logo', () => {
  // A 1x1 PNG that a browser draws.
  const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==', 'base64');
  const header = (page) => page.getByTestId('contact-view').locator('.contact-view__logo');

  test('an uploaded logo replaces the letter avatar, and removing it brings the avatar back', async () => {
    const page = await openContact('2');
    await header(page).getByTestId('letter-avatar').waitFor();
    await page.getByTestId('contact-logo-input').setInputFiles({ name: 'bright.png', mimeType: 'image/png', buffer: PIXEL });
    const image = header(page).getByTestId('domain-logo').locator('img');
    await image.waitFor();
    await waitFor(() => image.evaluate((img) => img.complete && img.naturalWidth === 1), 'the uploaded logo drawn');
    const [post] = await requests('POST', '/api/contacts/2/logo');
    assert.equal(post.status, 200);
    assert.match(await image.getAttribute('src'), /\/storage\/uploads\/contact-logos\/\d+\.png$/);
    assert.equal(await header(page).getByTestId('letter-avatar').count(), 0);

    await page.getByTestId('contact-logo-menu').click();
    await page.getByTestId('contact-logo-remove').click();
    await header(page).getByTestId('letter-avatar').waitFor();
    assert.equal((await requests('DELETE', '/api/contacts/2/logo')).length, 1);
    assert.equal(await header(page).getByTestId('domain-logo').count(), 0);
    await page.getByTestId('contact-logo-menu').click();
    await page.getByTestId('contact-logo-upload').waitFor();
    assert.equal(await page.getByTestId('contact-logo-remove').count(), 0, 'nothing to remove any more');
    assert.deepEqual(page.errors, []);
  });

  for (const [name, file] of [
    ['an SVG', { name: 'bright.svg', mimeType: 'image/svg+xml', buffer: Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"/>') }],
    ['a picture over 2 MB', { name: 'big.png', mimeType: 'image/png', buffer: Buffer.concat([PIXEL, Buffer.alloc(2 * 1024 * 1024)]) }],
  ]) {
    test(`${name} is refused by the server and the letter avatar stays`, async () => {
      const page = await openContact('2');
      await header(page).getByTestId('letter-avatar').waitFor();
      await page.getByTestId('contact-logo-input').setInputFiles(file);
      await page.getByTestId('contact-action-error').filter({ hasText: "Couldn't change the logo" }).waitFor();
      assert.deepEqual(
        (await requests('POST', '/api/contacts/2/logo')).map((r) => r.status),
        [422],
      );
      assert.equal(await header(page).getByTestId('domain-logo').count(), 0);
      assert.equal(await header(page).getByTestId('letter-avatar').count(), 1);
    });
  }

  test('a free-mail contact without a website asks the logo host nothing and shows its letter avatar', async () => {
    await env.sim.control('PATCH', `/control/workspaces/${acme.slug}/tenant`, { portal_config: { domain_logo_url: `${acme.origin}/__logos/` } });
    await push('4', { changes: { email: 'delta.dental@gmail.com', data: { company: 'Delta Dental', email: 'delta.dental@gmail.com' } } });
    const page = await openContact('4');
    await page.getByTestId('contact-mode-preview').click();
    await page.getByTestId('contact-preview').filter({ hasText: 'Delta Dental' }).waitFor();
    await page.getByTestId('contact-send-email').waitFor();
    await header(page).getByTestId('letter-avatar').waitFor();
    assert.equal(await header(page).getByTestId('domain-logo').count(), 0);
    assert.deepEqual((await env.sim.control('GET', `/control/workspaces/${acme.slug}/mail`)).logoRequests, []);
    assert.deepEqual(page.errors, []);
  });
});

describe('the call log', () => {
  test("shows the agents' calls among the logged ones, newest first, and opens one as its call tab", async () => {
    const page = await openContact('2');
    const entries = page.getByTestId('call-log').locator('[data-testid^="call-log-agent-"], [data-testid^="call-log-entry-"]');
    await page.getByTestId('call-log-agent-dc-1').waitFor();
    assert.deepEqual(await entries.evaluateAll((els) => els.map((el) => el.dataset.testid)), ['call-log-agent-dc-2', 'call-log-agent-dc-1']);
    assert.match(await page.getByTestId('call-log-agent-dc-2').textContent(), /Riley — Did not connect/);
    assert.match(await page.getByTestId('call-log-agent-dc-1').textContent(), /Riley — 2m 5s/);
    const [read] = await requests('GET', '/api/ext_dialer/calls');
    assert.deepEqual([read.status, new URLSearchParams(String(read.query)).get('contact_id'), new URLSearchParams(String(read.query)).get('limit')], [200, '2', '50']);

    // A call logged now is the newest of all.
    await page.getByTestId('call-log-add').click();
    await page.getByTestId('call-log-notes').locator('textarea').fill('Followed up');
    await page.getByTestId('call-log-save').click();
    await page.getByTestId('call-log-dialog').waitFor({ state: 'hidden' });
    await waitFor(async () => (await entries.count()) === 3, 'the logged call');
    assert.match(await entries.first().getAttribute('data-testid'), /^call-log-entry-/);

    await page.getByTestId('call-log-agent-dc-1').click();
    const tab = await waitFor(() => inStore(page, 'tabs', (tabs) => tabs.activeTab?.type === 'dialer_call' && { id: tabs.activeTab.resource_id, name: tabs.activeTab.data.name }), 'the call tab');
    assert.deepEqual(tab, { id: 'dc-1', name: 'Brightwater Ltd' });
  });

  test('logging a call while a form save is pending loses neither', async () => {
    const page = await openContact('2');
    await page.getByTestId('contact-mode-form').click();
    await field(page, 'company').fill('Brightwater Calls');
    // The edit waits 1.5 s; the call is logged well inside that.
    await page.getByTestId('call-log-add').click();
    await page.getByTestId('call-log-notes').locator('textarea').fill('Booked a visit');
    await page.getByTestId('call-log-save').click();
    await page.getByTestId('call-log-dialog').waitFor({ state: 'hidden' });
    await page.locator('[data-testid^="call-log-entry-"]').waitFor();
    const puts = await requests('PUT', '/api/contacts/2');
    // The edit went first; the call was saved on top of it, so the last write holds both.
    assert.deepEqual(
      puts.map((p) => [p.status, p.body.data.company, (p.body.data.call_log ?? []).map((c) => c.notes)]),
      [
        [200, 'Brightwater Calls', []],
        [200, 'Brightwater Calls', ['Booked a visit']],
      ],
    );
    assert.deepEqual(page.errors, []);
  });
});
