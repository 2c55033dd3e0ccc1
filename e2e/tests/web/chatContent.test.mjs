// The chat panel against the simulator: what goes into a message:
// attachments, explorer drags, mentions and dictation.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chatSuite, input, settled, typeAndSend } from './chatSuite.mjs';
import { inStore } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';
import { fakeMicrophone } from './microphone.mjs';

const { env, requests, openPanels } = await chatSuite({ keepSignedIn: true });

/** Drops files from outside the page (as a browser hands them) onto the element. */
async function dropFiles(page, testId, files) {
  await page.getByTestId(testId).evaluate((el, files) => {
    const transfer = new DataTransfer();
    for (const f of files) transfer.items.add(new File([new Uint8Array(f.size)], f.name, { type: f.type }));
    for (const type of ['dragenter', 'dragover', 'drop']) el.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
  }, files);
}

describe('attachments', () => {
  test('10 of 12 dropped files are taken; size and type limits; two files post as one multipart message', async () => {
    const page = await openPanels();
    await dropFiles(page, 'chat-panel', Array.from({ length: 12 }, (_, i) => ({ name: `f${i}.pdf`, type: 'application/pdf', size: 10 })));
    await waitFor(async () => (await page.getByTestId('pending-attachment').count()) === 10, 'ten attachments');
    assert.equal((await page.getByTestId('chat-error').textContent()).trim(), 'Maximum 10 files allowed');
    for (let i = 0; i < 10; i += 1) await page.getByTestId('pending-attachment').first().locator('.v-chip__close').click();
    const picker = page.getByTestId('file-picker');
    // Made in the page: sending 21 MiB through the driver is slow on a busy machine.
    await picker.evaluate((input) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(21 * 1024 * 1024)], 'big.pdf', { type: 'application/pdf' }));
      input.files = transfer.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await waitFor(async () => (await page.getByTestId('chat-error').textContent()).trim() === 'File "big.pdf" exceeds 20MB limit', 'the size limit');
    await picker.setInputFiles({ name: 'x.exe', mimeType: 'application/x-msdownload', buffer: Buffer.from('MZ') });
    await waitFor(async () => (await page.getByTestId('chat-error').textContent()).trim() === 'File type "x.exe" not supported', 'the type limit');
    await picker.setInputFiles({ name: 'notes.MD', mimeType: '', buffer: Buffer.from('# hi') });
    await waitFor(async () => (await page.getByTestId('pending-attachment').allTextContents()).map((s) => s.trim()).join() === 'notes.MD', 'Markdown by extension');
    await page.getByTestId('pending-attachment').first().locator('.v-chip__close').click();

    const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64');
    await picker.setInputFiles([
      { name: 'a.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4') },
      { name: 'b.png', mimeType: 'image/png', buffer: png },
    ]);
    await waitFor(async () => (await page.getByTestId('pending-attachment').count()) === 2, 'two attachments');
    await typeAndSend(page, 'see files');
    await settled(page);
    const [post] = await requests('/api/agents/301/messages', 'POST');
    assert.deepEqual(post.body.files.map((f) => [f.field, f.filename]), [['files[0]', 'a.pdf'], ['files[1]', 'b.png']]);
    assert.equal(post.body.fields.content, 'see files');
    assert.ok(!('catalog_version' in post.body.fields));
    assert.ok(typeof post.body.fields.open_tabs === 'string' || !('open_tabs' in post.body.fields));
    const bubble = page.getByTestId('user-message').last();
    await waitFor(async () => (await bubble.getByTestId('attachment-card').count()) + (await bubble.getByTestId('attachment-thumb').count()) >= 1, 'the sent files');
    assert.ok((await bubble.getByTestId('message-text').textContent()).includes('see files'));
  });

  test('explorer drags become mentions only when this page started them; a folder inserts nothing', async () => {
    const page = await openPanels();
    await page.getByTestId('mention-input').click();
    // a drop that no dragstart of this page produced
    await page.getByTestId('mention-input').evaluate((el) => {
      const transfer = new DataTransfer();
      transfer.setData('application/x-vask-file', JSON.stringify({ id: 5, type: 'file', name: 'Forged.xlsx' }));
      transfer.setData('application/x-vask-drag-token', 'made-up');
      el.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    });
    assert.equal(await page.getByTestId('mention-chip').count(), 0);
    // the explorer's own drags: a file becomes a chip, a folder inserts nothing
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('set-layout', { detail: { layout: 'default' } })));
    await inStore(page, 'frameLayout', (store) => store.setToggle('chat', true));
    const node = (path) => page.locator(`[data-testid="tree-node"][data-path="${path}"]`);
    await node('/files').locator('.tree-twisty').click();
    await node('/files/ff-1').dragTo(page.getByTestId('mention-input'));
    await node('/files/fi-1').dragTo(page.getByTestId('mention-input'));
    const chip = page.getByTestId('mention-chip');
    await chip.waitFor();
    assert.equal(await chip.count(), 1);
    assert.equal(await chip.getAttribute('data-display'), 'logo.png');
    await input(page).press('End');
    await input(page).pressSequentially('please');
    await input(page).press('Enter');
    await settled(page);
    const [post] = await requests('/api/agents/301/messages', 'POST');
    assert.deepEqual(post.body.mentions, [{ type: 'file', id: 'fi-1', display: 'logo.png' }]);
  });
});

describe('mentions', () => {
  const rows = (page) => page.getByTestId('mention-list').locator('.mention-row');
  const rowNames = async (page) => rows(page).getByTestId('mention-row-name').allTextContents();

  test('an "@" after a letter opens nothing; "@ta" offers the task commands', async () => {
    const page = await openPanels();
    await input(page).click();
    await input(page).pressSequentially('a@b');
    await page.waitForTimeout(400);
    assert.equal(await page.getByTestId('mention-list').count(), 0);
    await input(page).press('Control+A');
    await input(page).press('Backspace');
    await input(page).pressSequentially('@ta');
    await page.getByTestId('mention-list').waitFor();
    const commands = page.getByTestId('mention-row-command');
    await commands.first().waitFor();
    const shown = await commands.evaluateAll((els) =>
      els.map((el) => [el.querySelector('[data-testid="mention-row-name"]').textContent, el.textContent]),
    );
    const described = Object.fromEntries(shown.map(([name, text]) => [name, text]));
    for (const [name, description] of [
      ['@tasks', 'List or search Tasks'],
      ['@task', 'Search / query Tasks'],
      ['@agenttask', 'Create a new background task'],
      ['@newtask', 'Create a task immediately'],
    ])
      assert.ok(described[name]?.includes(description), `${name}: ${described[name]}`);
    await input(page).press('Escape');
    await page.getByTestId('mention-list').waitFor({ state: 'detached' });
  });

  test('a server-indexed workspace searches once after the last key; Slack keeps its three rows after 12 of 15', async () => {
    await env.sim.control('PUT', '/control/agents/mention-fixture', { count: 15 });
    const page = await openPanels();
    await env.sim.control('DELETE', '/control/requests');
    await input(page).click();
    await input(page).pressSequentially('@a');
    await page.waitForTimeout(700);
    const slack = async () => (await env.sim.control('GET', '/control/requests')).requests.filter((r) => r.path.startsWith('/api/slack/'));
    assert.deepEqual(await slack(), [], 'one character asks Slack nothing');
    await input(page).pressSequentially('d');
    await waitFor(async () => (await rowNames(page)).at(-1) === 'Adele Slack' && (await rowNames(page))[0] === 'ad result 1', 'the rows for "ad"');
    const searches = (await requests('/api/init/mention-search', 'GET')).map((r) => r.query);
    assert.deepEqual(searches, ['?limit=15&q=a', '?limit=15&q=ad'], 'one search per settled query');
    assert.deepEqual((await slack()).map((r) => `${r.path}${r.query}`).sort(), ['/api/slack/channels/search?q=ad&limit=10', '/api/slack/users/search?q=ad&limit=10']);
    const names = await rowNames(page);
    assert.deepEqual(names.slice(0, 12), Array.from({ length: 12 }, (_, i) => `ad result ${i + 1}`));
    assert.deepEqual(names.slice(12), ['#ad-campaigns · Acme Slack', '#admin · Acme Slack', 'Adele Slack']);
    assert.equal(await rows(page).last().getAttribute('data-active'), 'true', 'the row nearest the input is highlighted');
  });

  test('the same contact twice gives two chips and one reference; Backspace takes a chip; a markup name stays text', async () => {
    await env.sim.control('PUT', '/control/agents/mention-fixture', { count: 1, name: '<img src=x onerror="window.__m=1">' });
    const page = await openPanels();
    await input(page).click();
    for (let i = 0; i < 2; i += 1) {
      await input(page).pressSequentially('@zz');
      await page.getByTestId('mention-row-contact').first().waitFor();
      await page.getByTestId('mention-row-contact').first().dispatchEvent('mousedown');
      await page.getByTestId('mention-list').waitFor({ state: 'detached' });
    }
    const chips = page.getByTestId('mention-chip');
    assert.equal(await chips.count(), 2);
    assert.equal(await chips.first().textContent(), '<img src=x onerror="window.__m=1">');
    assert.equal(await page.locator('.mention-input img').count(), 0);
    await input(page).press('Backspace');
    assert.equal(await chips.count(), 1, 'the chip before the caret went');
    await input(page).pressSequentially('hello');
    await input(page).press('Enter');
    await settled(page);
    const [post] = await requests('/api/agents/301/messages', 'POST');
    assert.deepEqual(post.body.mentions, [{ type: 'contact', id: 7000, display: '<img src=x onerror="window.__m=1">' }]);
    assert.equal(await page.evaluate(() => window.__m), undefined);
  });
});

describe('dictation', () => {
  const microphone = (options) => fakeMicrophone(env.context, options);
  // Resolves how long the recording could have run at most, in seconds: from
  // the first click to the end of the second.
  const record = async (page, ms = 1000) => {
    const from = Date.now();
    await page.getByTestId('dictate').click();
    await page.locator('[data-testid="dictate"][data-recording="true"]').waitFor();
    await page.waitForTimeout(ms);
    await page.getByTestId('dictate').click();
    return (Date.now() - from) / 1000;
  };
  const error = (page) => page.getByTestId('chat-error');

  test('a recording is sent as recording.webm with its length and its text joins what was typed', async () => {
    await microphone();
    const page = await openPanels({ fresh: true });
    await input(page).click();
    await input(page).pressSequentially('Note:');
    const longest = await record(page);
    await waitFor(async () => (await input(page).textContent()).trim() === 'Note: hello world', 'the transcript typed in');
    const [sent] = await requests('/api/agents/301/transcribe', 'POST');
    assert.deepEqual(sent.body.files.map((f) => [f.field, f.filename]), [['audio', 'recording.webm']]);
    // A busy machine stretches the recording past the second it was held for.
    const seconds = Number(sent.body.fields.duration_seconds);
    assert.ok(seconds >= 0.5 && seconds <= longest + 0.2, `${seconds} s, held for at most ${longest} s`);

    await env.sim.control('PUT', '/control/agents/transcript', { text: '' });
    await record(page, 600);
    await waitFor(async () => (await error(page).count()) && (await error(page).textContent()).trim() === "We didn't hear anything. Try recording again.", 'no speech');
    await env.sim.control('POST', '/control/faults', { method: 'POST', path: '/api/agents/301/transcribe', status: 402, body: { message: 'x' } });
    await record(page, 600);
    await waitFor(async () => (await error(page).textContent()).trim() === 'Not enough AI credits to transcribe. Top up to continue.', 'no credits');
  });

  for (const [name, options, text] of [
    ['a machine without a microphone', { devices: false }, 'No microphone was detected. Plug one in and try again.'],
    [
      'a refused permission',
      { permission: 'denied' },
      'Microphone access is blocked for this site. Click the lock or site-info icon in the address bar, set Microphone to Allow, then reload the page.',
    ],
  ]) {
    test(`${name} is told so and nothing is recorded`, async () => {
      await microphone(options);
      const page = await openPanels({ fresh: true });
      await page.getByTestId('dictate').click();
      await waitFor(async () => (await error(page).count()) > 0 && (await error(page).textContent()).trim() === text, text);
      assert.equal(await page.locator('[data-testid="dictate"][data-recording="true"]').count(), 0);
    });
  }
});
