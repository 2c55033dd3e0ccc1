// The dashboard against the simulator: widgets packed into rows, a customised
// layout saved and shown again after a reload, and module widget scripts run
// only when their digest matches.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { inStore, mountLazyBlocks, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ keepSignedIn: true });
const grace = user('grace@acme.test');

/** The visible widgets as "id:columns", in order. */
const layout = (page) =>
  page.locator('.dashboard-cell').evaluateAll((cells) => cells.map((c) => `${c.dataset.widget}:${c.dataset.columns}`));

const saves = async () => (await requestsTo(env.sim, '/api/dashboard/preferences')).filter((r) => r.method === 'POST' && r.status === 200);

describe('the dashboard', () => {
  test('lays out the widgets, runs only the vouched module script, and keeps a customised layout', async () => {
    const page = await openSignedIn(env, acme, grace);
    await page.getByTestId('dashboard').waitFor();
    const seeded = ["credits:3","agents:3","inbox:6","wrenvo_jobs:4","contacts:4","wrenvo_schedule:4","group_accounts:4","wrenvo_orders:4","departments:4","tasks:8","team:4","documents:4","deals:4","files:4","ext_demo_widget:4","ext_ledger_widget:8"];
    await waitFor(async () => (await layout(page)).length === seeded.length, 'the seeded widgets');
    // Rows of 12: a widget that does not fit widens the row's last one (credits 3 + agents 3 + inbox 4 leave 2, so
    // inbox takes 6) and starts a new row; the last row's last widget widens too (ledger 4 -> 8).
    assert.deepEqual(await layout(page), seeded);
    // The module widgets' row is below the first screen: their scripts load once it is scrolled to.
    assert.deepEqual(await requestsTo(env.sim, '/api/client/extensions/ext_demo/file/widget.js'), []);
    await mountLazyBlocks(page);

    // The demo script matched its digest and mounted; the ledger script did not, so its count shows instead.
    assert.equal(await page.getByTestId('demo-widget-content').textContent(), 'Demo orders: 42');
    const ledger = page.getByTestId('widget-ext_ledger_widget');
    assert.match(await ledger.getByTestId('module-widget-count').textContent(), /^\s*7\s*records\s*$/);
    assert.equal(await page.evaluate(() => window.__ledgerWidgetRan), undefined);
    assert.equal((await saves()).length, 0, 'a first visit saves nothing');

    // Customise: make the demo widget extra large and hide the agents widget.
    const demo = page.getByTestId('widget-ext_demo_widget');
    await demo.getByTestId('widget-settings').click();
    await demo.getByTestId('widget-size-XL').click();
    await page.getByTestId('widget-agents').getByTestId('widget-settings').click();
    await page.getByTestId('widget-agents').getByTestId('widget-visible').locator('input').click();
    const customised = ["credits:3","inbox:9","wrenvo_jobs:4","contacts:4","wrenvo_schedule:4","group_accounts:4","wrenvo_orders:4","departments:4","tasks:8","team:4","documents:4","deals:4","files:4","ext_demo_widget:12","ext_ledger_widget:12"];
    // The switch's click is taken before the grid has redrawn without the widget.
    await waitFor(async () => (await layout(page)).length === customised.length, 'the agents widget hidden');
    assert.deepEqual(await layout(page), customised);
    // Saved a second after the last change, in one or two saves depending on how fast the clicks came.
    const saved = await waitFor(async () => {
      const widgets = (await saves()).at(-1)?.body.widgets;
      return widgets?.find((w) => w.id === 'agents')?.visible === false ? widgets : null;
    }, 'the customised layout saved');
    assert.equal(saved.find((w) => w.id === 'ext_demo_widget').colSpan, 12);

    await page.reload();
    await page.getByTestId('dashboard').waitFor();
    await waitFor(async () => (await layout(page)).length === customised.length, 'the customised widgets after the reload');
    assert.deepEqual(await layout(page), customised);
    assert.deepEqual(page.errors, []);

    // Back to the seeded state for other tests.
    await inStore(page, 'dashboard', (store) => {
      store.updateWidgetSpan('ext_demo_widget', 4);
      store.showWidget('agents');
    });
    await waitFor(async () => (await saves()).at(-1)?.body.widgets.find((w) => w.id === 'agents')?.visible === true, 'the seeded layout saved back');
  });

  test('a widget script whose bytes change on the way is refused', async () => {
    // The server vouches for the demo script, but the answer is replaced by one that would set a flag.
    await env.sim.control('POST', '/control/faults', {
      method: 'GET',
      path: '/api/client/extensions/ext_demo/file/widget.js',
      status: 200,
      body: 'window.__tampered = true; window.VaskWidget = { mount(el) { el.textContent = "tampered" } }',
    });
    const page = await openSignedIn(env, acme, grace);
    await page.locator('.dashboard-cell').first().waitFor();
    await mountLazyBlocks(page);
    const demo = page.getByTestId('widget-ext_demo_widget');
    await demo.getByTestId('module-widget-count').waitFor();
    assert.match(await demo.getByTestId('module-widget-count').textContent(), /42\s*records/);
    assert.equal(await page.evaluate(() => window.__tampered), undefined);
    assert.equal(await page.getByTestId('demo-widget-content').count(), 0);
  });
});
