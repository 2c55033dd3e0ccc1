// The build dialog's planner chat in Chromium against the simulator: 5,000
// streamed text events (200 KB of text) shown in the dialog, from the send
// to the complete reply on screen, against the same stream read in the same
// page and run with each event's text appended to one DOM text node
// (target: within 2x). Reports medians and their ratio.
//
//   npm --prefix web run build && (cd e2e && node ../bench/plan_chat.mjs)
//   ROUNDS=7 node ../bench/plan_chat.mjs
import { setUp } from '../e2e/tests/web/harness.mjs';
import { inStore, openSignedIn } from '../e2e/tests/web/signedIn.mjs';

const ROUNDS = Number(process.env.ROUNDS || 5);
const TARGET = 2;
const TEXT_LENGTH = 5000 * 40;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const env = await setUp({ simulator: { wsScheme: 'http' } });
try {
  const acme = env.sim.workspaces[0];
  const grace = acme.users.find((u) => u.email === 'grace@acme.test');
  await env.sim.control('POST', '/control/sse/plan-chat', { script: 'bench' });
  const page = await openSignedIn(env, acme, grace);
  await inStore(page, 'tabs', (tabs) => void tabs.openTab('native_extension_builder', 'list', { name: 'Builder' }, { preview: false }));
  await page.getByTestId('build-row-504').click();
  await page.getByTestId('chat-input').waitFor();

  // The dialog: send, then wait until the last message is complete and whole on screen.
  const inDialog = () =>
    page.evaluate(async (length) => {
      const input = document.querySelector('[data-testid="chat-input"] input');
      input.value = 'bench';
      input.dispatchEvent(new Event('input', { bubbles: true }));
      await new Promise((r) => requestAnimationFrame(r));
      const start = performance.now();
      document.querySelector('[data-testid="chat-send"]').click();
      for (;;) {
        await new Promise((r) => requestAnimationFrame(r));
        const last = [...document.querySelectorAll('[data-testid="chat-message"]')].at(-1);
        // The shown reply is trimmed: its last blank goes.
        if (last?.dataset.complete === 'true' && last.querySelector('[data-testid="chat-text"]').textContent.length === length - 1) break;
      }
      return performance.now() - start;
    }, TEXT_LENGTH);

  // The same request and stream, each event's text appended to one text node.
  const inNode = () =>
    page.evaluate(async (length) => {
      const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;
      const token = pinia._s.get('tenant').token;
      const origin = window.axios.defaults.baseURL;
      const node = document.createTextNode('');
      document.body.appendChild(document.createElement('pre')).appendChild(node);
      const start = performance.now();
      const answer = await fetch(`${origin}/api/extension-builder/504/plan-chat`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Accept: 'text/event-stream', Authorization: `Bearer ${token}` },
        body: JSON.stringify({ message: 'bench' }),
      });
      const reader = answer.body.getReader();
      const decoder = new TextDecoder();
      let pending = '';
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        pending += decoder.decode(value, { stream: true });
        const lines = pending.split('\n');
        pending = lines.pop();
        for (const line of lines) {
          if (!line.startsWith('data: ')) continue;
          const event = JSON.parse(line.slice(6));
          if (event.type === 'text') node.appendData(event.text);
        }
      }
      await new Promise((r) => requestAnimationFrame(r));
      if (node.length !== length) throw new Error(`the text node holds ${node.length} characters`);
      const took = performance.now() - start;
      node.parentNode.remove();
      return took;
    }, TEXT_LENGTH);

  await inNode();
  await inDialog();
  const dialog = [];
  const plain = [];
  for (let round = 0; round < ROUNDS; round++) {
    for (const side of round % 2 ? ['node', 'dialog'] : ['dialog', 'node']) (side === 'dialog' ? dialog : plain).push(await (side === 'dialog' ? inDialog() : inNode()));
  }
  if (page.errors.length) throw page.errors[0];
  const ratio = median(dialog) / median(plain);
  console.log(`plan chat, 5,000 text events (${TEXT_LENGTH / 1000} KB of text), ${ROUNDS} rounds (medians)`);
  console.log(`  dialog ${median(dialog).toFixed(1)} ms   text node ${median(plain).toFixed(1)} ms   ratio ${ratio.toFixed(2)}x (target ${TARGET}x)`);
  process.exitCode = ratio <= TARGET ? 0 : 1;
} finally {
  await env.tearDown();
}
