// The deals board in the signed-in frame against the simulator: drag and drop
// with its totals, a refused move, a live move, adding in a stage and paste to
// create.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asUser, requestsTo, setUp } from './harness.mjs';
import { inStore, mountLazyBlocks, openSignedIn } from './signedIn.mjs';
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
const column = (page, stageId) => page.getByTestId(`pipeline-column-${stageId}`);
const count = async (page, stageId) => Number(await column(page, stageId).getByTestId('column-count').textContent());
const amount = async (page, stageId) => Number(await column(page, stageId).getByTestId('column-value').getAttribute('data-amount'));
const inColumn = (page, stageId, cardId) => column(page, stageId).getByTestId(`pipeline-card-${cardId}`).count();

// The HTML5 drag events in order, on the card and then on the column.
async function drag(page, cardId, stageId) {
  const data = await page.evaluateHandle(() => new DataTransfer());
  await page.getByTestId(`pipeline-card-${cardId}`).dispatchEvent('dragstart', { dataTransfer: data });
  await column(page, stageId).dispatchEvent('dragover', { dataTransfer: data });
  await column(page, stageId).dispatchEvent('drop', { dataTransfer: data });
  await page.getByTestId(`pipeline-card-${cardId}`).dispatchEvent('dragend', { dataTransfer: data });
}

async function openBoard() {
  const page = await openSignedIn(env, acme, grace());
  await inStore(page, 'tabs', (tabs) => void tabs.openTab('native_deals', 'deals', { name: 'Deals' }, { preview: false }));
  await page.getByTestId('pipeline-card-deal-001').waitFor({ timeout: 30_000 });
  await page.getByTestId('pipeline-card-deal-004').waitFor({ timeout: 30_000 });
  return page;
}

const paste = (page, text, selector = null) =>
  page.evaluate(
    ([text, selector]) => {
      const data = new DataTransfer();
      data.setData('text/plain', text);
      const target = selector ? document.querySelector(selector) : document.body;
      target.dispatchEvent(
        new ClipboardEvent('paste', {
          clipboardData: data,
          bubbles: true,
          cancelable: true,
        }),
      );
    },
    [text, selector],
  );
const openTabs = (page) => inStore(page, 'tabs', (tabs) => tabs.tabs.map((t) => `${t.type}:${t.resource_id}`));

describe('deals board', () => {
  test('a dragged card moves both totals before the server answers', async () => {
    const page = await openBoard();
    const value = await page.getByTestId('pipeline-card-deal-001').getByTestId('card-value').textContent();
    assert.ok(value);
    const lead = await amount(page, 101);
    const proposal = await amount(page, 103);
    await env.sim.control('POST', '/control/faults', {
      method: 'POST',
      path: '/api/deals/deal-001/move',
      delayMs: 4000,
      count: 1,
    });
    await drag(page, 'deal-001', 103);
    await waitFor(async () => (await count(page, 103)) === 126, 'the new column total');
    assert.equal(await count(page, 101), 124);
    assert.equal(await inColumn(page, 103, 'deal-001'), 1);
    // deal-001 is worth 1137
    assert.equal(await amount(page, 101), lead - 1137);
    assert.equal(await amount(page, 103), proposal + 1137);
    assert.equal((await sent('POST', '/api/deals/deal-001/move')).filter((r) => r.status === 200).length, 0);
    await waitFor(async () => (await sent('POST', '/api/deals/deal-001/move')).some((r) => r.status === 200), 'the move answered');
    assert.deepEqual((await sent('POST', '/api/deals/deal-001/move'))[0].body, {
      stage_id: 103,
    });
    assert.deepEqual(page.errors, []);
  });

  test('a refused move puts both columns back as the server has them', async () => {
    const page = await openBoard();
    await env.sim.control('POST', '/control/faults', {
      method: 'POST',
      path: '/api/deals/deal-001/move',
      status: 422,
      count: 1,
    });
    const reloads = async () => (await sent('GET', '/api/deals/stage/101')).length + (await sent('GET', '/api/deals/stage/102')).length;
    const before = await reloads();
    await drag(page, 'deal-001', 102);
    await waitFor(async () => (await reloads()) >= before + 2, 'both columns reloaded');
    await waitFor(async () => (await inColumn(page, 101, 'deal-001')) === 1, 'the card back in its column');
    assert.equal(await inColumn(page, 102, 'deal-001'), 0);
    assert.deepEqual([await count(page, 101), await count(page, 102)], [125, 125]);
  });

  test('a live move between two loaded columns keeps both totals right', async () => {
    const page = await openBoard();
    await page.waitForFunction(() => {
      const channel = window.Echo?.connector?.pusher?.channel('private-tenant.acme_db.deals');
      return channel?.subscribed === true && Object.keys(channel.callbacks?._callbacks ?? {}).some((k) => k.includes('deal.updated'));
    });
    await asUser(env.sim, acme, acme.users[0], 'POST', '/api/deals/deal-004/move', { stage_id: 102 });
    await waitFor(async () => (await inColumn(page, 102, 'deal-004')) === 1, 'the card in its new column');
    assert.equal(await inColumn(page, 104, 'deal-004'), 0);
    assert.deepEqual([await count(page, 104), await count(page, 102)], [124, 126]);
    // a push for the stage it is already in changes nothing; the next move shows it was heard
    await asUser(env.sim, acme, acme.users[0], 'POST', '/api/deals/deal-004/move', { stage_id: 102 });
    await asUser(env.sim, acme, acme.users[0], 'POST', '/api/deals/deal-004/move', { stage_id: 103 });
    await waitFor(async () => (await inColumn(page, 103, 'deal-004')) === 1, 'the card in the third column');
    assert.deepEqual([await count(page, 104), await count(page, 102), await count(page, 103)], [124, 125, 126]);
  });

  test('"Add deal" in a stage creates the deal in that stage', async () => {
    const page = await openBoard();
    await column(page, 103).getByTestId('column-add').click();
    await page.getByTestId('deal-field-name').locator('input').fill('Harbour refit');
    await page.getByTestId('deal-create').click();
    await waitFor(async () => (await sent('POST', '/api/deals')).some((r) => r.status === 200), 'the create');
    const [create] = await sent('POST', '/api/deals');
    assert.deepEqual([create.body.name, create.body.stage_id, create.body.pipeline_id], ['Harbour refit', 103, 1]);
    await waitFor(async () => {
      const open = await openTabs(page);
      return !open.includes('deal:new') && open.some((t) => t.startsWith('deal:deal-'));
    }, 'the new deal in its own tab');
    await page.getByTestId('deal-stage-103').and(page.locator('[data-current="true"]')).waitFor();
  });
});

describe('paste to create', () => {
  test('a company line and a budget prefill the new deal', async () => {
    const page = await openBoard();
    await paste(page, 'Northwind Traders\nBudget: £12,500.50');
    await page.getByTestId('deal-view-new').waitFor();
    assert.equal(await page.getByTestId('deal-field-name').locator('input').inputValue(), 'Northwind Traders');
    assert.equal(await page.getByTestId('deal-field-value').locator('input').inputValue(), '12500.5');
    await page.getByText('Deal pre-filled from clipboard').waitFor();
  });

  test('four characters, or a paste into a field, open nothing', async () => {
    const page = await openBoard();
    await paste(page, 'Acme');
    await paste(page, 'Northwind Traders\nBudget: £12,500.50', '[data-testid="board-pipeline"] input');
    // a paste that is read opens its tab at once; a later one proves the first two were ignored
    await paste(page, 'Control line\nValue: $5');
    await page.getByTestId('deal-view-new').waitFor();
    assert.equal(await page.getByTestId('deal-field-name').locator('input').inputValue(), 'Control line');
    assert.equal((await openTabs(page)).filter((t) => t === 'deal:new').length, 1);
  });
});

describe('deal finder', () => {
  async function openFinder() {
    const page = await openBoard();
    await page.getByTestId('deals-finder-open').click();
    await page.getByTestId('finder-1').waitFor();
    return page;
  }
  const progress = (page, id) => page.getByTestId(`finder-${id}`).getByTestId('finder-progress');

  test('a finder with a target of 0 shows 0 %; a running one reloads quietly as its search moves on', async () => {
    const page = await openFinder();
    assert.equal(await progress(page, 2).textContent(), '0 %');
    assert.equal(await page.getByTestId('finder-2').getByTestId('finder-spend').textContent(), '$ 0.50');
    assert.equal(await progress(page, 1).textContent(), '30 %');
    assert.equal(await page.getByTestId('finder-1').getByTestId('finder-spend').textContent(), '$ 1.23 / $ 5.00');
    await env.sim.control('POST', '/control/deal-finders/1/advance', { found: 2, evaluated: 4 });
    await page.getByTestId('finder-1').getByTestId('finder-progress').filter({ hasText: '50 %' }).waitFor({ timeout: 15_000 });
    await page.getByTestId('finder-1').getByTestId('finder-pause').click();
    await page.getByTestId('finder-1').getByTestId('finder-status').filter({ hasText: 'Paused' }).waitFor();
    assert.deepEqual((await sent('POST', '/api/deals/finders/1/pause')).map((r) => r.status), [200]);
    // Nothing runs now: the quiet reloads stop.
    const before = (await sent('GET', '/api/deals/finders')).length;
    await new Promise((r) => setTimeout(r, 4_500));
    assert.equal((await sent('GET', '/api/deals/finders')).length, before);
    assert.deepEqual(page.errors, []);
  });

  test('a brief from the defaults posts its run to the board pipeline\'s first stage', async () => {
    const page = await openFinder();
    await page.getByTestId('finder-new').click();
    await page.getByTestId('finder-name').locator('input').fill('  Bakers in Leeds ');
    assert.equal(await page.getByTestId('finder-run').isDisabled(), true);
    await page.getByTestId('finder-criterion-label').locator('input').fill(' Phone number ');
    await page.getByTestId('finder-run').click();
    await page.getByTestId('finder-new').waitFor();
    const [post] = await sent('POST', '/api/deals/finders');
    assert.deepEqual(
      [post.body.name, post.body.industry, post.body.target_count, post.body.budget_cents, post.body.min_confidence, post.body.stage_id, post.body.is_template, post.body.start],
      ['Bakers in Leeds', null, 10, 500, 70, 101, false, true],
    );
    assert.deepEqual(post.body.criteria, [{ label: 'Phone number', kind: 'string', mandatory: true, weight: 5 }]);
    await page.getByTestId("finder-11").getByTestId('finder-status').filter({ hasText: 'Running' }).waitFor();
    assert.deepEqual(page.errors, []);
  });

  test('a finder\'s candidates show with their status counts and website hosts', async () => {
    const page = await openFinder();
    await page.getByTestId('finder-1').getByTestId('finder-candidates').click();
    const panel = page.getByTestId('finder-candidates-panel');
    await panel.getByTestId('finder-chip-all').filter({ hasText: 'All (3)' }).waitFor();
    await panel.getByTestId('finder-chip-qualified').filter({ hasText: 'Qualified (1)' }).waitFor();
    await panel.getByText('pipeandco.test', { exact: true }).waitFor();
    await panel.getByTestId('finder-chip-rejected').click();
    await panel.getByText('Leaky Ltd').waitFor();
    await waitFor(async () => (await panel.getByText('Pipe & Co').count()) === 0, 'the filtered candidates');
    assert.ok((await requestsTo(env.sim, '/api/deals/finders/1/candidates')).some((r) => /status=rejected/.test(r.query)));
  });
});

describe('deals widget', () => {
  test('shows the default pipeline\'s stages with at most 3 deals each; "New Deal" opens a new deal in it', async () => {
    const page = await openSignedIn(env, acme, grace());
    // The widget's row is below the first screen.
    await page.locator('.dashboard-cell').first().waitFor();
    await mountLazyBlocks(page);
    const widget = page.getByTestId('widget-deals');
    await widget.getByTestId('deals-widget-stage').nth(3).waitFor({ timeout: 30_000 });
    await widget.getByTestId('deals-widget-deal').nth(11).waitFor();
    assert.equal(await widget.getByTestId('deals-widget-pipeline').textContent(), 'Sales');
    const perStage = await widget.getByTestId('deals-widget-stage').evaluateAll((stages) => stages.map((s) => s.querySelectorAll('[data-testid="deals-widget-deal"]').length));
    assert.deepEqual(perStage, [3, 3, 3, 3]);
    const asked = (await requestsTo(env.sim, '/api/deals/stage/101')).at(-1);
    assert.match(asked.query, /per_page=3/);
    await widget.getByTestId('deals-widget-new').click();
    await waitFor(async () => (await openTabs(page)).includes('deal:new'), 'the new deal tab');
    const data = await inStore(page, 'tabs', (tabs) => tabs.tabs.find((t) => t.type === 'deal')?.data);
    assert.equal(data.pipeline_id, 1);
    assert.deepEqual(page.errors, []);
  });
});

describe('deal tab', () => {
  const openDeal = async () => {
    const page = await openSignedIn(env, acme, grace());
    await inStore(page, 'tabs', (tabs) => void tabs.openTab('deal', 'deal-001', { name: 'Deal 001' }, { preview: false }));
    await page.getByTestId('deal-title').waitFor({ timeout: 30_000 });
    return page;
  };

  test('a logged call is saved into the latest data, a version brings the deal back, and sharing narrows to only me', async () => {
    const page = await openDeal();
    await page.getByTestId('call-log-add').click();
    await page.getByTestId('call-log-number').locator('input').fill('+44 20 7946 0000');
    await page.getByTestId('call-log-notes').locator('textarea').first().fill('Discussed pricing');
    await page.getByTestId('call-log-save').click();
    const put = await waitFor(async () => (await sent('PUT', '/api/deals/deal-001')).find((r) => r.status === 200), 'the call saved');
    assert.deepEqual(
      [put.body.data.call_log.length, put.body.data.call_log[0].notes, put.body.data.company],
      [1, 'Discussed pricing', 'Company 001'],
    );
    await page.getByTestId('call-log').getByText('Discussed pricing').waitFor();

    await page.getByTestId('deal-history').click();
    await page.getByTestId('history-restore-1').click();
    await page.getByTestId('contact-history').waitFor({ state: 'detached' });
    assert.deepEqual((await sent('POST', '/api/deals/deal-001/restore'))[0].body, { history_id: 1 });
    await page.getByTestId('call-log').getByText('Discussed pricing').waitFor({ state: 'detached' });

    await page.getByTestId('deal-share').click();
    await page.getByTestId('share-everyone').locator('input').click();
    await page.getByTestId('share-save').click();
    await page.getByTestId('share-dialog').waitFor({ state: 'detached' });
    assert.deepEqual((await sent('POST', '/api/deals/deal-001/share'))[0].body, { is_shared_with_everyone: false, shared_with: [] });
  });

  test('a refused share keeps the dialog open with the server\'s message', async () => {
    await env.sim.control('POST', '/control/faults', {
      method: 'POST',
      path: '/api/deals/deal-001/share',
      status: 403,
      body: { message: 'Only the owner may share this deal.' },
      count: 1,
    });
    const page = await openDeal();
    await page.getByTestId('deal-share').click();
    await page.getByTestId('share-save').click();
    await page.getByTestId('share-error').getByText('Only the owner may share this deal.').waitFor();
    assert.ok(await page.getByTestId('share-dialog').isVisible());
  });

  test('the deal\'s mails load 25 at a time, "Load more" appends the rest, and a mail opens its tab', async () => {
    const page = await openDeal();
    const rows = page.getByTestId('deal-emails').locator('[data-testid^="email-row-"]');
    await waitFor(async () => (await rows.count()) === 25, 'the first page');
    await page.getByTestId('emails-more').click();
    await waitFor(async () => (await rows.count()) === 30, 'the second page');
    await page.getByTestId('emails-more').waitFor({ state: 'detached' });
    const asked = (await requestsTo(env.sim, '/api/deals/deal-001/emails')).map((r) => r.query);
    assert.ok(asked.some((q) => /page=2/.test(q) && /per_page=25/.test(q)), asked.join(' '));
    await rows.first().click();
    await waitFor(async () => (await openTabs(page)).includes('email:dpm-deal-001-0-1'), 'the mail tab');
  });
});
