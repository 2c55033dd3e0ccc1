// The agent reply engine: each accepted post queues a reply script on its
// chat, replies of one chat play one after another in post order, and the
// first event of a reply goes out only after the answer to the post and once
// a socket holds the chat's channel (Pusher has no replay). What a test wants
// next is set through the control plane.
import { userChannel } from './realtime/channels.mjs';
import { sleep } from './http.mjs';
import { SCRIPTS, STOPPING, TERMINAL, defaultScript, seeded } from './agent-scripts.mjs';
import { GREETING_MARKER } from './fixtures/agents.mjs';

const MAX_STEPS = 500;
const MAX_AFTER_MS = 120_000;
const SUBSCRIPTION_WAIT_MS = 10_000;
const ANSWER_GAP_MS = 100;

export class PlanError extends Error {}

export const chatChannel = (chatId) => `private-agent.${chatId}`;

function checkPlan(input) {
  if (!input || typeof input !== 'object' || Array.isArray(input)) throw new PlanError('body must be a JSON object');
  const { script, steps, sticky, before_subscription: early, first_event_delay_ms: delay } = input;
  if ((script === undefined) === (steps === undefined)) throw new PlanError('give either script or steps');
  if (script !== undefined && !Object.hasOwn(SCRIPTS, script)) throw new PlanError(`unknown script: ${script}`);
  if (steps !== undefined) {
    if (!Array.isArray(steps) || steps.length > MAX_STEPS) throw new PlanError(`steps must be a list of at most ${MAX_STEPS}`);
    for (const step of steps) {
      const wait = step?.after_ms ?? 0;
      if (!Number.isInteger(wait) || wait < 0 || wait > MAX_AFTER_MS) throw new PlanError(`after_ms must be 0 to ${MAX_AFTER_MS}`);
      if (!step?.event || typeof step.event.type !== 'string') throw new PlanError('each step needs an event with a type');
      if (step.hold !== undefined && typeof step.hold !== 'boolean') throw new PlanError('hold must be true or false');
    }
  }
  if (sticky !== undefined && typeof sticky !== 'boolean') throw new PlanError('sticky must be true or false');
  if (early !== undefined && typeof early !== 'boolean') throw new PlanError('before_subscription must be true or false');
  if (delay !== undefined && (!Number.isInteger(delay) || delay < 0 || delay > MAX_AFTER_MS)) {
    throw new PlanError(`first_event_delay_ms must be 0 to ${MAX_AFTER_MS}`);
  }
  return { script, steps: steps && structuredClone(steps), sticky: sticky === true, early: early === true, delay: delay ?? 0 };
}

export class AgentEngine {
  #plans = new Map(); // "<slug>:<chat id or *>" -> plans in the order they play
  #chains = new Map(); // "<slug>:<chat id>" -> promise of the reply playing
  #held = new Map(); // "<slug>:<chat id>" -> lets the reply held at a `hold` step go on
  #generation = 0;
  #broadcast;
  #hasSubscriber;
  #signal;

  /**
   * @param {object} io  broadcast(slug, channel, event, data), hasSubscriber(slug, channel), signal
   */
  constructor({ broadcast, hasSubscriber, signal }) {
    this.#broadcast = broadcast;
    this.#hasSubscriber = hasSubscriber;
    this.#signal = signal;
  }

  /**
   * Queues the reply of a chat's next post ("*": of any chat without a plan
   * of its own); a sticky plan replaces the queue and plays for every post.
   */
  setNextReply(slug, chatId, input) {
    const plan = checkPlan(input);
    const key = `${slug}:${chatId}`;
    const queued = this.#plans.get(key) ?? [];
    this.#plans.set(key, plan.sticky || queued.at(-1)?.sticky ? [plan] : [...queued, plan]);
    return { script: plan.script ?? null, steps: plan.steps?.length ?? null, sticky: plan.sticky };
  }

  /** Drops plans and stops every reply still playing. */
  reset() {
    this.#plans.clear();
    this.#chains.clear();
    this.#generation += 1;
    // a held reply goes on only to find it is no longer live
    for (const go of this.#held.values()) go();
    this.#held.clear();
  }

  /** Lets the chat's reply held at a `hold` step go on; `released` is false when none waits there. */
  release(slug, chatId) {
    const key = `${slug}:${chatId}`;
    const go = this.#held.get(key);
    this.#held.delete(key);
    go?.();
    return { released: !!go };
  }

  #hold(key) {
    return new Promise((resolve) => {
      const stop = () => resolve(false);
      this.#signal.addEventListener('abort', stop, { once: true });
      this.#held.set(key, () => {
        this.#signal.removeEventListener('abort', stop);
        resolve(true);
      });
    });
  }

  #takePlan(slug, chatId) {
    for (const key of [`${slug}:${chatId}`, `${slug}:*`]) {
      const queued = this.#plans.get(key);
      if (!queued?.length) continue;
      return queued[0].sticky ? queued[0] : queued.shift();
    }
    return null;
  }

  /**
   * Chooses the reply to an accepted post and queues it behind the chat's
   * running one. Answers whether the post itself asks for a clarification.
   */
  accept(ws, chat, user, body) {
    const plan = this.#takePlan(ws.slug, chat.id);
    const name = plan?.script ?? (plan ? null : defaultScript(body, GREETING_MARKER));
    const random = seeded(chat.id * 7919 + ws.store.agents.messages.get(chat.id).length);
    const scripted = name ? SCRIPTS[name]({ content: body.content, body, chat }, random) : { steps: plan.steps };
    const key = `${ws.slug}:${chat.id}`;
    const generation = this.#generation;
    const previous = this.#chains.get(key) ?? Promise.resolve();
    const playing = previous
      .then(() => this.#play(ws, chat, user, scripted.steps, plan ?? {}, generation))
      .catch((err) => console.error('[simulator] agent reply failed:', err));
    this.#chains.set(key, playing);
    return { needsClarification: scripted.needsClarification === true };
  }

  async #play(ws, chat, user, steps, plan, generation) {
    const live = () => generation === this.#generation && !this.#signal.aborted && ws.store.agents.chats.get(chat.id) === chat;
    const channel = chatChannel(chat.id);
    if (!plan.early) {
      if (!(await sleep(Math.max(ANSWER_GAP_MS, plan.delay ?? 0), this.#signal))) return;
      const until = Date.now() + SUBSCRIPTION_WAIT_MS;
      while (!this.#hasSubscriber(ws.slug, channel) && Date.now() < until) {
        if (!(await sleep(20, this.#signal))) return;
      }
    } else if (plan.delay && !(await sleep(plan.delay, this.#signal))) return;

    let text = '';
    const tools = [];
    let iterations = 0;
    for (const step of steps) {
      if (step.after_ms && !(await sleep(step.after_ms, this.#signal))) return;
      if (step.hold && !(await this.#hold(`${ws.slug}:${chat.id}`))) return;
      if (!live()) return;
      const event = structuredClone(step.event);
      if (event.type === 'content' && typeof event.content === 'string') text += event.content;
      if (event.type === 'thinking') iterations = Math.max(iterations, Number(event.iteration) || 0);
      if (event.type === 'tool_result')
        tools.push({ tool: event.tool, success: event.success === true, iteration: event.iteration ?? iterations });
      if (event.type === 'finish' && event.full_content === undefined) event.full_content = text;
      // readers of either field name get the text
      if (event.type === 'error') {
        event.error ??= event.message;
        event.message ??= event.error;
      }
      this.#trackWorkers(ws, chat, event);
      this.#broadcast(ws.slug, channel, 'agent.stream', event);
      if (TERMINAL.has(event.type)) {
        this.#broadcast(ws.slug, channel, 'agent.stream', { type: 'done' });
        this.#finished(ws, chat, user, text || event.full_content || '', tools, event);
        return;
      }
      if (STOPPING.has(event.type)) return;
    }
  }

  #finished(ws, chat, user, content, tools, event) {
    const store = ws.store.agents;
    const now = new Date().toISOString();
    if (content || tools.length) {
      store.messages.get(chat.id).push({
        id: store.nextMessage(),
        role: 'assistant',
        content: content || 'Done.',
        created_at: now,
        meta: { iterations: Number(event.iterations) || 0, toolsExecuted: tools },
      });
    }
    chat.updated_at = now;
    this.#broadcast(ws.slug, `private-${userChannel(ws.tenant, user.id)}`, 'agent.chat', {
      type: 'agent_replied',
      agent_id: chat.id,
      title: chat.title,
      updated_at: now,
    });
  }

  #trackWorkers(ws, chat, event) {
    const trees = ws.store.agents.workerTrees;
    if (event.type === 'worker_tree_spawned') {
      const count = Number(event.slave_count) || 0;
      trees.set(chat.id, {
        workers: Array.from({ length: count }, (_, i) => ({
          id: `w${i + 1}`,
          status: 'running',
          task: (event.plan ?? [])[i] ?? `Worker ${i + 1}`,
        })),
        meta: { total: count, completed: 0, failed: 0, progress_percent: 0 },
      });
    } else if (event.type === 'worker_progress' && trees.has(chat.id)) {
      const tree = trees.get(chat.id);
      const completed = Number(event.completed) || 0;
      const total = Number(event.total) || tree.meta.total;
      tree.workers.forEach((w, i) => (w.status = i < completed ? 'completed' : 'running'));
      tree.meta = { ...tree.meta, total, completed, progress_percent: total ? Math.round((completed / total) * 100) : 0 };
    }
  }
}
