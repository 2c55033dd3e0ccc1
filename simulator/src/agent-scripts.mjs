// The reply scripts of the agent engine. A script turns a post into steps
// [{after_ms, event}] played on the chat's channel; a reply is zero or more
// events, then one terminal event (finish, error, ai_disabled,
// credit_depleted) followed by done, or it stops with maintenance or
// clarification_needed. A finish without full_content gets the concatenated
// fragments from the engine.

export const TERMINAL = new Set(['finish', 'error', 'ai_disabled', 'credit_depleted']);
export const STOPPING = new Set(['maintenance', 'clarification_needed']);

/** Deterministic 32-bit generator, so every run streams the same chunks at the same pace. */
export function seeded(seed) {
  let state = seed >>> 0 || 1;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

/** Text as `content` fragments of 1-3 words, 30-60 ms apart. */
export function chunked(text, random, { gap = () => 30 + Math.floor(random() * 31) } = {}) {
  const words = text.split(/(?<= )/);
  const steps = [];
  for (let i = 0; i < words.length;) {
    const take = 1 + Math.floor(random() * 3);
    steps.push({ after_ms: gap(), event: { type: 'content', content: words.slice(i, i + take).join('') } });
    i += take;
  }
  return steps;
}

const at = (after_ms, event) => ({ after_ms, event });
const finish = (fields = {}) => at(40, { type: 'finish', ...fields });
const toolPause = (random) => 300 + Math.floor(random() * 501);

const ADA = { id: 42, display_name: 'Ada Lovelace' };
const SEARCHED = [
  ADA,
  ...['Alan Turing', 'Grace Hopper', 'Edsger Dijkstra', 'Barbara Liskov', 'Donald Knuth', 'Frances Allen'].map((name, i) => ({
    id: 50 + i,
    display_name: name,
  })),
];

function rates() {
  const carriers = ['royal_mail', 'dhl', 'ups', 'fedex', 'dpd'];
  return Array.from({ length: 25 }, (_, i) => ({
    carrier_code: carriers[i % carriers.length],
    carrier_logo: null,
    service_name: `Service ${i + 1}`,
    delivery_days: 1 + (i % 7),
    currency: 'GBP',
    price: Math.round((12.5 + i * 1.75) * 100) / 100,
  }));
}

/**
 * Named scripts: (post, random) -> {steps, needsClarification?}. `post` is
 * {content, body, chat}.
 */
export const SCRIPTS = {
  greeting: () => ({
    steps: [
      at(0, { type: 'thinking', iteration: 1 }),
      at(40, { type: 'content', content: 'Hi! ' }),
      at(40, { type: 'content', content: 'How can I help?' }),
      finish({ iterations: 1, tools_executed: 0 }),
    ],
  }),
  text: (_post, random) => ({
    steps: [
      at(0, { type: 'thinking', iteration: 1, complexity: 'simple', model: 'sim-small', status: 'Reading your workspace' }),
      ...chunked('Here is a short answer from the simulated agent, streamed a few words at a time.', random),
      finish({ iterations: 1, tools_executed: 0, remaining_balance_usd_cents: 1234, remaining_balance_local: 9.876 }),
    ],
  }),
  // the same text, one fragment every 5 s, for messages typed while it streams
  slow: (_post, random) => ({
    steps: [
      at(0, { type: 'thinking', iteration: 1 }),
      ...chunked('A slow answer that takes its time.', random, { gap: () => 5000 }),
      finish({ iterations: 1, tools_executed: 0 }),
    ],
  }),
  'contact-lookup': (_post, random) => ({
    steps: [
      at(0, { type: 'thinking', iteration: 1 }),
      at(40, { type: 'tool_start', tool: 'searchContacts' }),
      at(toolPause(random), { type: 'tool_result', tool: 'searchContacts', success: true, iteration: 1, result: { contacts: SEARCHED } }),
      at(40, { type: 'thinking', iteration: 2 }),
      at(40, { type: 'tool_start', tool: 'openContact' }),
      at(toolPause(random), {
        type: 'tool_result',
        tool: 'openContact',
        success: true,
        iteration: 2,
        result: {
          action: 'open_entity',
          entity_type: 'contact',
          entity_id: 42,
          entity_data: { id: 42, name: 'Ada Lovelace', company: 'Analytical Ltd' },
        },
      }),
      at(40, { type: 'content', content: 'I opened [Ada Lovelace](wvo://contact/42).' }),
      finish({ iterations: 2, tools_executed: 2, primary_entity: { type: 'contact', id: 42 } }),
    ],
  }),
  'browser-session': (post, random) => {
    const success = post.body?.content !== 'fail';
    return {
      steps: [
        at(0, { type: 'tool_start', tool: 'browseWeb' }),
        at(toolPause(random), {
          type: 'tool_result',
          tool: 'browseWeb',
          success,
          iteration: 1,
          result: { session_id: 'bs-9' },
          ui: {
            refresh: [
              { type: 'browser_session', id: 'bs-9', action: 'open_tab' },
              { type: 'contact', id: '42', action: 'refresh' },
            ],
          },
        }),
        at(40, { type: 'content', content: 'I looked it up in the browser.' }),
        finish({ iterations: 1, tools_executed: 1 }),
      ],
    };
  },
  confirmation: () => ({
    steps: [
      at(0, { type: 'thinking', iteration: 1 }),
      at(40, { type: 'tool_start', tool: 'sendEmail' }),
      at(40, {
        type: 'pending_action',
        action: 'send_email',
        tool: 'sendEmail',
        summary: {
          heading: 'Send email',
          icon: 'mdi-email-outline',
          preview: { to: 'ada@example.test', subject: 'Hi', body: 'Hello Ada' },
        },
      }),
      finish({ iterations: 1, tools_executed: 0, full_content: '' }),
    ],
  }),
  'confirmation-accepted': () => ({
    steps: [
      at(0, { type: 'thinking', iteration: 1 }),
      at(40, { type: 'tool_result', tool: 'sendEmail', success: true, iteration: 1 }),
      at(40, { type: 'content', content: 'Sent.' }),
      finish({ iterations: 1, tools_executed: 1 }),
    ],
  }),
  'confirmation-rejected': () => ({
    steps: [at(0, { type: 'content', content: "OK, I won't send it." }), finish({ iterations: 0, tools_executed: 0 })],
  }),
  question: () => ({
    steps: [
      at(0, { type: 'agent_question', prompt: 'Which inbox?', options: ['Sales', 'Support'], fields: [], allow_free_text: false }),
      at(40, { type: 'content', content: 'Which inbox?' }),
      finish({ full_content: 'Which inbox?' }),
    ],
  }),
  'blocked-tool': () => ({
    steps: [
      at(0, {
        type: 'tool_blocked',
        tool: 'deleteContact',
        label: 'Delete contact',
        risk: 'destructive',
        can_enable: true,
        message: 'This tool is switched off for your workspace.',
      }),
      finish({ full_content: '' }),
    ],
  }),
  clarification: () => ({
    steps: [
      at(0, {
        type: 'clarification_needed',
        clarification_type: 'candidates',
        candidates: [
          { bundle: 'crm', description: 'Contacts and deals' },
          { bundle: 'mail', description: 'Email' },
        ],
        confidence: 0.42,
      }),
    ],
  }),
  'clarification-on-post': () => ({ steps: [], needsClarification: true }),
  workers: (post) => {
    const plan = post.body?.content === 'one step' ? ['Collect invoices'] : ['Collect invoices', 'Summarise'];
    return {
      workerTree: true,
      steps: [
        at(0, { type: 'worker_tree_spawned', master_id: 'm1', root_task_uuid: 'r1', slave_count: 3, permission_denials: 0, plan }),
        at(60, { type: 'worker_progress', completed: 1, total: 3 }),
        at(60, { type: 'worker_tool_result', permission_denied: true }),
        at(60, { type: 'worker_progress', completed: 3, total: 3 }),
        at(40, { type: 'content', content: 'The workers are done.' }),
        finish({ iterations: 1, tools_executed: 0 }),
      ],
    };
  },
  artifacts: () => ({
    steps: [
      at(0, {
        type: 'artifacts',
        artifacts: [
          { type: 'file', id: 88, filename: 'report.pdf', file_type: 'pdf' },
          { type: 'invoice', id: 7, name: 'INV-007' },
        ],
      }),
      at(40, { type: 'content', content: 'Here are your documents.' }),
      finish({ iterations: 1, tools_executed: 0 }),
    ],
  }),
  rates: () => ({
    steps: [
      at(0, { type: 'tool_start', tool: 'getShippingRates' }),
      at(200, {
        type: 'tool_result',
        tool: 'getShippingRates',
        success: true,
        iteration: 1,
        result: {
          rates_card: {
            origin: { postal_code: 'SW1A 1AA', country_code: 'GB' },
            destination: { postal_code: '10001', country_code: 'US' },
            parcels: [{ length: 30, width: 20, height: 10, distance_unit: 'cm', weight: 2, mass_unit: 'kg' }],
            rates: rates(),
            total_count: 25,
          },
        },
      }),
      finish({ iterations: 1, tools_executed: 1, full_content: '' }),
    ],
  }),
  tasks: () => ({
    steps: [
      at(0, { type: 'tool_start', tool: 'createTask' }),
      at(200, {
        type: 'tool_result',
        tool: 'createTask',
        success: true,
        iteration: 1,
        result: { entity_link: { id: 77, name: 'Call Ada' } },
      }),
      at(40, { type: 'tool_start', tool: 'revertTaskToDraft' }),
      at(200, { type: 'tool_result', tool: 'revertTaskToDraft', success: true, iteration: 1, result: { success: true, task: { id: 77 } } }),
      finish({ iterations: 1, tools_executed: 2, full_content: '' }),
    ],
  }),
  'merge-resolution': (post) => ({
    steps: [
      at(0, { type: 'tool_start', tool: 'resolveMergeConflict' }),
      at(100, {
        type: 'tool_result',
        tool: 'resolveMergeConflict',
        success: true,
        iteration: 1,
        result: { action: 'update_conflict_resolution', conflict_id: post.body?.conflict ?? 'mc-1', field: 'email', choice: 'use_source' },
      }),
      finish({ iterations: 1, tools_executed: 1, full_content: '' }),
    ],
  }),
  'model-error': () => ({
    steps: [at(0, { type: 'thinking', iteration: 1 }), at(40, { type: 'error', error: 'Model overloaded', message: 'Model overloaded' })],
  }),
  'conversation-limit': () => ({
    steps: [
      at(0, {
        type: 'error',
        error: 'Conversation limit reached',
        message: 'This conversation has reached its limit.',
        action: 'new_agent',
      }),
    ],
  }),
  'ai-disabled': () => ({ steps: [at(0, { type: 'ai_disabled', message: 'AI is switched off for this workspace.' })] }),
  'credit-depleted': () => ({ steps: [at(0, { type: 'credit_depleted' })] }),
  maintenance: () => ({ steps: [at(0, { type: 'maintenance' })] }),
  silence: () => ({ steps: [] }),
  // one fragment a minute for 200 s, then finish: never quiet for 90 s
  'slow-trickle': () => ({
    steps: [
      at(0, { type: 'content', content: 'Still ' }),
      at(60_000, { type: 'content', content: 'working ' }),
      at(60_000, { type: 'content', content: 'on ' }),
      at(60_000, { type: 'content', content: 'it.' }),
      finish({ iterations: 1, tools_executed: 0 }),
    ],
  }),
  'big-chunk': () => {
    const text = 'A long paragraph. '.repeat(56).slice(0, 1000);
    return { steps: [at(0, { type: 'content', content: text }), at(2000, { type: 'finish', iterations: 1, tools_executed: 0 })] };
  },
};

export const SCRIPT_NAMES = Object.keys(SCRIPTS);

/** The script a post gets when the control plane chose none. */
export function defaultScript(body, marker) {
  const content = typeof body?.content === 'string' ? body.content : '';
  if (content === marker) return 'greeting';
  const named = /^\/sim\s+(\S+)/.exec(content);
  if (named && SCRIPTS[named[1]]) return named[1];
  if (body?.pending_action_response === 'accept') return 'confirmation-accepted';
  if (body?.pending_action_response === 'reject') return 'confirmation-rejected';
  return 'text';
}
