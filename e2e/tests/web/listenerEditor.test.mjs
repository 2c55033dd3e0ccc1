// The listener view against the simulator: the flow editor's saves (when,
// how many, in which form), adding and deleting steps, the trigger and test
// controls, the list's filters and the wizard's tabs.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asUser, browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = () => user('grace@acme.test');

const openListener = async (id, page) => {
  page ??= await openSignedIn(env, acme, grace());
  await inStore(page, 'tabs', (tabs, id) => void tabs.openTab('listener', id, { name: id }, { preview: false }), id);
  await page.getByTestId('flow-editor').waitFor();
  await page.locator('.vue-flow__node').first().waitFor();
  return page;
};
const puts = async (id) => (await requestsTo(env.sim, `/api/listeners/${id}`)).filter((r) => r.method === 'PUT');
const node = (page, id) => page.locator(`.vue-flow__node[data-id="${id}"]`);
const positionOf = async (page, id) => {
  const t = await node(page, id).evaluate((el) => el.style.transform);
  const [, x, y] = /translate\(([-\d.]+)px, ([-\d.]+)px\)/.exec(t);
  return { x: Number(x), y: Number(y) };
};

async function drag(page, id, dx, dy, { release = true } = {}) {
  const box = await node(page, id).boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + 10;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 1; i <= 5; i += 1) await page.mouse.move(x + (dx * i) / 5, y + (dy * i) / 5);
  if (release) await page.mouse.up();
}

describe('saving the flow', () => {
  test('a stored legacy flow opens as read, and one drag gives one PUT in the written form 1.5 s after release', async () => {
    const page = await openListener('l-2');
    assert.deepEqual(await positionOf(page, 'c'), { x: 250, y: 310 });
    assert.match(await node(page, 'trigger_1').textContent(), /On incoming webhook/);

    const miniY = async () => Number(await page.locator('.vue-flow__minimap-node[id="c"]').getAttribute('y'));
    const shownAt = await miniY();
    await drag(page, 'c', 0, 60, { release: false });
    await page.waitForTimeout(1800);
    assert.equal((await puts('l-2')).length, 0, 'nothing saved while the drag runs');
    assert.equal(await miniY(), shownAt, 'the minimap holds still while the node is held');
    const released = Date.now();
    await page.mouse.up();
    await waitFor(async () => (await miniY()) > shownAt, 'the minimap catching up');
    await waitFor(async () => (await puts('l-2')).length === 1, 'the PUT');
    assert.ok(Date.now() - released >= 1400, 'the save waits for the autosave delay');
    await page.getByTestId('editor-save-status').filter({ hasText: 'Saved' }).waitFor();
    await page.waitForTimeout(1700);
    const sent = await puts('l-2');
    assert.equal(sent.length, 1);
    const flow = sent[0].body.flow_schema;
    assert.deepEqual(Object.keys(flow).sort(), ['edges', 'nodes', 'variables', 'version']);
    assert.equal(flow.version, '1.0');
    assert.deepEqual(flow.variables, { x: 1 });
    assert.deepEqual(
      flow.edges.map((e) => [e.id, e.from, e.to, 'source' in e]),
      [
        ['e_trigger_1_b', 'trigger_1', 'b', false],
        ['e_b_c', 'b', 'c', false],
      ],
    );
    for (const n of flow.nodes) assert.deepEqual(Object.keys(n).sort(), ['config', 'id', 'label', 'position', 'type']);
    assert.equal(flow.nodes.find((n) => n.id === 'trigger_1').config.trigger_type, 'webhook');
    assert.ok(flow.nodes.find((n) => n.id === 'c').position.y > 310);
  });

  test('two edits 1 s apart give one PUT; a 422 shows "Couldn\'t save"', async () => {
    const page = await openListener('l-6');
    await node(page, 'email').click();
    const label = page.getByTestId('panel-label').locator('input');
    await label.fill('Send welcome!');
    await page.waitForTimeout(1000);
    await env.sim.control('POST', '/control/faults', { method: 'PUT', path: '/api/listeners/l-6', status: 422, count: 1, body: { message: 'The flow is invalid.', errors: { flow_schema: ['Step email is broken.'] } } });
    await label.fill('Send welcome!!');
    await page.getByTestId('editor-save-status').filter({ hasText: "Couldn't save" }).waitFor();
    await page.getByTestId('listener-save-error').filter({ hasText: 'Step email is broken.' }).waitFor();
    assert.equal((await puts('l-6')).length, 1);

    await label.fill('Send welcome');
    await waitFor(async () => (await puts('l-6')).length === 2, 'the second PUT');
    const email = (await puts('l-6'))[1].body.flow_schema.nodes.find((n) => n.id === 'email');
    assert.equal(email.config.title, 'Welcome', 'keys the editor does not know survive');
    assert.equal(email.config.message, 'Your code: {{coupon.data.code}}');
  });

  test('a tab closed 1 s after an edit still saves the edit', async () => {
    const page = await openListener('l-4');
    await page.getByTestId('palette-notify').click();
    await page.waitForTimeout(1000);
    await inStore(page, 'tabs', (tabs) => tabs.closeTab(tabs.activeTab.id));
    await waitFor(async () => (await puts('l-4')).length === 1, 'the PUT after close');
    const ids = (await puts('l-4'))[0].body.flow_schema.nodes.map((n) => n.id);
    assert.ok(ids.includes('notify_101'));
  });

  test('an older echo during a pending edit rolls nothing back', async () => {
    const page = await openListener('l-1');
    await page.getByTestId('palette-delay').click();
    await waitFor(async () => (await puts('l-1')).length === 1, 'the first PUT');
    await page.getByTestId('palette-loop').click();
    // The echo of the first save arrives while the second is pending.
    const first = (await puts('l-1'))[0].body.flow_schema;
    await env.sim.control('POST', '/control/events', {
      channel: 'private-listener.l-1',
      event: 'listener.updated',
      data: { listener: { id: 'l-1', flow_schema: first } },
    });
    await waitFor(async () => (await puts('l-1')).length === 2, 'the second PUT');
    const ids = (await puts('l-1'))[1].body.flow_schema.nodes.map((n) => n.id);
    assert.ok(ids.includes('delay_101') && ids.includes('loop_101'));
    await node(page, 'loop_101').waitFor();
  });
});

describe('changing the flow', () => {
  test('adding to a chain of six gets an unused id under the tail; deleting its middle bridges', async () => {
    const page = await openListener('l-4');
    await page.getByTestId('palette-delay').click();
    await node(page, 'delay_107').waitFor();
    assert.deepEqual(await positionOf(page, 'delay_107'), { x: 250, y: 50 + 120 * 7 });
    await node(page, 'delay_103').click();
    await page.getByTestId('panel-delete').click();
    await waitFor(async () => (await puts('l-4')).length === 1, 'the PUT');
    const edges = (await puts('l-4'))[0].body.flow_schema.edges.map((e) => `${e.from}>${e.to}`);
    assert.ok(edges.includes('delay_102>delay_104'));
    assert.ok(edges.includes('delay_106>delay_107'));
    assert.ok(!edges.some((e) => e.includes('delay_103')));

    await page.getByTestId('editor-clear').click();
    await waitFor(async () => (await puts('l-4')).length === 2, 'the PUT after Clear');
    const cleared = (await puts('l-4'))[1].body.flow_schema;
    assert.deepEqual(cleared.nodes.map((n) => [n.id, n.position]), [['trigger_1', { x: 250, y: 50 }]]);
    assert.deepEqual(cleared.edges, []);
  });

  test('a webhook step holding a secret shows it masked and sends it nowhere', async () => {
    const page = await openListener('l-7');
    const logs = [];
    page.on('console', (m) => logs.push(m.text()));
    await node(page, 'webhook_out_101').click();
    await page.getByText('Advanced').click();
    const secret = page.getByTestId('panel-secret').locator('input');
    assert.equal(await secret.getAttribute('type'), 'password');
    assert.equal(await secret.inputValue(), '');
    await page.getByTestId('editor-describe').click();
    const described = await page.getByTestId('describe-dialog').textContent();
    assert.ok(!described.includes('whsec') && !described.includes('crm-secret-header'));
    assert.ok(!(await page.getByTestId('editor-sentence').textContent()).includes('whsec'));
    assert.ok(!logs.some((l) => l.includes('whsec')));
  });
});

describe('the top bar', () => {
  test('Activate is disabled on a flow of only its trigger, and saves the flow before activating', async () => {
    const page = await openListener('l-3');
    assert.equal(await page.getByTestId('listener-activate').isDisabled(), true);
    assert.equal(await page.getByTestId('activate-wrap').getAttribute('title'), 'Add at least one step before activating');
    assert.equal(await page.getByTestId('listener-run').isDisabled(), true);
    assert.equal(await page.getByTestId('run-wrap').getAttribute('title'), 'Activate the listener to run it');

    await openListener('l-8', page);
    await page.getByTestId('listener-pause').click();
    await page.getByTestId('listener-activate').click();
    await page.getByTestId('listener-pause').waitFor();
    const log = (await env.sim.control('GET', '/control/requests')).requests.filter((r) => r.path.startsWith('/api/listeners/l-8'));
    const put = log.findIndex((r) => r.method === 'PUT');
    const activate = log.findIndex((r) => r.path === '/api/listeners/l-8/activate');
    assert.ok(put >= 0 && put < activate, 'the flow is saved first');
  });

  test('the test payload must be a JSON object; empty sends {}', async () => {
    const page = await openListener('l-8');
    await page.getByTestId('listener-run').click();
    const field = page.getByTestId('test-payload').locator('textarea').first();
    for (const [text, want] of [
      ['[1,2]', 'Payload must be a JSON object'],
      ['null', 'Payload must be a JSON object'],
    ]) {
      await field.fill(text);
      await page.getByTestId('test-submit').click();
      await page.getByTestId('test-error').filter({ hasText: want }).waitFor();
    }
    await field.fill('{');
    await page.getByTestId('test-submit').click();
    assert.notEqual(await page.getByTestId('test-error').textContent(), 'Payload must be a JSON object');
    assert.equal((await requestsTo(env.sim, '/api/listeners/l-8/test-run')).length, 0);
    await field.fill('');
    await page.getByTestId('test-submit').click();
    await waitFor(async () => (await requestsTo(env.sim, '/api/listeners/l-8/test-run')).length === 1, 'the test run');
    assert.deepEqual((await requestsTo(env.sim, '/api/listeners/l-8/test-run'))[0].body, { payload: {} });
  });
});

describe('the list', () => {
  test('cards tell their sentence; "Failing" narrows the loaded list with no request', async () => {
    const page = await openSignedIn(env, acme, grace());
    await inStore(page, 'tabs', (tabs) => void tabs.openTab('native_listeners', null, {}, { preview: false }));
    await page.getByTestId('listener-card-l-1').waitFor();
    assert.match(await page.getByTestId('listener-card-l-8').getByTestId('card-sentence').textContent(), /Ask AI/);
    const loads = (await requestsTo(env.sim, '/api/listeners')).length;
    await page.getByTestId('filter-active').click();
    await waitFor(async () => (await requestsTo(env.sim, '/api/listeners')).length === loads + 1, 'the filtered load');
    await page.getByTestId('listener-card-l-2').waitFor({ state: 'detached' });
    const before = loads + 1;
    await page.getByTestId('filter-failing').click();
    await page.getByTestId('listener-card-l-1').waitFor({ state: 'detached' });
    assert.equal((await requestsTo(env.sim, '/api/listeners')).length, before);
  });

  test('the wizard leaves one listener tab and no "new" tab among the recently closed', async () => {
    const page = await openSignedIn(env, acme, grace());
    await inStore(page, 'tabs', (tabs) => void tabs.openTab('listener', 'new', { name_key: 'ext_agent_listeners.new', isNew: true }, { preview: false }));
    await page.getByTestId('wizard-cancel').click();
    const state = await waitFor(
      () => inStore(page, 'tabs', (tabs) => !tabs.tabs.some((t) => t.resource_id === 'new') && { closed: tabs.recentlyClosedTabs.map((t) => t.resource_id) }),
      'the new tab closed',
    );
    assert.ok(!state.closed.includes('new'));
  });
});

describe('the settings panel', () => {
  test('two changes within 800 ms are one PUT with all eight trigger keys and the other meta keys', async () => {
    const page = await openListener('l-2');
    await page.getByTestId('view-settings').click();
    const curl = await page.getByTestId('settings-curl-line').textContent();
    assert.equal(curl, `curl -X POST 'https://sim.test/hooks/a'\\''b' -H 'Content-Type: application/json' -d '{"hello":"world"}'`);
    await page.getByTestId('settings-name').locator('input').fill('Legacy import 2');
    await page.getByTestId('settings-budget-large').click();
    await waitFor(async () => (await puts('l-2')).length === 1, 'the settings PUT');
    await page.waitForTimeout(1200);
    const sent = await puts('l-2');
    assert.equal(sent.length, 1);
    const body = sent[0].body;
    assert.equal(body.name, 'Legacy import 2');
    assert.equal(body.meta.budget_preset, 'large');
    assert.deepEqual(Object.keys(body.trigger_config).sort(), [
      'cron',
      'entity_type',
      'events',
      'frequency',
      'from_pattern',
      'method_filter',
      'route_pattern',
      'subject_contains',
    ]);
  });
});

describe('the node panel', () => {
  test('an HTML message with an image handler shows in the rich editor and turns into text with no request out', async () => {
    const hostile = '<p>Hi<img src="https://exfil.sim.test:8445/p" onerror="window.__hit=1"></p><p>Bye</p>';
    await asUser(env.sim, acme, grace(), 'PUT', '/api/listeners/l-6', {
      flow_schema: {
        version: '1.0',
        variables: {},
        nodes: [
          { id: 'trigger_1', type: 'trigger', label: '', position: { x: 250, y: 50 }, config: { trigger_type: 'manual', trigger_config: {} } },
          { id: 'email', type: 'notify', label: 'Send welcome', position: { x: 250, y: 170 }, config: { channel: 'email', recipient: 'me', format: 'html', message: hostile } },
        ],
        edges: [{ id: 'e_trigger_1_email', from: 'trigger_1', to: 'email' }],
      },
    });
    const seeded = (await puts('l-6')).length;
    const outside = [];
    const page = await openSignedIn(env, acme, grace());
    page.on('request', (r) => {
      if (r.url().includes('exfil')) outside.push(r.url());
    });
    await openListener('l-6', page);
    await node(page, 'email').click();
    const prose = page.getByTestId('panel-message-rich').locator('.ProseMirror');
    await prose.filter({ hasText: 'Bye' }).waitFor();
    assert.equal(await prose.locator('img').count(), 0);
    await page.getByTestId('panel-format-text').click();
    assert.equal(await page.getByTestId('panel-message').locator('textarea').first().inputValue(), 'Hi\n\nBye');
    assert.equal(await page.evaluate(() => window.__hit ?? 0), 0);
    assert.deepEqual(outside, []);

    // Back to HTML: typing and a placeholder chip both land at the caret.
    await page.getByTestId('panel-format-html').click();
    await prose.getByText('Bye').click();
    await page.keyboard.press('End');
    await page.keyboard.type('!');
    await page.getByTestId('panel-message-insert-{{trigger_data.name}}').click();
    const want = '<p>Hi</p><p>Bye!{{trigger_data.name}}</p>';
    await waitFor(async () => (await puts('l-6')).slice(seeded).some((r) => r.body.flow_schema.nodes.find((n) => n.id === 'email').config.message === want), 'the PUT of the edited message');
    const last = (await puts('l-6')).at(-1).body.flow_schema.nodes.find((n) => n.id === 'email').config;
    assert.deepEqual([last.format, last.message], ['html', want]);
    // The larger dialog holds the same editor, and its chips insert at its caret.
    await page.getByTestId('panel-message-expand').click();
    const large = page.getByTestId('panel-message-large-rich').locator('.ProseMirror');
    await large.filter({ hasText: 'Bye!{{trigger_data.name}}' }).waitFor();
    await large.getByText('Hi').click();
    await page.keyboard.press('End');
    await page.getByTestId('panel-message-large-insert-{{previous_output.result}}').click();
    const wantLarge = '<p>Hi{{previous_output.result}}</p><p>Bye!{{trigger_data.name}}</p>';
    await waitFor(async () => (await puts('l-6')).at(-1).body.flow_schema.nodes.find((n) => n.id === 'email').config.message === wantLarge, 'the PUT from the dialog');
    await page.getByTestId('panel-message-dialog-close').click();
    await page.getByTestId('panel-message-rich').locator('.ProseMirror').filter({ hasText: 'Hi{{previous_output.result}}' }).waitFor();
  });

  test('placeholders come from a menu under their headings; tools are grouped, and a new tool empties the arguments', async () => {
    const page = await openListener('l-5');
    await node(page, 'condition_101').click();
    await page.getByTestId('panel-left-vars').click();
    const list = page.getByTestId('panel-left-vars-list');
    await list.getByText('Previous Step Output').waitFor();
    await list.getByText('Trigger Data').waitFor();
    await list.getByText("deal's name").click();
    assert.equal(await page.getByTestId('panel-left').locator('input').inputValue(), '{{trigger_data.name}}');
    await waitFor(async () => (await puts('l-5')).length === 1, 'the PUT');
    assert.equal((await puts('l-5'))[0].body.flow_schema.nodes.find((n) => n.id === 'condition_101').config.left, '{{trigger_data.name}}');

    await page.getByTestId('palette-action').click();
    await node(page, 'action_101').click();
    await page.getByTestId('panel-tool').click();
    const menu = page.locator('.v-overlay--active .v-list');
    await menu.locator('.v-list-subheader').first().waitFor();
    assert.deepEqual(await menu.locator('.v-list-subheader').allTextContents(), ['Contacts and companies', 'Phone and text']);
    await page.getByTestId('panel-tool').locator('input:not([type="hidden"])').fill('contact');
    await menu.getByText('Create Contact').click();
    await page.getByTestId('panel-arg-name').locator('input').fill('Ada');
    const action = async () => (await puts('l-5')).map((r) => r.body.flow_schema.nodes.find((n) => n.id === 'action_101')?.config).filter(Boolean);
    await waitFor(async () => (await action()).some((c) => c.tool_args?.name === 'Ada'), 'the argument saved');

    // Broken JSON is refused and never stored; choosing another tool empties the arguments.
    await page.getByTestId('panel-args-mode').getByText('JSON').click();
    await page.getByTestId('panel-tool-args').locator('textarea').first().fill('{"name": ');
    await page.getByText('Invalid JSON, fix the syntax so the arguments can be saved.').waitFor();
    await page.getByTestId('panel-tool').locator('input:not([type="hidden"])').fill('sms');
    await menu.getByText('Send Sms').click();
    await waitFor(async () => (await action()).some((c) => c.tool_name === 'ext_dialer__send_sms'), 'the tool saved');
    const last = (await action()).at(-1);
    assert.deepEqual([last.tool_name, last.tool_args], ['ext_dialer__send_sms', {}]);
    assert.ok((await action()).every((c) => typeof c.tool_args === 'object' && c.tool_args !== null), 'no argument text stored');
  });

  test('on a small screen the palette is a sheet behind "Add Node" and Describe is not offered', async () => {
    const page = await openSignedIn(env, acme, grace());
    await page.setViewportSize({ width: 760, height: 900 });
    await openListener('l-3', page);
    assert.equal(await page.getByTestId('flow-palette').count(), 0);
    assert.equal(await page.getByTestId('editor-describe').count(), 0);
    await page.getByTestId('editor-add-node').click();
    await page.getByTestId('flow-palette-sheet').getByTestId('palette-delay').click();
    await node(page, 'delay_101').waitFor();
    await page.getByTestId('flow-palette-sheet').waitFor({ state: 'hidden' });
    await waitFor(async () => (await puts('l-3')).length === 1, 'the PUT');
  });

  test('a freshly added action shows no tool of the one chosen before, and a label edit stores none', async () => {
    const page = await openListener('l-1');
    await node(page, 'action_101').click();
    await page.getByTestId('palette-action').click();
    await node(page, 'action_102').click();
    await page.getByTestId('node-panel').and(page.locator('[data-node="action_102"]')).waitFor();
    await page.getByTestId('panel-label').locator('input').fill('Second');
    await waitFor(async () => (await puts('l-1')).length === 1, 'the PUT');
    const added = (await puts('l-1'))[0].body.flow_schema.nodes.find((n) => n.id === 'action_102');
    assert.equal(added.label, 'Second');
    assert.equal(added.config.tool_name, undefined);
  });
});
