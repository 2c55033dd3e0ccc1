// The chat panel in Chromium against the simulator:
//  - a 20,000-character reply arriving as 4,000 `content` events, 20 a frame,
//    revealed into the panel: the time the page spends per event (handling
//    it and the frame's reveal), against appending the same fragments to a
//    text node of the same page; and the longest frame while it reveals
//    (targets: at most 4x per event, no frame over 16 ms);
//  - the first paint of a chat of 500 loaded Markdown messages (until the
//    newest shows at the bottom of the list) against the same texts put into
//    the page as plain paragraphs (target: at most 3x).
// Reports medians and their ratios.
//
//   npm --prefix web run build && (cd e2e && node ../bench/chat_panel.mjs)
//   ROUNDS=7 node ../bench/chat_panel.mjs
import { setUp } from '../e2e/tests/web/harness.mjs';
import { inStore, openSignedIn } from '../e2e/tests/web/signedIn.mjs';

const ROUNDS = Number(process.env.ROUNDS || 3);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (n) => `${n.toFixed(3)} ms`;

const FRAGMENTS = Array.from({ length: 4000 }, (_, i) => (i % 40 === 39 ? 'word.\n\n' : i % 3 ? 'word ' : 'text '));
const MESSAGES = Array.from({ length: 500 }, (_, i) => ({
  id: 90000 + i,
  role: i % 2 ? 'assistant' : 'user',
  content: i % 2 ? `**Answer ${i}** with a [link](https://example.test/${i}) and a list:\n\n- one\n- two\n\n\`code ${i}\`` : `Question number ${i}, asked plainly.`,
  created_at: new Date(Date.UTC(2026, 11, 16, 9, 0, i)).toISOString(),
}));

// In the page: deliver the fragments 20 a frame, timing the delivery and the frames, until `done()` holds.
async function stream(page, target) {
  return page.evaluate(
    async ([fragments, target]) => {
      const store = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('agent');
      const node = document.createTextNode('');
      if (target === 'node') document.body.appendChild(document.createElement('pre')).appendChild(node);
      else store.$patch({ streamStatus: 'streaming', streamingContent: '' });
      const frameGaps = [];
      let last = performance.now();
      let busy = 0;
      const frame = () => new Promise((r) => requestAnimationFrame(r));
      for (let at = 0; at < fragments.length; at += 20) {
        await frame();
        const now = performance.now();
        frameGaps.push(now - last);
        last = now;
        const t0 = performance.now();
        for (const content of fragments.slice(at, at + 20)) {
          if (target === 'node') node.appendData(content);
          else store.handleStreamEvent({ type: 'content', content });
        }
        await Promise.resolve();
        busy += performance.now() - t0;
      }
      // the reveal's own frames, until the panel shows the whole text
      // (done when the shown text has stopped growing for 30 frames)
      const shownLength = () => (document.querySelector('[data-testid="streaming-text"]')?.textContent ?? '').length;
      let frames = 0;
      let still = 0;
      let length = -1;
      const t1 = performance.now();
      let grown = t1;
      while (target !== 'node' && still < 30 && frames < 5000) {
        await frame();
        const now = performance.now();
        frameGaps.push(now - last);
        last = now;
        frames += 1;
        const next = shownLength();
        if (next === length) still += 1;
        else {
          still = 0;
          grown = now;
        }
        length = next;
      }
      const revealTime = target === 'node' ? 0 : grown - t1;
      if (target === 'node') node.parentNode.remove();
      else store.$patch({ streamStatus: 'idle', streamingContent: '' });
      return { perEvent: busy / fragments.length, longestFrame: Math.max(...frameGaps.slice(1)), frames, revealTime };
    },
    [FRAGMENTS, target],
  );
}

async function firstPaint(page, target) {
  return page.evaluate(
    async ([messages, target]) => {
      const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const store = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('agent');
      await frames();
      const t0 = performance.now();
      if (target === 'plain') {
        const box = document.createElement('div');
        for (const m of messages) box.appendChild(document.createElement('p')).textContent = m.content;
        document.body.appendChild(box);
        await frames();
        const took = performance.now() - t0;
        box.remove();
        return took;
      }
      store.$patch({ messages: messages.map((m) => ({ ...m, content: `${m.content} ` })) });
      // painted when the newest message shows at the bottom of the list
      const list = document.querySelector('[data-testid="chat-messages"]');
      const shown = () => list.querySelectorAll('[data-testid$="-message"]');
      const newest = messages.at(-1).content.split('**')[1] ?? messages.at(-1).content;
      const atBottom = () => list.scrollHeight - list.scrollTop - list.clientHeight <= 1;
      while (!(shown().length && shown()[shown().length - 1].textContent.includes(newest) && atBottom())) await new Promise((r) => requestAnimationFrame(r));
      await frames();
      const took = performance.now() - t0;
      const drawn = shown().length;
      store.$patch({ messages: [] });
      await frames();
      return { took, drawn };
    },
    [MESSAGES, target],
  );
}

const env = await setUp({ simulator: { wsScheme: 'http' } });
try {
  const [acme] = env.sim.workspaces;
  const grace = acme.users.find((u) => u.email === 'grace@acme.test');
  const page = await openSignedIn(env, acme, grace, { width: 1440, height: 900 });
  await inStore(page, 'frameLayout', (store) => store.setToggle('chat', true));
  await inStore(page, 'agent', (store) => store.selectAgent(307));
  await page.getByTestId('chat-empty').waitFor();

  console.log('measuring…');
  const node = [];
  const panel = [];
  for (let i = 0; i < ROUNDS; i++) {
    node.push(await stream(page, 'node'));
    panel.push(await stream(page, 'panel'));
  }
  const nodeEvent = median(node.map((r) => r.perEvent));
  const panelEvent = median(panel.map((r) => r.perEvent));
  const reveal = median(panel.map((r) => r.revealTime));
  const frameAt = (r) => r.longestFrame;
  console.log('4,000 content events, 20 a frame:');
  console.log(`  text node (baseline) ${ms(nodeEvent)} per event, longest frame ${ms(median(node.map(frameAt)))}`);
  console.log(`  chat panel           ${ms(panelEvent)} per event, longest frame ${ms(median(panel.map(frameAt)))}, reveal to the end ${ms(reveal)}`);
  console.log(`  ratio per event      ${(panelEvent / nodeEvent).toFixed(2)}x (target at most 4x)`);

  const plain = [];
  const markdown = [];
  for (let i = 0; i < ROUNDS; i++) {
    plain.push(await firstPaint(page, 'plain'));
    markdown.push(await firstPaint(page, 'panel'));
  }
  const drawn = markdown[0].drawn;
  console.log('first paint of 500 messages:');
  console.log(`  plain paragraphs (baseline) ${ms(median(plain))}`);
  const took = median(markdown.map((r) => r.took));
  console.log(`  chat panel, Markdown        ${ms(took)} (${drawn} of 500 drawn, the rest as the list is scrolled up)`);
  console.log(`  ratio                       ${(took / median(plain)).toFixed(2)}x (target at most 3x)`);
} finally {
  await env.tearDown();
}
