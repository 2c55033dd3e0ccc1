// The agent task list, a task's Markdown file and the dashboard's tasks
// widget against the simulator.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setUp } from './harness.mjs';
import { inStore, mountLazyBlocks, openSignedIn } from './signedIn.mjs';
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

const seed = (task) => env.sim.control('POST', `/control/workspaces/${acme.slug}/tasks`, task);
const requests = async () => (await env.sim.control('GET', '/control/requests')).requests;
const openTab = (page, type, id, data) => inStore(page, 'tabs', (tabs, [type, id, data]) => void tabs.openTab(type, id, data, { preview: false }), [type, id, data]);

describe('the task list', () => {
  test('searching goes back to page 1; a row opens its task', async () => {
    for (let i = 1; i <= 30; i++) await seed({ id: `tl-${String(i).padStart(2, '0')}`, name: `Batch ${String(i).padStart(2, '0')}` });
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'tasks', 'tasks', { name: 'Agent Tasks' });
    const pager = page.getByTestId('tasks-pager');
    await pager.waitFor();
    await pager.getByRole('button', { name: /2/ }).first().click();
    await waitFor(async () => (await requests()).some((r) => r.path === '/api/tasks' && r.query.includes('page=2')), 'page 2');
    await page.getByTestId('tasks-search').locator('input').fill('Batch 07');
    // Page 2 may hold the row already: the search's own request is what shows it ran.
    await waitFor(async () => (await requests()).some((r) => r.path === '/api/tasks' && r.query.includes('search=')), 'the search');
    await page.getByTestId('tasks-row-tl-07').waitFor();
    const searched = (await requests()).filter((r) => r.path === '/api/tasks' && r.query.includes('search='));
    assert.ok(searched.length >= 1);
    assert.ok(searched.every((r) => r.query.includes('page=1')), searched.map((r) => r.query).join(' '));
    await page.getByTestId('tasks-row-tl-07').click();
    await page.getByTestId('task-view').getByTestId('task-name').filter({ hasText: 'Batch 07' }).waitFor();
  });

  test('New Task opens the briefing dialog', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'tasks', 'tasks', { name: 'Agent Tasks' });
    await page.getByTestId('tasks-new').click();
    await page.getByTestId('briefing-dialog').waitFor();
  });
});

describe('a task file', () => {
  test('without a task id it says so and requests nothing', async () => {
    const page = await openSignedIn(env, acme, grace);
    await openTab(page, 'task_file', 'tf-9', { path: 'out/notes.md' });
    await page.getByTestId('task-file-no-task').waitFor();
    await page.waitForTimeout(300);
    assert.deepEqual((await requests()).filter((r) => r.path.includes('/files/tf-9')), []);
  });

  test('renders the Markdown without loading a remote picture, copies and downloads it', async () => {
    const markdown = '# Findings\n\nSee ![chart](https://images.example.test/beacon.png) and [the site](https://example.test/).\n';
    await seed({ id: 'tl-md', name: 'Research', status: 'completed', files: [{ id: 'md-1', name: 'out/findings.md', content: markdown }] });
    const page = await openSignedIn(env, acme, grace);
    const pictures = [];
    page.on('request', (r) => r.url().includes('images.example.test') && pictures.push(r.url()));
    await openTab(page, 'task_file', 'md-1', { path: 'out/findings.md', taskId: 'tl-md' });
    const body = page.getByTestId('task-file-body');
    await body.locator('h1', { hasText: 'Findings' }).waitFor();
    assert.equal(await body.locator('img').count(), 0);
    assert.deepEqual(pictures, []);
    await page.getByTestId('task-file-back').filter({ hasText: 'Research' }).waitFor();

    const download = page.waitForEvent('download');
    await page.getByTestId('task-file-download').click();
    const saved = await download;
    assert.equal(saved.suggestedFilename(), 'findings.md');
    const chunks = [];
    for await (const chunk of await saved.createReadStream()) chunks.push(chunk);
    assert.equal(Buffer.concat(chunks).toString('utf8'), markdown);
  });
});

describe('the tasks widget', () => {
  test('totals the task index and shows pills for running, failed and completed', async () => {
    const page = await openSignedIn(env, acme, grace);
    // The widget's row is below the first screen.
    await page.locator('.dashboard-cell').first().waitFor();
    await mountLazyBlocks(page);
    const widget = page.getByTestId('widget-tasks');
    await widget.getByTestId('tasks-widget-total').waitFor();
    const total = await inStore(page, 'explorer', (explorer) => explorer.indexes.tasks.count);
    assert.equal(Number(await widget.getByTestId('tasks-widget-total').textContent()), total);
    for (const pill of ['running', 'failed', 'completed']) assert.match(await widget.getByTestId(`tasks-widget-${pill}`).textContent(), /\d/);
    await widget.getByTestId('tasks-widget-search').locator('input').fill('ledger');
    await widget.getByTestId('tasks-widget-hit').click();
    await page.getByTestId('task-view').waitFor();
    await inStore(page, 'tabs', (tabs) => tabs.showDashboard());
    await page.locator('.dashboard-cell').first().waitFor();
    await mountLazyBlocks(page);
    assert.equal(await widget.getByTestId('tasks-widget-search').locator('input').inputValue(), '');
  });
});
