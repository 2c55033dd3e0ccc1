// Project boards against the simulator: completing, live events of other
// projects, settings saves, templates and card moves the server refuses.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setUp } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

let env;
let acme;
let grace;
before(async () => {
  env = await setUp({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
  acme = env.sim.workspaces[0];
  grace = acme.users.find((u) => u.email === 'grace@acme.test');
});
afterEach(() => env.reset());
after(() => env?.tearDown());

const CHANNEL = 'private-tenant.acme_db.extension.ext_task_manager';
const logged = async (method, path) => (await env.sim.control('GET', '/control/requests')).requests.filter((r) => r.method === method && r.path === path);
const openTab = (page, type, id, data) => inStore(page, 'tabs', (tabs, [type, id, data]) => void tabs.openTab(type, id, data, { preview: false }), [type, id, data]);

async function openProject(id = 'pr-1') {
  const page = await openSignedIn(env, acme, grace);
  await openTab(page, 'task_manager_item', id, { name: 'Project' });
  await page.getByTestId('tm-board').waitFor();
  return page;
}

describe('the project view', () => {
  test('Mark Complete is disabled while one card is open, with the count as its tooltip', async () => {
    const page = await openProject();
    assert.equal(await page.getByTestId('tm-complete').isDisabled(), true);
    assert.equal(await page.getByTestId('tm-complete-wrap').getAttribute('title'), '1 cards still open');
    await page.getByTestId('tm-card-cd-1').getByTestId('tm-card-move').click();
    await page.getByTestId('tm-card-move-done').click();
    await waitFor(async () => (await page.getByTestId('tm-complete-wrap').getAttribute('title')) === 'Mark project complete', 'no open card');
  });

  test('a comment on another project’s card changes nothing; one on this project counts', async () => {
    const page = await openProject();
    await page.waitForFunction((name) => window.Echo?.connector?.pusher?.channel(name)?.subscribed === true, CHANNEL);
    const send = (project) =>
      env.sim.control('POST', '/control/events', {
        channel: CHANNEL,
        event: '.extension.data.updated',
        data: { table: 'ext_task_manager_cards', record_id: 'cd-1', action: 'comment_added', record: { project_id: project, card_id: 'cd-1' } },
      });
    await send('pr-other');
    await page.waitForTimeout(400);
    assert.equal(await page.getByTestId('tm-card-cd-1').getByTestId('tm-card-comments').count(), 0);
    await send('pr-1');
    await page.getByTestId('tm-card-cd-1').getByTestId('tm-card-comments').filter({ hasText: '1' }).waitFor();
  });

  test('a budget change and then the sequential switch both reach the server', async () => {
    const page = await openProject();
    await page.getByTestId('tm-settings-toggle').click();
    await page.getByTestId('tm-budget').locator('input').fill('12');
    await page.getByTestId('tm-sequential').locator('input').click();
    await waitFor(async () => (await logged('PUT', '/api/ext/task_manager/pr-1')).length === 2, 'two saves');
    const [first, second] = (await logged('PUT', '/api/ext/task_manager/pr-1')).map((r) => r.body.meta);
    const budgetFirst = first.budget ? [first, second] : [second, first];
    assert.deepEqual(budgetFirst[0].budget, { amount_usd: 12, type: 'custom' });
    assert.equal(budgetFirst[1].sequential, false);
    // the later save starts from the earlier one's saved meta
    assert.ok(second.budget && second.sequential === false, JSON.stringify(second));
  });

  test('the people chosen for sharing show as chips under Shared with, and a removed chip is not sent', async () => {
    const page = await openProject();
    await page.getByTestId('tm-share').click();
    const dialog = page.getByTestId('tm-share-dialog');
    await dialog.getByLabel('Ada Staff').check();
    await dialog.getByLabel('Sam Staff').check();
    await waitFor(async () => (await dialog.getByTestId('tm-share-chip').allTextContents()).map((x) => x.trim()).join() === 'Ada Staff,Sam Staff', 'both chips');
    await dialog.getByTestId('tm-share-chip').filter({ hasText: 'Ada Staff' }).locator('.v-chip__close').click();
    await waitFor(async () => !(await dialog.getByLabel('Ada Staff').isChecked()), 'Ada no longer chosen');
    await dialog.getByRole('button', { name: 'Save' }).click();
    const [shared] = await waitFor(async () => {
      const all = await logged('POST', '/api/ext/task_manager/pr-1/share');
      return all.length > 0 && all;
    }, 'the share sent');
    assert.deepEqual(shared.body, { share_with_everyone: false, user_ids: [8] });
  });

  test('a card drag the server refuses returns the card to its column', async () => {
    const page = await openProject();
    await env.sim.control('POST', '/control/faults', { method: 'PUT', path: '/api/ext/task_manager/pr-1/cards/cd-1', status: 500, body: { message: 'no' }, count: 1 });
    await page.getByTestId('tm-card-cd-1').dragTo(page.getByTestId('tm-column-in_progress'));
    await waitFor(async () => (await logged('PUT', '/api/ext/task_manager/pr-1/cards/cd-1')).length === 1, 'the refused move');
    await page.getByTestId('tm-column-todo').getByTestId('tm-card-cd-1').waitFor();
    assert.equal(await page.getByTestId('tm-column-in_progress').getByTestId('tm-card-cd-1').count(), 0);
  });

  test('a deleted user column’s cards go to To Do first; blank card and column names create nothing', async () => {
    const page = await openProject();
    await page.getByTestId('tm-add-column').click();
    await page.getByTestId('tm-column-name').locator('input').fill('   ');
    assert.equal(await page.getByTestId('tm-column-save').isDisabled(), true);
    await page.getByTestId('tm-column-name').locator('input').fill('Needs Review');
    await page.getByTestId('tm-column-save').click();
    await page.getByTestId('tm-column-needs_review').waitFor();
    await page.getByTestId('tm-card-cd-1').getByTestId('tm-card-move').click();
    await page.getByTestId('tm-card-move-needs_review').click();
    await page.getByTestId('tm-column-needs_review').getByTestId('tm-card-cd-1').waitFor();

    await page.getByTestId('tm-column-needs_review').getByTestId('tm-add-card').click();
    await page.getByTestId('tm-card-title').locator('input').fill('  ');
    await page.getByTestId('tm-card-title').locator('input').press('Enter');
    assert.equal(await page.getByTestId('tm-card-save').isDisabled(), true);
    await page.keyboard.press('Escape');
    assert.deepEqual(await logged('POST', '/api/ext/task_manager/pr-1/cards'), []);

    await page.getByTestId('tm-column-needs_review').getByTestId('tm-column-menu').click();
    await page.getByTestId('tm-column-delete').click();
    await page.getByTestId('confirm-accept').click();
    await page.getByTestId('tm-column-todo').getByTestId('tm-card-cd-1').waitFor();
    const puts = await logged('PUT', '/api/ext/task_manager/pr-1/cards/cd-1');
    assert.deepEqual(puts.at(-1).body, { column: 'todo' });
    // The card shows in To Do before the board's own save goes out.
    const saves = await waitFor(async () => {
      const all = await logged('PUT', '/api/ext/task_manager/pr-1/board-columns');
      return all.at(-1)?.body.columns.every((c) => c.id !== 'needs_review') && all;
    }, 'the columns saved without the deleted one');
    assert.ok(puts.at(-1).seq < saves.at(-1).seq, JSON.stringify([puts.map((r) => [r.seq, r.body]), saves.map((r) => [r.seq, r.body])]));
    assert.deepEqual(saves.at(-1).body.columns.map((c) => c.id), ['todo', 'in_progress', 'done']);
  });
});

describe('the card detail', () => {
  test('files chosen together upload one after another, each at the top of the list', async () => {
    const page = await openProject();
    await page.getByTestId('tm-card-cd-1').click();
    await page.getByTestId('tm-card-detail').waitFor();
    await page.getByTestId('tm-file-input').setInputFiles([
      { name: 'brief.txt', mimeType: 'text/plain', buffer: Buffer.from('brief') },
      { name: 'plan.txt', mimeType: 'text/plain', buffer: Buffer.from('the plan') },
    ]);
    await waitFor(async () => (await page.getByTestId('tm-attachment').count()) === 2, 'both uploads');
    assert.deepEqual(await page.getByTestId('tm-attachment-name').allTextContents(), ['plan.txt', 'brief.txt']);
    const posts = await logged('POST', '/api/ext/task_manager/pr-1/cards/cd-1/attachments');
    assert.deepEqual(posts.map((p) => p.status), [200, 200]);
  });
});

describe('the card detail’s people, labels, cover and activity', () => {
  async function openCard(id = 'cd-1') {
    const page = await openProject();
    await page.getByTestId(`tm-card-${id}`).click();
    await page.getByTestId('tm-card-detail').waitFor();
    return page;
  }
  const cardPuts = () => logged('PUT', '/api/ext/task_manager/pr-1/cards/cd-1');

  test('a blank label name makes nothing, a new one takes its swatch, and Enter toggles the one match', async () => {
    const page = await openCard();
    const input = page.getByTestId('tm-label-input').locator('input');
    await input.click();
    await input.fill('   ');
    await page.getByTestId('tm-label-list').waitFor();
    assert.equal(await page.getByTestId('tm-label-create').count(), 0);
    await input.press('Enter');

    await input.fill('Urgent');
    await page.getByTestId('tm-label-create').filter({ hasText: 'Create "Urgent"' }).waitFor();
    await page.getByTestId('tm-label-swatch-#E53935').click();
    await input.press('Enter');
    await page.getByTestId('tm-card-label').filter({ hasText: 'Urgent' }).waitFor();
    const made = await logged('POST', '/api/ext/task_manager/pr-1/labels');
    assert.deepEqual(made.map((r) => r.body), [{ name: 'Urgent', color: '#E53935' }]);
    const label = await waitFor(async () => (await cardPuts()).at(-1)?.body.labels?.[0], 'the new label put on the card');
    assert.match(String(label), /^lb-/);
    assert.deepEqual((await cardPuts()).at(-1).body, { labels: [label] });
    // the board's card shows the label under its name
    await page.getByTestId('tm-card-cd-1').locator('.tm-label[title="Urgent"]').waitFor({ state: 'attached' });

    // "urg" names no label exactly, but Enter takes its one match rather than making another
    await input.fill('urg');
    await page.getByTestId('tm-label-option').filter({ hasText: 'Urgent' }).waitFor();
    await input.press('Enter');
    await waitFor(async () => (await page.getByTestId('tm-card-label').count()) === 0, 'the label taken off');
    // the card shows the change before its save is answered
    await waitFor(async () => (await cardPuts()).at(-1).body.labels?.length === 0, 'the label taken off on the server');
    assert.equal((await logged('POST', '/api/ext/task_manager/pr-1/labels')).length, 1);
  });

  test('members are added from the workspace’s people, a refused one goes again, and removing sends the delete', async () => {
    const page = await openCard();
    const chips = () => page.getByTestId('tm-member-name').allTextContents();
    const posts = () => logged('POST', '/api/ext/task_manager/pr-1/cards/cd-1/members');
    await page.getByTestId('tm-add-member').filter({ hasText: 'Add member' }).click();
    await page.getByTestId('tm-member-search').locator('input').fill('ada');
    await page.getByTestId('tm-member-option').filter({ hasText: 'Ada Staff' }).click();
    await waitFor(async () => (await chips()).join() === 'Ada Staff', 'Ada on the card');
    await waitFor(async () => (await posts()).length === 1, 'the add sent');
    assert.deepEqual((await posts()).map((r) => r.body), [{ user_id: 7 }]);

    // with a member the button says Add, and the present member is not offered again
    await page.getByTestId('tm-add-member').filter({ hasText: /^\s*Add\s*$/ }).click();
    await page.getByTestId('tm-member-search').locator('input').fill('ada');
    await page.getByTestId('tm-member-menu').getByText('No users found').waitFor();

    await env.sim.control('POST', '/control/faults', { method: 'POST', path: '/api/ext/task_manager/pr-1/cards/cd-1/members', status: 500, body: { message: 'no' }, count: 1 });
    await page.getByTestId('tm-member-search').locator('input').fill('sam');
    await page.getByTestId('tm-member-option').filter({ hasText: 'Sam Staff' }).click();
    await waitFor(async () => (await posts()).length === 2, 'the refused add');
    await waitFor(async () => (await chips()).join() === 'Ada Staff', 'the former members back');

    await page.getByTestId('tm-member').filter({ hasText: 'Ada Staff' }).locator('.v-chip__close').click();
    await waitFor(async () => (await logged('DELETE', '/api/ext/task_manager/pr-1/cards/cd-1/members/7')).length === 1, 'the delete');
    await waitFor(async () => (await chips()).length === 0, 'no member left');
  });

  test('a cover colour saves at once and shows on the board; the activity tab says who changed it', async () => {
    const page = await openCard();
    await page.getByTestId('tm-tab-activity').click();
    await page.getByTestId('tm-activity-empty').filter({ hasText: 'No activity yet' }).waitFor();

    await page.getByTestId('tm-cover-#43A047').click();
    await waitFor(async () => (await cardPuts()).length === 1, 'the cover saved');
    assert.deepEqual((await cardPuts())[0].body, { cover_color: '#43A047' });
    const stripe = page.getByTestId('tm-card-cd-1').getByTestId('tm-card-cover');
    await waitFor(async () => (await stripe.count()) === 1 && (await stripe.evaluate((el) => getComputedStyle(el).backgroundColor)) === 'rgb(67, 160, 71)', 'the stripe');
    await page.getByTestId('tm-activity-entry').filter({ hasText: 'Grace Owner updated — cover color' }).waitFor();

    await page.getByTestId('tm-cover-none').click();
    await waitFor(async () => (await cardPuts()).length === 2, 'the cover cleared');
    assert.deepEqual((await cardPuts())[1].body, { cover_color: null });
    await waitFor(async () => (await stripe.count()) === 0, 'no stripe');
    await waitFor(async () => (await page.getByTestId('tm-activity-entry').count()) === 2, 'both changes in the activity');
  });
});

describe('templates', () => {
  test('a "(Template)" ending is left out of the new project’s name', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'native_task_manager', 'task_manager', { name: 'Project Boards' });
    await page.getByTestId('tm-show-templates').click();
    await page.getByTestId('tm-row-pr-2').click();
    const name = page.getByTestId('tm-template-name').locator('input');
    await waitFor(async () => (await name.inputValue()) === 'Onboarding', 'the offered name');
    await page.getByTestId('tm-template-create').click();
    await page.getByTestId('tm-project-name').filter({ hasText: 'Onboarding' }).waitFor();
    const [post] = await logged('POST', '/api/ext/task_manager');
    assert.deepEqual(post.body, { name: 'Onboarding', template_id: 'pr-2' });
  });
});
