// The scripted "next step" planner: tests set a script on the control plane,
// matched to a session by `task_contains` or `session_id`; each next-step
// request takes the script's next step, checks what the page sent against
// its `expect`, and answers. Every request is kept in the runs list. A step
// with `hold` keeps its answer until the control plane releases it, so a test
// can act while a request is known to be under way.

export class PlannerError extends Error {}

const nav = (url, extra = {}) => ({ success: true, action: { tool: 'browserNavigate', args: { url, ...extra } } });
const act = (args) => ({ success: true, action: { tool: 'browserInteract', args } });
const DONE = { success: true, done: true };
const NOOP = { success: true, action: { tool: 'noop' } };

/** The built-in scripts; `shop` is the fixture shop's origin. */
export function builtInScript(name, shop) {
  switch (name) {
    case 'done-now':
      return { steps: [{ answer: DONE }] };
    case 'never-done':
      return { steps: [], on_exhausted: 'noop' };
    case 'fail-sequence':
      return {
        steps: [
          { http_status: 500, answer: {} },
          { expect: { last_error: 'planning request failed' }, answer: { success: false } },
          { expect: { last_error: 'planning failed' }, answer: { success: false, error: 'OpenAI quota' } },
          { expect: { last_error: 'OpenAI quota' }, answer: DONE },
        ],
      };
    case 'needs-human':
      return {
        steps: [
          { answer: nav(`${shop}/human`) },
          { expect: { url: `${shop}/human` }, answer: { success: true, needs_human: true, reason: 'Sign in to continue' } },
          { answer: act({ action: 'click', ref: { $ref: { role: 'button', name: "I'm a human" } } }) },
          { expect: { last_error: null }, answer: DONE },
        ],
      };
    case 'ref-missing':
      return {
        steps: [
          { answer: act({ action: 'click', ref: 'e999' }) },
          { expect: { last_error: 'ref not found' }, answer: act({ action: 'click', ref: 'e1"]' }) },
          { expect: { last_error: 'ref not found' }, answer: DONE },
        ],
      };
    case 'throwing-focus':
      return {
        steps: [
          { answer: nav(`${shop}/throw`) },
          {
            expect: { url: `${shop}/throw` },
            answer: act({ action: 'fill', ref: { $ref: { role: 'textbox', name: 'Trap' } }, value: 'x' }),
          },
          { expect: { last_error: 'boom' }, answer: DONE },
        ],
      };
    case 'seven-tabs':
      return {
        steps: [
          ...Array.from({ length: 7 }, (_, i) => ({ answer: nav(`${shop}/p/${i + 1}`, { new_tab: true }) })),
          { expect: { url: `${shop}/p/7` }, answer: DONE },
        ],
      };
    case 'slow':
      return { steps: [{ delay_ms: 3000, answer: NOOP }], on_exhausted: 'repeat_last' };
    case 'shop-order':
      return {
        steps: [
          { expect: { snapshot_empty: true }, answer: nav(`${shop}/`) },
          {
            expect: { url: `${shop}/`, node: { role: 'textbox', name: 'Search products' } },
            answer: act({ action: 'fill', ref: { $ref: { role: 'textbox', name: 'Search products' } }, value: 'trail shoe' }),
          },
          {
            expect: { last_error: null },
            answer: act({ action: 'press_enter', ref: { $ref: { role: 'textbox', name: 'Search products' } } }),
          },
          {
            expect: { url: `${shop}/search?q=`, node: { role: 'link', name: 'Trail Shoe X2' } },
            answer: act({ action: 'click', ref: { $ref: { role: 'link', name: 'Trail Shoe X2' } } }),
          },
          {
            expect: {
              url: `${shop}/product/trail-shoe-x2`,
              node: { role: 'combobox', name: 'Size', options: ['Choose…', 'Small', 'medium', 'Large'] },
            },
            answer: act({ action: 'select', ref: { $ref: { role: 'combobox', name: 'Size' } }, value: 'medium' }),
          },
          {
            expect: { last_error: null, node: { role: 'button', name: 'Add to basket', dis: false } },
            answer: act({ action: 'click', ref: { $ref: { role: 'button', name: 'Add to basket' } } }),
          },
          { expect: { last_error: null }, answer: nav(`${shop}/basket`, { new_tab: true }) },
          {
            expect: { url: `${shop}/basket`, node: { role: 'textbox', name: 'Email', itype: 'email' } },
            answer: act({ action: 'fill', ref: { $ref: { role: 'textbox', name: 'Email' } }, value: 'ada@acme.test' }),
          },
          { expect: { last_error: null }, answer: act({ action: 'click', ref: { $ref: { role: 'button', name: 'Place order' } } }) },
          { expect: { url: `${shop}/order/` }, answer: { success: true, action: { tool: 'browserExtract', args: {} } } },
          {
            expect: { extracted_contains: 'Order number: 1001' },
            answer: { ...DONE, summary: 'Ordered Trail Shoe X2 in size M (order 1001).' },
          },
        ],
      };
    default:
      throw new PlannerError(`unknown planner script: ${name}`);
  }
}

const nodesOf = (snapshot) => (Array.isArray(snapshot?.nodes) ? snapshot.nodes : []);

function matchesNode(node, want) {
  if (node.role !== want.role || node.name !== want.name) return false;
  if (want.itype !== undefined && node.itype !== want.itype) return false;
  if (want.dis !== undefined && Boolean(node.dis) !== Boolean(want.dis)) return false;
  if (want.options !== undefined && JSON.stringify(node.options) !== JSON.stringify(want.options)) return false;
  return true;
}

/** What is wrong with the request against `expect`, or null. */
export function mismatch(expect, body) {
  if (!expect) return null;
  const snapshot = body.snapshot;
  const url = typeof snapshot?.url === 'string' ? snapshot.url : '';
  if (
    expect.url !== undefined &&
    !(url === expect.url || (expect.url.endsWith('/') || expect.url.endsWith('=') ? url.startsWith(expect.url) : false))
  ) {
    return `url ${expect.url}, got ${url || '(none)'}`;
  }
  if (expect.node && !nodesOf(snapshot).some((n) => matchesNode(n, expect.node))) return `node ${JSON.stringify(expect.node)}`;
  if ('last_error' in expect && (body.last_error ?? null) !== expect.last_error) {
    return `last_error ${JSON.stringify(expect.last_error)}, got ${JSON.stringify(body.last_error ?? null)}`;
  }
  if ('steer' in expect && (body.steer ?? null) !== expect.steer)
    return `steer ${JSON.stringify(expect.steer)}, got ${JSON.stringify(body.steer ?? null)}`;
  const extracted = typeof body.extracted === 'string' ? body.extracted : '';
  if (expect.extracted_prefix !== undefined && !extracted.startsWith(expect.extracted_prefix))
    return `extracted starting ${JSON.stringify(expect.extracted_prefix)}`;
  if (expect.extracted_contains !== undefined && !extracted.includes(expect.extracted_contains))
    return `extracted holding ${JSON.stringify(expect.extracted_contains)}`;
  if (expect.snapshot_empty !== undefined && (nodesOf(snapshot).length === 0) !== expect.snapshot_empty)
    return `snapshot_empty ${expect.snapshot_empty}`;
  return null;
}

/** The answer with every {$ref: {role, name}} replaced by the ref of that node; null when one finds none. */
export function resolveRefs(answer, snapshot) {
  let missing = null;
  const walk = (value) => {
    if (Array.isArray(value)) return value.map(walk);
    if (value && typeof value === 'object') {
      if (value.$ref && typeof value.$ref === 'object') {
        const node = nodesOf(snapshot).find((n) => n.role === value.$ref.role && n.name === value.$ref.name);
        if (!node) missing ??= value.$ref;
        return node ? node.ref : null;
      }
      return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, walk(v)]));
    }
    return value;
  };
  const args = answer?.action?.args;
  if (!args) return { answer };
  const resolved = { ...answer, action: { ...answer.action, args: walk(args) } };
  return missing ? { missing } : { answer: resolved };
}

export class Planner {
  #plans = [];
  #runs = [];
  #positions = new Map(); // plan -> Map(session id -> next step index)
  #held = []; // resolvers of the answers waiting for a release

  constructor({ shopOrigin }) {
    this.shopOrigin = shopOrigin;
  }

  set(input) {
    if (!input || typeof input !== 'object') throw new PlannerError('body must be a JSON object');
    const {
      script,
      steps,
      task_contains: taskContains,
      session_id: sessionId,
      events = false,
      on_exhausted: onExhausted,
      workspace,
    } = input;
    if (taskContains === undefined && sessionId === undefined) throw new PlannerError('task_contains or session_id is required');
    const base = script !== undefined ? builtInScript(String(script), this.shopOrigin) : { steps };
    if (!Array.isArray(base.steps)) throw new PlannerError('steps must be a list');
    const exhausted = onExhausted ?? base.on_exhausted ?? 'done';
    if (!['done', 'repeat_last', 'noop'].includes(exhausted)) throw new PlannerError('on_exhausted must be done, repeat_last or noop');
    const plan = {
      id: this.#plans.length + 1,
      script: script ?? null,
      steps: structuredClone(base.steps),
      taskContains: taskContains === undefined ? null : String(taskContains),
      sessionId: sessionId === undefined ? null : String(sessionId),
      events: events === true,
      onExhausted: exhausted,
      workspace: workspace ?? null,
      failed: null,
    };
    // The newest plan for a session wins.
    this.#plans.unshift(plan);
    return { id: plan.id, steps: plan.steps.length };
  }

  runs() {
    return {
      plans: this.#plans.map((p) => ({ id: p.id, script: p.script, failed: p.failed })),
      runs: structuredClone(this.#runs),
      held: this.#held.length,
    };
  }

  /** Lets every held answer go. */
  release() {
    const held = this.#held.splice(0);
    for (const resolve of held) resolve();
    return { released: held.length };
  }

  reset() {
    this.release();
    this.#plans = [];
    this.#runs = [];
    this.#positions.clear();
  }

  #hold(step) {
    return step.hold === true ? new Promise((resolve) => this.#held.push(resolve)) : null;
  }

  #planFor(slug, session) {
    return (
      this.#plans.find(
        (p) =>
          (p.workspace === null || p.workspace === slug) &&
          (p.sessionId !== null ? p.sessionId === String(session.id) : String(session.task ?? '').includes(p.taskContains)),
      ) ?? null
    );
  }

  /**
   * The next step for a session: {status, body, delayMs, held, events, plan}
   * where `body` is the answer to send once `held` (when set) has settled.
   */
  next(slug, session, body) {
    const plan = this.#planFor(slug, session);
    const pass = this.#runs.filter((r) => r.session === session.id).length + 1;
    this.#runs.push({ session: session.id, pass, at: Date.now(), plan: plan?.id ?? null, body: structuredClone(body) });
    if (!plan) return { status: 200, body: DONE, delayMs: 0, events: false, plan: null, pass };
    const positions = this.#positions.get(plan) ?? new Map();
    this.#positions.set(plan, positions);
    const index = positions.get(session.id) ?? 0;
    positions.set(session.id, index + 1);
    let step = plan.steps[index];
    if (!step) {
      if (plan.onExhausted === 'repeat_last' && plan.steps.length) step = plan.steps[plan.steps.length - 1];
      else step = { answer: plan.onExhausted === 'noop' ? NOOP : DONE };
    }
    const fail = (what) => {
      plan.failed ??= `step ${index + 1}: ${what}`;
      return {
        status: 200,
        body: { success: false, error: `sim: step ${index + 1} expected ${what}` },
        delayMs: step.delay_ms ?? 0,
        held: this.#hold(step),
        events: false,
        plan,
        pass,
      };
    };
    const wrong = mismatch(step.expect, body);
    if (wrong) return fail(wrong);
    if (step.http_status && step.http_status >= 400) {
      return {
        status: step.http_status,
        body: { message: 'Server Error' },
        delayMs: step.delay_ms ?? 0,
        held: this.#hold(step),
        events: false,
        plan,
        pass,
      };
    }
    const resolved = resolveRefs(step.answer ?? DONE, body.snapshot);
    if (resolved.missing) return fail(`a node ${JSON.stringify(resolved.missing)} for $ref`);
    return { status: 200, body: resolved.answer, delayMs: step.delay_ms ?? 0, held: this.#hold(step), events: plan.events, plan, pass };
  }
}
