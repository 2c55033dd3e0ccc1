// Agent teams against the simulator: member states, reloads and budget
// banners from pushed team events, the creation wizard's fallback and poll
// limit, boards (WIP flags, column deletes, a drag, a vanished board, the
// link search, hostile comments, bursts of card events), messages shown as
// text, meeting groups and the schedule form, and the "team at work" script.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite } from './harness.mjs';
import { openSignedIn, inStore } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true, clock: true });
const grace = user('grace@acme.test');
const sim = env.sim;
const requests = async (path, method) =>
  (await sim.control('GET', '/control/requests')).requests.filter((r) => r.path === path && (!method || r.method === method));
const push = (type, payload = {}, extra = {}) => sim.control('POST', '/control/agent-teams/5/events', { type, payload, ...extra });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function openTeam(page, section) {
  await inStore(page, 'tabs', (store) => store.openTab('agent_team', '5', { name: 'Launch Crew' }));
  await page.getByTestId('team-name').waitFor();
  // events only count once the team channel is joined
  await page.waitForFunction(() => window.Echo?.connector?.pusher?.channel('private-agent-team.5')?.subscribed === true);
  if (section) await page.getByTestId(`team-section-${section}`).click();
  return page;
}
const openSignedInTeam = async (section) => openTeam(await openSignedIn(env, acme, grace), section);

describe('team events', () => {
  test('a member state from a push, none for an unknown member, one reload for a burst of updates, and the budget banner', async () => {
    const page = await openSignedInTeam('org');
    const cody = page.locator('[data-testid="member-card"][data-member-id="11"]');
    await cody.waitFor();
    assert.equal(await cody.getAttribute('data-status'), 'idle');
    await push('member_working', { member_id: 11, task_type: 'research', member_name: 'Cody' });
    await page.locator('[data-testid="member-card"][data-member-id="11"][data-status="working"]').waitFor();
    assert.match(await cody.getByTestId('member-status').innerText(), /research/);

    const states = () => inStore(page, 'agentTeams', (store) => JSON.stringify(store.memberStates));
    const before = await states();
    await push('member_idle', { member_id: 99 });
    await sim.control('DELETE', '/control/requests');
    await push('team_updated');
    await sleep(150);
    await push('team_updated');
    await sleep(150);
    await push('team_updated');
    await waitFor(async () => (await requests('/api/agent-teams/5', 'GET')).length === 1, 'the reload');
    await sleep(1000);
    assert.equal((await requests('/api/agent-teams/5', 'GET')).length, 1, 'one reload for three updates');
    assert.equal(JSON.stringify(JSON.parse(await states())['99']), undefined, 'no state for an unknown member');
    assert.deepEqual(Object.keys(JSON.parse(await states())), Object.keys(JSON.parse(before)));

    await push('budget_exhausted');
    await page.getByTestId('team-budget-exhausted').waitFor();
    await push('budget_unblocked');
    await page.getByTestId('team-budget-exhausted').waitFor({ state: 'detached' });
    assert.deepEqual(page.errors, []);
  });

  test('credits at 0 show their banner only after 3 s', async () => {
    const empty = { balance_usd_cents: 0, balance_local: 0, currency: 'GBP', currency_symbol: '£' };
    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/billing/balance', status: 200, body: { data: empty } });
    const page = await openSignedInTeam();
    await waitFor(async () => (await requests('/api/billing/balance', 'GET')).some((r) => r.fault), 'the empty balance');
    assert.equal(await page.getByTestId('team-credits-depleted').count(), 0, 'not at once');
    const shown = Date.now();
    await page.getByTestId('team-credits-depleted').waitFor();
    assert.ok(Date.now() - shown > 1500, 'after a while');
  });

  test('the team view renames its own tab, not the one the user moved to meanwhile', async () => {
    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/agent-teams/5', delayMs: 1500, count: 1 });
    const page = await openSignedIn(env, acme, grace);
    await inStore(page, 'tabs', (store) => store.openTab('agent_team', '5', { name: 'Loading' }));
    await page.getByTestId('agent-team-view').waitFor();
    await inStore(page, 'tabs', (store) => store.openTab('native_agent_teams', 'agent_teams', { name: 'Agent Teams' }));
    const nameOf = (type) => inStore(page, 'tabs', (store, t) => store.tabs.find((tab) => tab.type === t)?.data?.name, type);
    await waitFor(async () => (await nameOf('agent_team')) === 'Launch Crew', 'its own tab renamed');
    assert.equal(await nameOf('native_agent_teams'), 'Agent Teams');
  });
});

describe('the creation wizard', () => {
  const start = async (page) => {
    await inStore(page, 'tabs', (store) => store.openTab('agent_team_wizard', 'new', { isNew: true, name: 'New team' }));
    await page.getByTestId('wizard-name').locator('input').fill('Scouts');
    await page.getByTestId('wizard-purpose').locator('textarea').first().fill('Find new leads');
    await page.getByTestId('wizard-next-1').click();
  };

  test('a failed design offers the three built-in members, and creating makes the team from them', async () => {
    await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/agent-teams/design', status: 500, body: { message: 'down' }, count: 1 });
    const page = await openSignedIn(env, acme, grace);
    await start(page);
    await page.getByTestId('wizard-next-2').click();
    const names = await page.getByTestId('wizard-member-name').locator('input').evaluateAll((inputs) => inputs.map((i) => i.value));
    assert.deepEqual(names, ['Morgan Vale', 'Cody Reeves', 'Nova Chen']);
    await page.getByTestId('wizard-create').click();
    await page.getByTestId('team-name').filter({ hasText: 'Scouts' }).waitFor();
    const posted = (await requests('/api/agent-teams', 'POST'))[0];
    assert.equal(posted.body.name, 'Scouts');
    const tab = await inStore(page, 'tabs', (store) => ({ type: store.activeTab.type, id: store.activeTab.resource_id, isNew: store.activeTab.data.isNew }));
    assert.equal(tab.type, 'agent_team');
    assert.equal(tab.isNew, false);
    assert.match(tab.id, /^\d+$/);
    const members = await requests(`/api/agent-teams/${tab.id}/members`, 'POST');
    assert.deepEqual(
      members.map((r) => [r.body.name, r.body.is_lead]),
      [
        ['Morgan Vale', true],
        ['Cody Reeves', false],
        ['Nova Chen', false],
      ],
    );
  });

  test('a design that stays "designing" is polled 30 times, 2 s apart, and leaves the wizard waiting with no members', async () => {
    await sim.control('PUT', '/control/agent-teams/design', { mode: 'stuck' });
    const page = await openSignedIn(env, acme, grace);
    await start(page);
    await waitFor(async () => (await requests('/api/agent-teams/design', 'POST')).length === 1, 'the design request');
    const polls = async () => (await sim.control('GET', '/control/requests')).requests.filter((r) => /^\/api\/agent-teams\/\d+\/design-status$/.test(r.path)).length;
    // from here the page's time moves only when the test moves it
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 500);
    await page.clock.runFor(500);
    await sleep(300);
    assert.equal(await polls(), 0, 'nothing before 2 s');
    // Each poll is set once the last one's answer is in: the clock moves a
    // poll's interval at a time, with no real time between, until the server
    // sees it. Every step stays in the context's clock log, so the steps are few.
    for (let i = 1; i <= 30; i++) {
      await waitFor(
        async () => {
          if ((await polls()) >= i) return true;
          await page.clock.runFor(2000);
          return false;
        },
        `poll ${i}`,
        20_000,
        0,
      );
    }
    // the 30th answer ends the waiting, and no timer is left to poll again
    await page.getByTestId('wizard-designing').waitFor({ state: 'detached' });
    for (let i = 0; i < 20; i++) await page.clock.runFor(500);
    await sleep(300);
    assert.equal(await polls(), 30, 'no 31st poll');
    assert.equal(await page.getByTestId('wizard-proposed').count(), 0);
    assert.equal(await page.getByTestId('wizard-next-2').count(), 0);
  });
});

describe('boards', () => {
  const column = (page, id) => page.locator(`[data-testid="board-column"][data-column-id="${id}"]`);
  const columnMenu = async (page, id) => {
    await column(page, id).getByTestId('board-column-menu').click();
    const items = page.locator('.v-overlay--active .v-list-item');
    await items.first().waitFor();
    const testIds = await items.evaluateAll((els) => els.map((e) => e.getAttribute('data-testid')));
    await page.keyboard.press('Escape');
    return testIds;
  };

  test('WIP flags, no delete for standard or only columns, and a drag that puts the card’s column and place', async () => {
    const page = await openSignedInTeam('boards');
    await column(page, 'col-doing').getByTestId('board-card').first().waitFor();
    assert.equal(await column(page, 'col-doing').getByTestId('board-column-count').innerText(), '4 / 3');
    assert.equal(await column(page, 'col-doing').getByTestId('board-column-wip').count(), 1, 'limit 3 with 4 cards');
    assert.equal(await column(page, 'col-ideas').getByTestId('board-column-wip').count(), 0, 'limit 0 is no limit');
    assert.equal(await column(page, 'col-todo').getByTestId('board-column-wip').count(), 0);
    assert.deepEqual(await columnMenu(page, 'col-todo'), ['board-column-edit']);
    assert.deepEqual(await columnMenu(page, 'col-ideas'), ['board-column-edit', 'board-column-delete']);

    const card = page.locator('[data-testid="board-card"][data-card-id="302"]');
    const target = column(page, 'col-done').getByTestId('board-card').first();
    const from = await card.boundingBox();
    const to = await target.boundingBox();
    await page.mouse.move(from.x + 20, from.y + 10);
    await page.mouse.down();
    for (let i = 1; i <= 10; i++) await page.mouse.move(from.x + 20 + ((to.x - from.x) * i) / 10, from.y + 10 + ((to.y - from.y - 5) * i) / 10);
    // the list settles on the place under the pointer once it stops there
    await column(page, 'col-done').locator('[data-card-id="302"]').waitFor();
    await page.mouse.move(to.x + 20, to.y + 5);
    await page.mouse.up();
    await waitFor(async () => (await requests('/api/agent-teams/5/boards/31/cards/302', 'PUT')).length === 1, 'the PUT');
    const put = (await requests('/api/agent-teams/5/boards/31/cards/302', 'PUT'))[0];
    assert.equal(put.body.column_id, 'col-done');
    assert.equal(typeof put.body.display_order, 'number');
    await column(page, 'col-done').locator('[data-card-id="302"]').waitFor();

    // the board with a single custom column
    await page.locator('[data-testid="board-tab"][data-board-id="32"]').click();
    await column(page, 'col-backlog').waitFor();
    assert.deepEqual(await columnMenu(page, 'col-backlog'), ['board-column-edit']);
  });

  test('archiving a board the server no longer has removes it', async () => {
    const page = await openSignedInTeam('boards');
    await page.locator('[data-testid="board-tab"][data-board-id="32"]').click();
    await sim.control('POST', '/control/faults', { method: 'PUT', path: '/api/agent-teams/5/boards/32', status: 404, body: { message: 'Board not found.' }, count: 1 });
    await page.getByTestId('board-show-archived').locator('input').check();
    await page.getByTestId('board-archive').click();
    await page.locator('[data-testid="board-tab"][data-board-id="32"]').waitFor({ state: 'detached' });
    await page.locator('[data-testid="board-tab"][data-board-id="31"]').waitFor();
  });

  test('a hostile comment shows bold and harmless; the link search waits for two characters', async () => {
    const page = await openSignedInTeam('boards');
    await sim.control('POST', '/control/faults', {
      method: 'GET',
      path: '/api/agent-teams/5/boards/31/cards/311',
      status: 200,
      body: { data: { id: 311, title: 'Name the product', comments: [{ id: 9, content: '<img src=x onerror="window.__c=1"><b>ok</b>', author_name: 'Cody', created_at: '2026-12-14T10:00:00Z' }], links: [], activity: [] } },
    });
    await page.locator('[data-testid="board-card"][data-card-id="311"]').click();
    const comment = page.getByTestId('card-comment').first();
    await comment.waitFor();
    assert.equal(await comment.locator('b').innerText(), 'ok');
    assert.equal(await comment.locator('img').count(), 0);
    await sleep(200);
    assert.equal(await page.evaluate(() => window.__c), undefined);

    await page.getByTestId('card-link-entity').click();
    const query = page.getByTestId('link-search-query').locator('input');
    await sim.control('DELETE', '/control/requests');
    await query.fill('a');
    await sleep(800);
    assert.deepEqual(await requests('/api/directory/search'), []);
    await query.fill('al');
    await page.getByTestId('link-search-result').filter({ hasText: 'Alan Turing' }).waitFor();
    assert.equal((await requests('/api/directory/search')).length, 1);
  });

  test('a burst of 50 card events reloads the boards once', async () => {
    const page = await openSignedInTeam('boards');
    await page.getByTestId('board-card').first().waitFor();
    await sim.control('DELETE', '/control/requests');
    await push('card_updated', { card_id: 301, board_id: 31 }, { count: 50 });
    await waitFor(async () => (await requests('/api/agent-teams/5/boards', 'GET')).length === 1, 'the reload');
    await sleep(1000);
    assert.equal((await requests('/api/agent-teams/5/boards', 'GET')).length, 1);
  });
});

describe('messages and meetings', () => {
  test('a member’s HTML shows as text while its bold formatting applies', async () => {
    const page = await openSignedInTeam('log');
    const body = page.getByTestId('team-message-body').filter({ hasText: '<b>x</b>' });
    await body.waitFor();
    assert.equal(await body.locator('b').count(), 0);
    assert.equal(await body.locator('strong').innerText(), 'bold');
  });

  test('the office reloads the conversation a pushed message belongs to, and a prompt goes to the selected project', async () => {
    const page = await openSignedInTeam();
    await page.getByTestId('project-conversation').getByTestId('team-message').first().waitFor();
    const reads = (path) => requests(path, 'GET').then((list) => list.length);
    const project = '/api/agent-teams/5/projects/21/messages';
    const before = await reads(project);
    await push('message_posted', { project_id: 22, member_id: 12, message_preview: 'elsewhere' });
    await push('message_posted', { project_id: 21, member_id: 11, message_preview: 'here' });
    await waitFor(async () => (await reads(project)) === before + 1, 'the conversation reloaded');
    assert.equal(await reads('/api/agent-teams/5/projects/22/messages'), 0, 'not another project’s');
    await page.getByTestId('project-compose').locator('input').fill('How is the launch going?');
    await page.getByTestId('project-compose').locator('input').press('Enter');
    await page.getByTestId('team-message-body').filter({ hasText: 'How is the launch going?' }).waitFor();
    const prompt = (await requests('/api/agent-teams/5/prompt', 'POST'))[0];
    assert.deepEqual(prompt.body, { prompt: 'How is the launch going?', project_id: 21 });
  });

  for (const [day, date, expected] of [
    ['Friday', '2026-12-18T12:00:00', [['tomorrow', 'Saturday sync']]],
    [
      'Wednesday',
      '2026-12-16T12:00:00',
      [
        ['this_week', 'Saturday sync'],
        ['next_week', 'Sunday sync'],
      ],
    ],
  ]) {
    test(`meetings seen on a ${day} fall into their groups`, async () => {
      await env.context.clock.setSystemTime(new Date(date));
      const page = await openSignedInTeam();
      const at = (d) => page.evaluate((d) => new Date(d).toISOString(), d);
      for (const [title, when] of [
        ['Saturday sync', '2026-12-19T10:00:00'],
        ['Sunday sync', '2026-12-20T10:00:00'],
      ]) {
          await fetchAsGrace('POST', '/api/agent-teams/5/meetings', { title, meeting_type: 'standup', agenda: ['Go'], scheduled_at: await at(when), max_rounds: 1, attendee_member_ids: [10] });
      }
      await page.getByTestId('team-section-meetings').click();
      await page.getByTestId('meeting-item').filter({ hasText: 'Saturday sync' }).waitFor();
      const groups = await page.getByTestId('meeting-group').evaluateAll((els) =>
        els.flatMap((g) => [...g.querySelectorAll('[data-testid="meeting-item"]')].map((i) => [g.getAttribute('data-group'), i.querySelector('.v-list-item-title').textContent.trim()])),
      );
      for (const pair of expected) assert.ok(groups.some(([g, title]) => g === pair[0] && title === pair[1]), `${pair[1]} under ${pair[0]}: ${JSON.stringify(groups)}`);
    });
  }

  test('the schedule form cannot be sent with only blank agenda items, and sends the local time as UTC', async () => {
    const page = await openSignedInTeam('meetings');
    await page.getByTestId('meeting-new').click();
    await page.getByTestId('meeting-form-title').locator('input').fill('Planning');
    const send = page.getByTestId('meeting-form-send');
    await page.getByTestId('meeting-form-agenda').first().locator('input').fill('   ');
    assert.ok(await send.isDisabled());
    await page.getByTestId('meeting-form-add-item').click();
    assert.ok(await send.isDisabled());
    await page.getByTestId('meeting-form-agenda').nth(1).locator('input').fill('Scope');
    const local = await page.getByTestId('meeting-form-time').locator('input').inputValue();
    await send.click();
    await waitFor(async () => (await requests('/api/agent-teams/5/meetings', 'POST')).length === 1, 'the post');
    const body = (await requests('/api/agent-teams/5/meetings', 'POST'))[0].body;
    assert.deepEqual(body.agenda, ['Scope']);
    assert.equal(body.scheduled_at, await page.evaluate((l) => new Date(l).toISOString(), local));
    await page.getByTestId('meeting-item').filter({ hasText: 'Planning' }).waitFor();
  });

  test('the team at work moves a card, adds a log line and a live meeting line without a page reload', async () => {
    const page = await openSignedInTeam('boards');
    await page.evaluate(() => (window.__sameDocument = true));
    await page.locator('[data-testid="board-column"][data-column-id="col-todo"] [data-card-id="301"]').waitFor();

    await sim.control('POST', '/control/agent-teams/5/at-work', { gap_ms: 2000 });
    await page.locator('[data-testid="board-column"][data-column-id="col-done"] [data-card-id="301"]').waitFor();

    await page.getByTestId('team-section-log').click();
    await page.getByTestId('team-message-body').filter({ hasText: 'Draft the launch plan is done.' }).waitFor();

    await page.getByTestId('team-section-meetings').click();
    await page.getByTestId('meeting-item').filter({ hasText: 'Quick sync' }).first().click();
    await page.getByTestId('meeting-detail').waitFor();
    await page.getByTestId('meeting-live-line').filter({ hasText: 'The landing copy is ready for review.' }).waitFor({ timeout: 15_000 });
    assert.equal(await page.evaluate(() => window.__sameDocument), true, 'the same document throughout');
  });
});

async function fetchAsGrace(method, path, body) {
  const { asUser } = await import('./harness.mjs');
  await asUser(sim, acme, grace, method, path, body);
}
