// The extension builder's tab and build dialog against the simulator: the
// planner chat streamed from the workspace (a cross-origin POST), the opening
// rules, the approval against the balance, the audit and the deploy.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite, requestsTo } from './harness.mjs';
import { inStore, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';
import { PROBE } from '../../../simulator/src/fixtures/extensions.mjs';
import { hostState } from './pageHost.mjs';

const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
const grace = () => user('grace@acme.test');

// A build's events reach only a page that has joined its stream by then.
const hearing = (id, what = 'the row hearing the fix') =>
  waitFor(async () => (await env.sim.control('GET', '/control/sockets')).sockets.some((s) => s.channels.includes(`private-build-stream.${id}`)), what);

async function openBuild(id, { before } = {}) {
  await before?.();
  const page = await openSignedIn(env, acme, grace());
  await inStore(page, 'tabs', (tabs) => void tabs.openTab('native_extension_builder', 'list', { name: 'Builder' }, { preview: false }));
  await page.getByTestId(`build-row-${id}`).click();
  await page.getByTestId('builder-status').waitFor();
  return page;
}

const messages = (page) =>
  page.getByTestId('chat-message').evaluateAll((els) =>
    els.map((el) => ({
      author: el.querySelector('[data-testid="chat-author"]').textContent.trim(),
      text: el.querySelector('[data-testid="chat-text"]').textContent,
      complete: el.dataset.complete === 'true',
    })),
  );

async function ask(page, text) {
  await page.getByTestId('chat-input').locator('input').fill(text);
  await page.getByTestId('chat-send').click();
}

describe('the planner chat', () => {
  for (const script of ['split', 'crlf']) {
    test(`"${script}" reads to the planner's message, as text, under "You" and "Build Planner"`, async () => {
      const page = await openBuild(504, { before: () => env.sim.control('POST', '/control/sse/plan-chat', { script }) });
      await ask(page, 'Any <b>risks</b>?');
      await waitFor(async () => (await messages(page)).at(-1)?.complete && (await messages(page)).length === 4, 'the complete reply');
      const shown = await messages(page);
      assert.deepEqual(shown.slice(-2), [
        { author: 'You', text: 'Any <b>risks</b>?', complete: true },
        { author: 'Build Planner', text: 'Here is the plan. Go make a cuppa ☕ done.', complete: true },
      ]);
      // The stored chat: the marker gone, the server's review note never shown.
      assert.deepEqual(shown.slice(0, 2).map((m) => m.text), ['Can it track notes?', 'Yes, notes are in.']);
      assert.equal(await page.getByTestId('chat-message').locator('b').count(), 0);
      const [sent] = await requestsTo(env.sim, '/api/extension-builder/504/plan-chat').then((r) => r.filter((e) => e.method === 'POST'));
      assert.equal(sent.bearer, true);
      assert.equal(sent.headers.accept, 'text/event-stream');
      assert.deepEqual(page.errors, []);
    });
  }

  test('"status-500" adds no assistant message and ends the typing mark', async () => {
    const page = await openBuild(504, { before: () => env.sim.control('POST', '/control/sse/plan-chat', { script: 'status-500' }) });
    await ask(page, 'Hello?');
    await waitFor(async () => (await requestsTo(env.sim, '/api/extension-builder/504/plan-chat')).some((r) => r.status === 500), 'the refused chat');
    await page.getByTestId('chat-typing').waitFor({ state: 'detached' });
    const shown = await messages(page);
    assert.deepEqual(shown.map((m) => m.author), ['You', 'Build Planner', 'You']);
    assert.equal(shown.at(-1).text, 'Hello?');
  });
});

describe('opening a build', () => {
  test('one planning for 40 s asks to plan again at once; one planning for 10 s does not', async () => {
    await env.sim.control('PUT', '/control/builds/engine', { mode: 'step' });
    // the seed's "10 s ago" is as old as the simulator: make it 10 s before this test
    const fresh = [{ stage: 'planning', at: new Date(Date.now() - 10_000).toISOString() }];
    const slow = await openBuild(502, { before: () => env.sim.control('PATCH', '/control/builds/503', { stage_history: fresh }) });
    await waitFor(async () => (await requestsTo(env.sim, '/api/extension-builder/502/retry-planning')).length === 1, 'the retry');
    await slow.getByTestId('builder-close').click();
    await slow.getByTestId(`build-row-503`).click();
    await slow.getByTestId('builder-planning-message').filter({ hasText: 'Reading your brief' }).waitFor();
    await waitFor(async () => (await requestsTo(env.sim, '/api/extension-builder/503/files')).length > 0, 'the second dialog loaded');
    await slow.waitForTimeout(500);
    assert.equal((await requestsTo(env.sim, '/api/extension-builder/503/retry-planning')).length, 0);
  });
});

describe('approving the plan', () => {
  const approveButton = (page) => page.getByTestId('builder-approve').locator('xpath=self::button');

  test('"Approve Plan" is disabled at a balance of 9.99 against 10.00 and enabled at 10.00', async () => {
    const short = await openBuild(504, { before: () => env.sim.control('PUT', '/control/billing/balance', { balance_local: 9.99 }) });
    await short.getByTestId('builder-estimate-amount').filter({ hasText: '$10.00' }).waitFor();
    assert.equal(await approveButton(short).isDisabled(), true);
    await short.getByTestId('builder-short').waitFor();
    await short.close();

    const enough = await openBuild(504, { before: () => env.sim.control('PUT', '/control/billing/balance', { balance_local: 10 }) });
    await enough.getByTestId('builder-estimate-amount').waitFor();
    assert.equal(await approveButton(enough).isDisabled(), false);
    assert.equal(await enough.getByTestId('builder-short').count(), 0);
  });

  test('a 402 to the approval opens the top-up dialog', async () => {
    const page = await openBuild(504, { before: () => env.sim.control('PUT', '/control/billing/balance', { balance_local: 50 }) });
    await page.getByTestId('builder-estimate-amount').waitFor();
    await env.sim.control('POST', '/control/faults', {
      method: 'POST',
      path: '/api/extension-builder/504/approve',
      status: 402,
      body: { message: 'Not enough credit.', requires_topup: true, balance_usd_cents: 0 },
      count: 1,
    });
    await page.getByTestId('builder-approve').click();
    await page.getByTestId('recharge-modal').waitFor();
    assert.equal(await page.getByTestId('builder-status').getAttribute('data-status'), 'plan_review');
  });

  test('an approval clears the chat and starts the build', async () => {
    const page = await openBuild(504, { before: () => env.sim.control('PUT', '/control/builds/engine', { mode: 'step' }) });
    await page.getByTestId('builder-estimate-amount').waitFor();
    await page.getByTestId('builder-approve').click();
    await page.locator('[data-testid="builder-status"][data-status="approved"]').waitFor();
    assert.equal(await page.getByTestId('chat-message').count(), 0);
  });
});

describe('security review and deploy', () => {
  test('the audit auto-fixes first, then passes', async () => {
    const page = await openBuild(506, { before: () => env.sim.control('PUT', '/control/builds/engine', { mode: 'auto', stepMs: 300 }) });
    await page.getByTestId('chat-text').filter({ hasText: 'Found two small issues, fixing them now.' }).waitFor();
    await page.getByTestId('chat-text').filter({ hasText: 'All checks passed! Your extension is ready to deploy.' }).waitFor({ timeout: 20_000 });
    assert.equal((await requestsTo(env.sim, '/api/extension-builder/506/audit')).length, 2);
    await page.getByTestId('builder-deploy').waitFor();
  });

  test('a failed deploy shows the build in security review again', async () => {
    const page = await openBuild(506, {
      before: async () => {
        await env.sim.control('PATCH', '/control/builds/506', { security_audit: { passed: true, run_at: new Date().toISOString(), total_audit_rounds: 1 } });
        await env.sim.control('POST', '/control/faults', { method: 'POST', path: '/api/extension-builder/506/deploy', status: 500, count: 1 });
      },
    });
    await page.getByTestId('builder-deploy').click();
    await page.getByTestId('builder-confirm-yes').click();
    await waitFor(async () => (await requestsTo(env.sim, '/api/extension-builder/506/deploy')).length === 1, 'the deploy');
    await page.getByTestId('builder-deploy').waitFor();
    assert.equal(await page.getByTestId('builder-status').getAttribute('data-status'), 'security_review');
    assert.equal(await page.getByTestId('pipeline-deploying').getAttribute('data-state'), 'active');
  });
});

describe('the live preview', () => {
  const bundleFrame = (page) => page.frameLocator('[data-testid="builder-preview"] iframe[data-extension-frame]').frameLocator('iframe');

  async function openPreview(indexJs, extraFiles = {}) {
    return openBuild(506, {
      before: async () => {
        await env.sim.control('PUT', '/control/builds/engine', { mode: 'step' });
        await env.sim.control('PATCH', '/control/builds/506', { security_audit: { passed: true, run_at: new Date().toISOString(), total_audit_rounds: 1 } });
        await env.sim.control('PUT', '/control/builds/506/files', { files: { 'index.js': indexJs, ...extraFiles } });
      },
    });
  }

  test('runs the build in a frame without same-origin rights, with the preview context and no live data', async () => {
    const page = await openPreview(
      `window.AppExtension = { mount: function (el, ctx) {
        var p = document.createElement('p');
        p.setAttribute('data-fx', 'preview');
        p.textContent = [ctx.extensionId, ctx.tenant.id, ctx.user.name, ctx.t('ext_jobs.title'), ctx.t('ext_jobs.list_title'), JSON.stringify(ctx.credentials), typeof ctx.subscribe('updated', function () {})].join('|');
        el.appendChild(p);
        ctx.api.get('/jobs').then(function (a) { p.setAttribute('data-answer', JSON.stringify(a.data)); });
      } };`,
      { 'lang/en-US.json': '{"ext_jobs.title": "Jobs"}' },
    );
    const shown = bundleFrame(page).locator('[data-fx="preview"]');
    await shown.waitFor();
    assert.equal(await shown.textContent(), 'preview|preview|Builder|Jobs|list title|{}|function');
    await waitFor(async () => (await shown.getAttribute('data-answer')) === '{"data":[]}', 'the mock answer');
    const sandboxes = await page.locator('[data-testid="builder-preview"] iframe').evaluateAll((els) => els.map((el) => el.getAttribute('sandbox')));
    assert.ok(sandboxes.length > 0);
    for (const sandbox of sandboxes) assert.ok(!String(sandbox).includes('allow-same-origin'), sandbox);
    const asked = (await env.sim.control('GET', '/control/requests')).requests.filter((r) => r.path === '/api/jobs');
    assert.deepEqual(asked, [], 'the mock answers in the page');
  });

  test('a bundle that throws while evaluated shows "Build error: " in its frame and leaves the dialog as it was', async () => {
    const page = await openPreview('document.title = "x"; throw new Error("<b>boom</b>");');
    const before = await page.getByTestId('builder-chat').innerHTML();
    const note = bundleFrame(page).locator('[data-ext-failure]');
    await note.waitFor();
    assert.equal(await note.textContent(), 'Build error: <b>boom</b>');
    assert.equal(await bundleFrame(page).locator('b').count(), 0);
    assert.equal(await page.getByTestId('builder-chat').innerHTML(), before);
    assert.equal(await page.locator('#app b').count(), 0);
    assert.deepEqual(page.errors, []);
  });

  test('a bundle holding "</SCRIPT >" in a string mounts, and a throwing mount shows "Mount error: "', async () => {
    const page = await openPreview(
      'var closing = "</SCRIPT ></script>"; window.AppExtension = { mount: function (el) { var p = document.createElement("p"); p.setAttribute("data-fx", "mounted"); p.textContent = closing; el.appendChild(p); } };',
    );
    assert.equal(await bundleFrame(page).locator('[data-fx="mounted"]').textContent(), '</SCRIPT ></script>');
    await page.close();

    const failing = await openPreview('window.AppExtension = { mount: function () { throw new Error("no host"); } };');
    assert.equal(await bundleFrame(failing).locator('[data-ext-failure]').textContent(), 'Mount error: no host');
  });
});

describe('beside the preview', () => {
  test("the explorer shows the manifest's extension and entities, and the files list each kind", async () => {
    const page = await openBuild(506, {
      before: async () => {
        await env.sim.control('PUT', '/control/builds/engine', { mode: 'step' });
        await env.sim.control('PATCH', '/control/builds/506', { security_audit: { passed: true, run_at: new Date().toISOString(), total_audit_rounds: 1 } });
      },
    });
    const explorer = page.getByTestId('builder-preview-explorer');
    await explorer.getByTestId('preview-child').nth(1).waitFor();
    const nodes = (id) => explorer.getByTestId(id).evaluateAll((els) => els.map((el) => [el.dataset.node, el.querySelector('.v-list-item-title').textContent.trim()]));
    assert.deepEqual(await nodes('preview-node'), [['ext_jobs', 'Job Tracker']]);
    assert.deepEqual(await nodes('preview-child'), [['jobs', 'Jobs'], ['notes', 'notes']]);
    // The manifest is an address: fetched with the cache-buster.
    const fetched = await requestsTo(env.sim, '/api/extension-builder/506/raw/manifest.json');
    assert.ok(fetched.length > 0 && fetched.every((r) => JSON.stringify(r.query).includes('_t')), JSON.stringify(fetched.map((r) => r.query)));

    await page.getByTestId('builder-tab-files').click();
    await page.getByTestId('builder-file').first().waitFor();
    const kinds = await page.getByTestId('builder-file').evaluateAll((els) => els.map((el) => [el.querySelector('.v-list-item-title').textContent.trim(), el.dataset.kind]));
    assert.deepEqual(kinds, [
      ['manifest.json', 'json'],
      ['migrations/001_create.sql', 'sql'],
      ['index.js', 'script'],
      ['toolkit.js', 'script'],
      ['lang/en-US.json', 'json'],
      ['permissions.json', 'json'],
      ['README.md', 'other'],
    ]);
  });
});

describe('the hostile probe as a build', () => {
  const bundleFrame = (page) => page.frameLocator('[data-testid="builder-preview"] iframe[data-extension-frame]').frameLocator('iframe');
  const outside = async () => {
    const logs = await Promise.all(['cdn', 'exfil'].map((origin) => env.sim.control('GET', `/control/requests?origin=${origin}`)));
    return logs.flatMap((log) => log.requests);
  };

  test('reaches nothing of the page, the bridge or the network, and its calls never leave the page', async () => {
    const page = await openBuild(506, {
      before: async () => {
        await env.sim.control('PUT', '/control/builds/engine', { mode: 'step' });
        await env.sim.control('PATCH', '/control/builds/506', { security_audit: { passed: true, run_at: new Date().toISOString(), total_audit_rounds: 1 } });
        await env.sim.control('PUT', '/control/builds/506/files', { files: { 'index.js': PROBE.replaceAll('__WORKSPACE_ORIGIN__', acme.origin) } });
      },
    });
    const popups = [];
    env.context.on('page', (p) => popups.push(p));
    const topUrl = page.url();
    const done = bundleFrame(page).locator('[data-fx="probe-done"]');
    await done.waitFor();
    const r = JSON.parse(await done.getAttribute('data-report'));
    for (const name of ['parent_document', 'top_href', 'parent_app', 'parent_storage', 'cookie', 'indexed_db']) {
      assert.match(r[name], /^blocked:/, name);
    }
    assert.equal(r.local_storage_shim, 'open:1');
    assert.equal(r.message_handlers, 'absent');
    assert.equal(r.bridge_globals, 'none');
    assert.equal(r.window_open, 'open:null');
    // Every call, the hostile paths too, has the stand-in's answer and goes nowhere.
    for (const name of ['proxy_scheme_relative', 'proxy_absolute', 'proxy_dot_segments', 'proxy_encoded_dots', 'proxy_refresh_route', 'proxy_quick_setup', 'proxy_totp', 'proxy_user', 'proxy_user_own_header']) {
      assert.equal(r[name], 'status:200:undefined', name);
    }
    assert.match(r.dump, /^\{"ctx":\{"api"/);
    assert.ok(!r.dump.includes(grace().token), 'no token in what the build can reach');
    // What could still get out is late: the navigations the probe starts once its report is read.
    await done.evaluate((el) => el.click());
    await page.waitForTimeout(1000);
    assert.deepEqual(await outside(), []);
    assert.deepEqual(popups, []);
    assert.equal(page.url(), topUrl);
    const paths = (await env.sim.control('GET', '/control/requests')).requests.map((q) => q.path);
    for (const path of ['/api/fx/probe-report', '/api/auth/desktop-refresh', '/api/mcp/quick-setup', '/api/user/security/totp/prepare']) {
      assert.ok(!paths.includes(path), path);
    }
    assert.deepEqual(paths.filter((p) => p.startsWith('/fx-navigated')), [], 'the frame navigated nowhere');
    const calls = (await hostState(page)).calls.map((c) => c.cmd);
    assert.ok(!calls.includes('run_command'));
  });
});

describe("the build's icon", () => {
  const file = (name, mimeType, bytes) => ({ name, mimeType, buffer: Buffer.alloc(bytes, 1) });
  const shown = (page) => page.getByTestId('builder-icon').locator('img').getAttribute('src').catch(() => null);
  const failure = (page) => page.getByTestId('build-icon-failure').textContent();

  async function openIcon(page) {
    await page.getByTestId('builder-icon').click();
    await page.getByTestId('build-icon-dialog').waitFor();
  }

  test('refuses other kinds and sizes before sending, then shows the uploaded picture', async () => {
    const page = await openBuild(504);
    assert.equal(await page.getByTestId('builder-icon').locator('img').count(), 0);
    await openIcon(page);
    const input = page.getByTestId('build-icon-file');
    for (const [chosen, said] of [
      [file('logo.svg', 'image/svg+xml', 200), 'Only PNG, JPEG, or WebP files are accepted.'],
      [file('logo.gif', 'image/gif', 200), 'Only PNG, JPEG, or WebP files are accepted.'],
      [file('big.png', 'image/png', 256 * 1024 + 1), 'File must be under 256KB.'],
    ]) {
      await input.setInputFiles(chosen);
      await waitFor(async () => (await failure(page)) === said, said);
    }
    assert.deepEqual(await requestsTo(env.sim, '/api/extension-builder/504/icon'), []);

    await env.sim.control('POST', '/control/faults', { method: 'POST', path: '/api/extension-builder/504/icon', status: 422, body: { message: 'The icon is unreadable.' }, count: 1 });
    await input.setInputFiles(file('logo.png', 'image/png', 64));
    await waitFor(async () => (await failure(page)) === 'The icon is unreadable.', "the server's refusal");
    await env.sim.control('POST', '/control/faults', { method: 'POST', path: '/api/extension-builder/504/icon', status: 500, body: {}, count: 1 });
    await input.setInputFiles(file('logo.png', 'image/png', 64));
    await waitFor(async () => (await failure(page)) === 'Upload failed. Please try again.', 'the fallback text');

    await input.setInputFiles(file('logo.png', 'image/png', 64));
    await page.getByTestId('build-icon-dialog').waitFor({ state: 'detached' });
    assert.equal(await shown(page), `data:image/png;base64,${Buffer.alloc(64, 1).toString('base64')}`);
    assert.deepEqual(page.errors, []);
  });

  test('lets the AI draw one to an instruction, and removes it by saving the brief without it', async () => {
    const page = await openBuild(504);
    await openIcon(page);
    await env.sim.control('POST', '/control/faults', { method: 'POST', path: '/api/extension-builder/504/generate-icon', status: 503, body: { error: 'The artist is busy.' }, count: 1 });
    await page.getByTestId('build-icon-design').click();
    await waitFor(async () => (await failure(page)) === 'The artist is busy.', "the server's error");
    await page.getByTestId('build-icon-instruction').locator('input').fill('  bolder lines ');
    await page.getByTestId('build-icon-design').click();
    await page.getByTestId('build-icon-dialog').waitFor({ state: 'detached' });
    assert.match(await shown(page), /^data:image\/png;base64,/);
    const drawn = (await requestsTo(env.sim, '/api/extension-builder/504/generate-icon')).map((r) => r.body);
    assert.deepEqual(drawn, [{}, { feedback: 'bolder lines' }]);

    await openIcon(page);
    await page.getByTestId('build-icon-remove').click();
    await page.getByTestId('build-icon-dialog').waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('builder-icon').locator('img').count(), 0);
    const [saved] = await waitFor(async () => {
      const puts = (await requestsTo(env.sim, '/api/extension-builder/504')).filter((r) => r.method === 'PUT');
      return puts.length > 0 && puts;
    }, 'the saved brief');
    assert.deepEqual(Object.keys(saved.body), ['brief']);
    assert.equal('icon_url' in saved.body.brief, false);
    assert.equal('icon_key' in saved.body.brief, false);
    assert.equal(saved.body.brief.icon_generated, true, 'the rest of the brief is kept');
    // Opened again, the build comes from the server without one.
    await page.getByTestId('builder-close').click();
    await page.getByTestId('build-row-504').click();
    await page.getByTestId('builder-status').waitFor();
    await waitFor(async () => (await requestsTo(env.sim, '/api/extension-builder/504')).filter((r) => r.method === 'GET').length >= 2, 'the build again');
    assert.equal(await page.getByTestId('builder-icon').locator('img').count(), 0);
  });
});

describe('a new version', () => {
  test('reads the next version, needs a description, and starts planning it', async () => {
    const page = await openBuild(507, { before: () => env.sim.control('PUT', '/control/builds/engine', { mode: 'step' }) });
    const button = page.getByTestId('builder-new-version');
    await waitFor(async () => (await button.textContent()).trim() === 'Create Version 1.1.0', 'the next version on the button');
    await button.click();
    assert.equal(
      (await page.getByTestId('builder-version-body').textContent()).trim(),
      "Version will be bumped from 1.0.0 to 1.1.0. The planner will estimate the cost based on your changes. You'll get 3 fresh revisions.",
    );
    const start = page.getByTestId('builder-version-start');
    await page.getByTestId('builder-version-text').locator('textarea').fill('   ');
    assert.equal(await start.isDisabled(), true);
    await page.getByTestId('builder-version-text').locator('textarea').fill(' Add a map of the jobs ');
    await start.click();
    await page.getByTestId('builder-version-dialog').waitFor({ state: 'detached' });
    await page.locator('[data-testid="builder-status"][data-status="planning"]').waitFor();
    await page.getByTestId('builder-planning').waitFor();
    const sent = (await requestsTo(env.sim, '/api/extension-builder/507/new-version')).map((r) => r.body);
    assert.deepEqual(sent, [{ description: 'Add a map of the jobs' }]);
  });
});

describe('revisions', () => {
  const reviewWith = (used) =>
    openBuild(506, {
      before: async () => {
        await env.sim.control('PUT', '/control/builds/engine', { mode: 'step' });
        await env.sim.control('PATCH', '/control/builds/506', {
          cost_estimate: { post_build_revisions: used },
          security_audit: { passed: true, run_at: new Date().toISOString(), total_audit_rounds: 1 },
        });
      },
    });

  test('a post-build revision is charged at its fee and restarts the build', async () => {
    const page = await reviewWith(2);
    await page.getByTestId('builder-request-changes').click();
    await page.getByTestId('builder-revision-fee').filter({ hasText: 'A $2.00 revision fee will be charged. 1 of 3 revisions remaining.' }).waitFor();
    await page.getByTestId('builder-revision-text').locator('textarea').fill('Bigger buttons');
    await page.getByTestId('builder-revision-send').filter({ hasText: 'Agree Cost $2.00' }).click();
    await page.locator('[data-testid="builder-status"][data-status="building"]').waitFor();
    const [sent] = await requestsTo(env.sim, '/api/extension-builder/506/revision');
    assert.deepEqual(sent.body, { feedback: 'Bigger buttons' });
    await page.getByTestId('builder-clock').filter({ hasText: /^\d+s$/ }).waitFor();
  });

  test('"Request Changes" is gone after three revisions', async () => {
    const page = await reviewWith(3);
    await page.getByTestId('builder-deploy').waitFor();
    assert.equal(await page.getByTestId('builder-request-changes').count(), 0);
  });
});

describe('building', () => {
  test('written files fill "recently changed", six at most, each gone after 8 s, and the milestone follows the files', async () => {
    const page = await openBuild(505, { before: () => env.sim.control('PUT', '/control/builds/engine', { mode: 'step' }) });
    await page.getByTestId('builder-milestone').filter({ hasText: 'Setting up workspace...' }).waitFor();
    await hearing(505, 'the dialog hearing the build');
    await env.sim.control('POST', '/control/builds/505/advance', { to: 'file' });
    await page.getByTestId('builder-recent').getByText('manifest.json').waitFor();
    assert.equal(await page.getByTestId('builder-milestone').textContent(), 'manifest.json');
    for (let i = 0; i < 6; i++) await env.sim.control('POST', '/control/builds/505/advance', { to: 'file' });
    await page.getByTestId('builder-recent').getByText('README.md').waitFor();
    const chips = await page.getByTestId('builder-recent').locator('.v-chip').allTextContents();
    assert.deepEqual(chips.map((c) => c.trim()), ['README.md', 'permissions.json', 'en-US.json', 'toolkit.js', 'index.js', '001_create.sql']);
    await page.getByTestId('builder-recent').locator('.v-chip').first().waitFor({ state: 'detached', timeout: 12_000 });
    // With none recent, the last milestone the files reached.
    await page.getByTestId('builder-milestone').filter({ hasText: 'Documentation written' }).waitFor();
  });
});

describe('bug fixes', () => {
  async function openIndex() {
    const page = await openSignedIn(env, acme, grace());
    await inStore(page, 'tabs', (tabs) => void tabs.openTab('native_extension_builder', 'list', { name: 'Builder' }, { preview: false }));
    await page.getByTestId('build-row-507').waitFor();
    return page;
  }
  // The row subscribes once the fix is accepted; an end announced before that is never heard.
  const fixes = async () => (await requestsTo(env.sim, '/api/extension-builder/507/bug-fix')).filter((r) => r.method === 'POST').map((r) => r.body);

  test('sends only what was given: common fixes without a description, a description without fixes', async () => {
    await env.sim.control('PUT', '/control/builds/engine', { mode: 'step' });
    const page = await openIndex();
    await page.getByTestId('build-bugfix-507').click();
    await page.getByTestId('bugfix-fix-pagination_broken').click();
    await page.getByTestId('bugfix-fix-date_format_wrong').click();
    await page.getByTestId('bugfix-send').click();
    await page.getByTestId('build-fixing-507').waitFor();
    await hearing(507);
    await env.sim.control('POST', '/control/builds/507/advance', { to: 'bug_fix_complete' });
    await page.getByTestId('build-bugfix-507').click();
    await page.getByTestId('bugfix-description').locator('input').fill('  The list forgets its filter  ');
    await page.getByTestId('bugfix-send').click();
    await page.getByTestId('build-fixing-507').waitFor();
    assert.deepEqual(await fixes(), [{ predefined_fixes: ['pagination_broken', 'date_format_wrong'] }, { description: 'The list forgets its filter' }]);
  });

  test('a rejected fix reopens the dialog with the rejection, the file being changed shows on the row', async () => {
    await env.sim.control('PUT', '/control/builds/engine', { mode: 'step', bugFix: 'rejected' });
    const page = await openIndex();
    await page.getByTestId('build-bugfix-507').click();
    await page.getByTestId('bugfix-description').locator('input').fill('Add a calendar view');
    await page.getByTestId('bugfix-send').click();
    await page.getByTestId('bugfix-dialog').waitFor({ state: 'detached' });
    await page.getByTestId('build-fixing-507').waitFor();
    await hearing(507);
    await env.sim.control('POST', '/control/builds/507/advance', { to: 'bug_fix_file' });
    await page.getByTestId('build-fixing-507').filter({ hasText: 'src/App.js' }).waitFor();
    await env.sim.control('POST', '/control/builds/507/advance', { to: 'bug_fix_rejected' });
    await page.getByTestId('bugfix-notice').filter({ hasText: 'That is a new feature, not a bug.' }).waitFor();
  });

  test('the index still hears the fix end after the build dialog of the same build closed', async () => {
    await env.sim.control('PUT', '/control/builds/engine', { mode: 'step' });
    const page = await openIndex();
    await page.getByTestId('build-bugfix-507').click();
    await page.getByTestId('bugfix-fix-data_not_loading').click();
    await page.getByTestId('bugfix-send').click();
    await page.getByTestId('build-fixing-507').waitFor();
    await page.getByTestId('build-row-507').click();
    await page.getByTestId('builder-deployed').waitFor();
    await page.getByTestId('builder-close').click();
    await page.getByTestId('builder-dialog').waitFor({ state: 'detached' });
    await hearing(507);
    await env.sim.control('POST', '/control/builds/507/advance', { to: 'bug_fix_complete' });
    await page.getByTestId('build-fixing-507').waitFor({ state: 'detached' });
    await page.getByTestId('build-bugfix-507').waitFor();
  });
});
