// A generated 500-node, 499-edge flow in the flow editor against Vue Flow
// alone drawing the same graph with its default node type, in one page: time
// from mount to every node drawn, and the 95th-percentile frame time of a
// scripted two-second drag. The editor must also run no sentence, problem or
// save pass during the drag and exactly one of each after the release.
// Targets: load and drag within 1.5x. Medians over the rounds.
//
//   node bench/flow_editor.mjs                     (Chromium, after npm --prefix web ci)
//   xvfb-run -a dbus-run-session -- node bench/flow_editor.mjs --desktop
//   ROUNDS=7 NODES=500 node bench/flow_editor.mjs
import { median, openBenchPage, serveBenchPage } from './lib/benchPage.mjs';

const ROUNDS = Number(process.env.ROUNDS || 5);
const NODES = Number(process.env.NODES || 500);
const TARGET = 1.5;
const desktop = process.argv.includes('--desktop');

/** Chromium: the bench page itself. */
async function inChromium() {
  const { page, errors, close } = await openBenchPage('modules/flows/bench', { name: 'flow' });
  const call = (name, ...args) => page.evaluate(([name, args]) => window.bench[name](...args), [name, args]);
  return { call, errors, close };
}

/** The desktop window: the bench page framed over the program's own, called by messages. */
async function inDesktop() {
  const { launchDesktop } = await import('../e2e/lib/desktop.mjs');
  const { bridge } = await import('../e2e/lib/page.mjs');
  const served = await serveBenchPage('modules/flows/bench', { name: 'flow' });
  const app = await launchDesktop();
  const close = async () => {
    await app.close();
    served.close();
  };
  try {
    await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")', { timeout: 20000 });
    await bridge(app.session).invoke('plugin:window|set_size', { width: 1440, height: 960 });
    await app.session.execute(
      `const f = document.createElement('iframe'); f.id = 'bench-frame'; f.src = arguments[0];
       f.style.cssText = 'position:fixed;inset:0;width:100vw;height:100vh;border:0;z-index:2147483647;background:#fff';
       document.body.appendChild(f)`,
      [served.url],
    );
    const call = (name, ...args) =>
      app.session.executeAsync(
        `const [name, args, done] = arguments; const id = Math.random();
         const frame = document.getElementById('bench-frame').contentWindow;
         const answer = (e) => { if (e.data && e.data.benchReply === id) { removeEventListener('message', answer); done(e.data.result) } };
         addEventListener('message', answer);
         frame.postMessage({ benchCall: name, args, id }, '*');`,
        [name, args],
      );
    // The framed page is ready once it answers.
    for (let i = 0; ; i++) {
      try {
        await Promise.race([call('unmount'), new Promise((_, no) => setTimeout(() => no(new Error('no answer')), 1000))]);
        break;
      } catch (error) {
        if (i > 30) throw error;
      }
    }
    return { call, errors: [], close };
  } catch (error) {
    await close();
    throw error;
  }
}

const { call, errors, close } = desktop ? await inDesktop() : await inChromium();
try {
  await call('setSize', NODES).catch(() => {});
  const load = { ours: [], bare: [] };
  const p95 = { ours: [], bare: [] };
  const passes = [];
  for (let round = 0; round < ROUNDS + 1; round++) {
    // alternate the order so neither side always runs on a warmer page; the first round warms up
    for (const side of round % 2 ? ['bare', 'ours'] : ['ours', 'bare']) {
      const ms = await call('load', side);
      const drag = await call('drag');
      if (round === 0) continue;
      load[side].push(ms);
      p95[side].push(drag.p95);
      if (side === 'ours') passes.push(drag);
    }
  }
  await call('unmount');
  if (errors.length) throw errors[0];
  const lo = median(load.ours) / median(load.bare);
  const dr = median(p95.ours) / median(p95.bare);
  const clean = passes.every(
    (d) => d.during.sentence + d.during.problems + d.during.saves === 0 && d.after.sentence === 1 && d.after.problems === 1 && d.after.saves === 1,
  );
  console.log(`flow editor in ${desktop ? 'the desktop window' : 'Chromium'}, ${NODES} nodes, ${ROUNDS} rounds (medians)`);
  console.log(`  mount to all drawn   editor ${median(load.ours).toFixed(0)} ms   Vue Flow alone ${median(load.bare).toFixed(0)} ms   ratio ${lo.toFixed(2)}x (target ${TARGET}x)`);
  console.log(`  drag frame p95       editor ${median(p95.ours).toFixed(1)} ms   Vue Flow alone ${median(p95.bare).toFixed(1)} ms   ratio ${dr.toFixed(2)}x (target ${TARGET}x)`);
  for (const [i, d] of passes.entries())
    console.log(`  round ${i + 1}: ${d.frames} frames; during the drag ${JSON.stringify(d.during)}; after the release ${JSON.stringify(d.after)}`);
  console.log(`  passes: ${clean ? 'none during any drag, one of each after every release' : 'NOT as required'}`);
  process.exitCode = lo <= TARGET && dr <= TARGET && clean ? 0 : 1;
} finally {
  await close();
}
