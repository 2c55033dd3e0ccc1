// The studio's developer agent: the developer's credit balance, one agent per
// conversation with its messages, and the reply to a message as an event
// stream by the script the control plane chose. Both studio contexts reach
// these with their own bearer.
import { invalid, notFound, sleep } from '../http.mjs';
import { Reply } from '../router.mjs';
import { build as seededBuild } from '../fixtures/extension-builder.mjs';
import { DEVELOPER_AGENT_SCRIPTS, developerAgentScript } from '../developer-agent-scripts.mjs';

const now = () => new Date().toISOString();

const fresh = () => ({
  nextId: 1,
  nextMessage: 1,
  agents: [],
  script: 'full',
  balance: { balance_usd_cents: 500, balance_local: 4.0, currency_symbol: '$' },
});

const stateOf = (ws) => (ws.store.developerAgents ??= fresh());

const publicAgent = ({ messages: _m, ...agent }) => structuredClone(agent);

function agentOf(ctx) {
  const agent = stateOf(ctx.workspace).agents.find((a) => a.id === Number(ctx.params.id) && a.user_id === ctx.user.id);
  if (!agent) throw notFound('No such agent.');
  return agent;
}

function message(state, role, content, mentions = []) {
  return { id: state.nextMessage++, role, content, mentions, created_at: now() };
}

export function register({ router }) {
  router.get('/api/developer/credit-balance', (ctx) => ({ ...stateOf(ctx.workspace).balance }));

  router.post('/api/developer/agents', (ctx) => {
    const { mode, extension_id: extensionId } = ctx.body;
    if (typeof mode !== 'string' || !mode) throw invalid({ mode: ['The mode field is required.'] });
    if (!Number.isInteger(extensionId)) throw invalid({ extension_id: ['The extension id field is required.'] });
    const state = stateOf(ctx.workspace);
    const agent = {
      id: state.nextId++,
      mode,
      extension_id: extensionId,
      user_id: ctx.user.id,
      status: 'active',
      created_at: now(),
      messages: [],
    };
    state.agents.push(agent);
    return { data: publicAgent(agent) };
  });

  router.get('/api/developer/agents/:id', (ctx) => {
    const agent = agentOf(ctx);
    return { data: { ...publicAgent(agent), messages: structuredClone(agent.messages) } };
  });

  router.post('/api/developer/agents/:id/messages', (ctx) => {
    const agent = agentOf(ctx);
    const { content, mentions, step_context: step } = ctx.body;
    if (typeof content !== 'string' || !content.trim()) throw invalid({ content: ['The content field is required.'] });
    if (mentions !== undefined && !Array.isArray(mentions)) throw invalid({ mentions: ['The mentions must be a list.'] });
    if (step !== undefined && step !== null && typeof step !== 'string')
      throw invalid({ step_context: ['The step context must be text.'] });
    const state = stateOf(ctx.workspace);
    const script = developerAgentScript(state.script);
    if (!script.steps) return Reply.json(script.status, script.body);
    agent.messages.push(message(state, 'user', content, mentions ?? []));
    if (script.balance) state.balance = { ...script.balance };
    return Reply.stream(script.status, script.headers, async (res, signal) => {
      for (const step of script.steps) {
        if (step.delayMs && !(await sleep(step.delayMs, signal))) return;
        if (signal.aborted) return;
        res.write(step.bytes);
      }
      agent.messages.push(message(state, 'assistant', script.reply));
    });
  });
}

// Control: the next reply's script, the balance, and a brief of the developer
// context with the fields a test needs (the side events name one).
export function control({ router, ControlError, object, workspace }) {
  router.post('/control/sse/agent', (ctx) => {
    const { script, workspace: ref } = object(ctx.body);
    if (!DEVELOPER_AGENT_SCRIPTS.includes(script)) throw new ControlError(`script must be one of ${DEVELOPER_AGENT_SCRIPTS.join(', ')}`);
    stateOf(workspace(ref)).script = script;
    return { script };
  });

  router.put('/control/developer-agents/balance', (ctx) => {
    const { workspace: ref, ...fields } = object(ctx.body);
    if (!Number.isInteger(fields.balance_usd_cents)) throw new ControlError('balance_usd_cents must be a whole number');
    const state = stateOf(workspace(ref));
    state.balance = { ...state.balance, ...fields };
    return { balance: { ...state.balance } };
  });

  // `context` "tenant" puts it among the workspace builder's briefs, else the developer's.
  router.put('/control/developer-agents/briefs/:id', (ctx) => {
    const { workspace: ref, context = 'developer', ...fields } = object(ctx.body);
    const id = Number(ctx.params.id);
    if (!Number.isInteger(id)) throw new ControlError('the brief id is a whole number');
    if (!['developer', 'tenant'].includes(context)) throw new ControlError('context must be developer or tenant');
    const ws = workspace(ref);
    const briefs = context === 'tenant' ? ws.store.extensionBuilder.builds : ws.store.developerStudio.briefs;
    let brief = briefs.find((b) => b.id === id);
    if (!brief) {
      brief =
        context === 'tenant'
          ? seededBuild(id, fields.name ?? `Brief ${id}`, fields.status ?? 'drafting')
          : { id, name: `Brief ${id}`, description: '', status: 'drafting', archived: false, created_at: now() };
      briefs.push(brief);
    }
    Object.assign(brief, structuredClone(fields), { id, updated_at: now() });
    return { brief: structuredClone(brief) };
  });
}
