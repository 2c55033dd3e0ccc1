import { beforeAll, describe, expect, it } from 'vitest'
import { i18n } from '@core/i18n'
import {
  chooseActionType,
  fullTriggerConfig,
  nextStepId,
  readFlow,
  rowsToObject,
  validateFlow,
  writeFlow,
  type FlowDocument,
  type FlowSource,
} from './flowDocument'
import { flooredDelay, makeSentence } from './sentence'
import { useListenersLang } from './lang'

beforeAll(() => useListenersLang())

const sentence = () => makeSentence({ t: (k, v) => i18n.global.t(k, v ?? {}), te: (k) => i18n.global.te(k) })
const texts = (source: FlowSource, maxSteps?: number) =>
  sentence()
    .sentenceSegments(source, { maxSteps })
    .map((s) => [s.verb, s.text].filter(Boolean).join(' '))

const trigger = (config: Record<string, unknown>, extra: Record<string, unknown> = {}) => ({
  id: 'trigger_1',
  type: 'trigger',
  label: 'Trigger',
  position: { x: 250, y: 50 },
  config,
  ...extra,
})
const node = (id: string, type: string, extra: Record<string, unknown> = {}) => ({
  id,
  type,
  label: id,
  position: { x: 250, y: 200 },
  config: {},
  ...extra,
})
const chain = (count: number) => ({
  nodes: [trigger({}), ...Array.from({ length: count }, (_, i) => node(`delay_${101 + i}`, 'delay', { config: { delay_seconds: 60 } }))],
  edges: Array.from({ length: count }, (_, i) => ({
    id: `e${i}`,
    from: i === 0 ? 'trigger_1' : `delay_${100 + i}`,
    to: `delay_${101 + i}`,
  })),
})
const read = (source: FlowSource, flow?: unknown) => (flow === undefined ? readFlow(source) : readFlow(source, flow))
const written = (source: FlowSource, flow?: unknown) => writeFlow(read(source, flow))
const byId = (doc: FlowDocument, id: string) => doc.nodes.find((n) => n.id === id)
const welcome = {
  version: 1,
  nodes: [
    { id: 'trigger', type: 'trigger', config: { entity_type: 'newsletter_subscriber', events: ['created'] } },
    { id: 'coupon', type: 'action', config: { action_type: 'tool', tool_name: 'createShopCoupon' } },
    {
      id: 'email',
      type: 'notify',
      config: { channel: 'email', recipient: '{{trigger_data.email}}', title: 'Hi', message: 'Code {{coupon.data.code}}' },
    },
  ],
  edges: [
    { id: 'e1', from: 'trigger', to: 'coupon' },
    { id: 'e2', from: 'coupon', to: 'email' },
  ],
}
const welcomeListener = { trigger_type: 'entity_event', trigger_config: { entity_type: 'newsletter_subscriber', events: ['created'] } }

// Each row: what is read or written from a stored listener or flow, and what it must give.
const CASES: [string, () => unknown, unknown][] = [
  [
    'no nodes: one trigger from the listener, written whole',
    () => written({ trigger_type: 'schedule', trigger_config: { frequency: 'daily' } }, null),
    {
      version: '1.0',
      variables: {},
      nodes: [trigger({ trigger_type: 'schedule', trigger_config: { frequency: 'daily' } })],
      edges: [],
    },
  ],
  [
    'the listener’s trigger wins over the node’s, other keys stay',
    () =>
      read(
        { trigger_type: 'webhook', trigger_config: {} },
        { nodes: [trigger({ trigger_type: 'schedule', trigger_config: { frequency: 'daily' }, note: 'x' })] },
      ).nodes[0].config,
    { trigger_type: 'webhook', trigger_config: {}, note: 'x' },
  ],
  [
    'a listener without a trigger type resets the node to manual',
    () => read({}, { nodes: [trigger({ trigger_type: 'schedule', trigger_config: { frequency: 'daily' } })] }).nodes[0].config,
    { trigger_type: 'manual', trigger_config: {} },
  ],
  [
    'a legacy edge is read with an id and written with from and to',
    () => written({}, { nodes: [trigger({}), node('a', 'delay')], edges: [{ source: 'trigger_1', target: 'a' }] }).edges,
    [{ id: 'e_trigger_1_a', from: 'trigger_1', to: 'a' }],
  ],
  [
    'an edge to a node that is gone disappears',
    () => written({}, { nodes: [trigger({}), node('a', 'delay')], edges: [{ id: 'x', from: 'a', to: 'gone_9' }] }).edges,
    [],
  ],
  [
    'nodes without a place, or at (0, 0), go down the column by their index',
    () =>
      read({}, { nodes: [trigger({}), { id: 'b', type: 'delay' }, { id: 'c', type: 'delay', position: { x: 0, y: 0 } }] }).nodes.map(
        (n) => n.position,
      ),
    [
      { x: 250, y: 50 },
      { x: 250, y: 180 },
      { x: 250, y: 310 },
    ],
  ],
  [
    'labels fall back to the type’s default, else the type',
    () =>
      read({}, { nodes: [trigger({}), { id: 'a', type: 'ai_step' }, { id: 'x', type: 'custom_x' }] }).nodes.map((n) => [n.type, n.label]),
    [
      ['trigger', 'Trigger'],
      ['ai_step', 'AI Step'],
      ['custom_x', 'custom_x'],
    ],
  ],
  [
    'config keys another writer added survive an edit of the node',
    () => {
      const config = { channel: 'email', recipient: '{{trigger_data.email}}', message: 'Hi', title: 'Subject', x_custom: { a: 1 } }
      const doc = read({}, { nodes: [trigger({}), node('n', 'notify', { config })] })
      byId(doc, 'n')!.label = 'Tell them'
      return byId(writeFlow(doc), 'n')
    },
    {
      id: 'n',
      type: 'notify',
      label: 'Tell them',
      position: { x: 250, y: 200 },
      config: { channel: 'email', recipient: '{{trigger_data.email}}', message: 'Hi', title: 'Subject', x_custom: { a: 1 } },
    },
  ],
  [
    'variables are written as read, and as {} when absent',
    () => [written({}, { variables: { x: 1 }, nodes: [trigger({})] }).variables, written({}, { nodes: [trigger({})] }).variables],
    [{ x: 1 }, {}],
  ],
  [
    'branch handles are kept; a null handle and an empty label are left out',
    () =>
      written(
        {},
        {
          nodes: [trigger({}), node('c', 'condition'), node('y', 'delay'), node('n', 'delay')],
          edges: [
            { id: 'a', from: 'trigger_1', to: 'c', sourceHandle: null, label: '' },
            { id: 'b', from: 'c', to: 'y', sourceHandle: 'yes' },
            { id: 'd', from: 'c', to: 'n', sourceHandle: 'no', label: 'otherwise' },
          ],
        },
      ).edges,
    [
      { id: 'a', from: 'trigger_1', to: 'c' },
      { id: 'b', from: 'c', to: 'y', sourceHandle: 'yes' },
      { id: 'd', from: 'c', to: 'n', sourceHandle: 'no', label: 'otherwise' },
    ],
  ],
  [
    'another module’s welcome offer reads, places its nodes and writes version "1.0" without errors',
    () => {
      const doc = written(welcomeListener, welcome)
      return {
        version: doc.version,
        positions: doc.nodes.map((n) => [n.position.x, n.position.y]),
        trigger: doc.nodes[0].config,
        errors: validateFlow(doc, { mode: 'written' }).filter((i) => i.level === 'error'),
      }
    },
    {
      version: '1.0',
      positions: [
        [250, 50],
        [250, 180],
        [250, 310],
      ],
      trigger: { entity_type: 'newsletter_subscriber', events: ['created'], ...welcomeListener },
      errors: [],
    },
  ],
  [
    'a flat trigger config reads as a sentence and keeps its keys beside the listener’s trigger',
    () => {
      const flow = { nodes: [trigger({ trigger_type: 'entity_event', entity_type: 'deal', events: ['updated'] })] }
      return [texts({ flow_schema: flow })[0], read({}, flow).nodes[0].config]
    },
    ['When a deal is updated', { trigger_type: 'manual', trigger_config: {}, entity_type: 'deal', events: ['updated'] }],
  ],
  [
    'a repeated node id is renamed and edges keep the first node',
    () => {
      const doc = written(
        {},
        { nodes: [trigger({}), node('a', 'delay'), node('a', 'notify')], edges: [{ id: 'e', from: 'trigger_1', to: 'a' }] },
      )
      return [doc.nodes.map((n) => [n.id, n.type]), doc.edges]
    },
    [
      [
        ['trigger_1', 'trigger'],
        ['a', 'delay'],
        ['a_dup1', 'notify'],
      ],
      [{ id: 'e', from: 'trigger_1', to: 'a' }],
    ],
  ],
  [
    'a new step’s id goes above the ids already stored',
    () => [
      nextStepId([{ id: 'action_101' }, { id: 'action_102' }, { id: 'notify_140' }], 'action'),
      nextStepId([{ id: 'trigger_1' }], 'ai_step'),
    ],
    ['action_103', 'ai_step_101'],
  ],
  [
    'a delay: the sentence rounds, the card cuts down',
    () => [
      texts({ flow_schema: { nodes: [trigger({}), node('d', 'delay', { config: { delay_seconds: 7200 } })] } })[1],
      flooredDelay(7200),
      texts({ flow_schema: { nodes: [trigger({}), node('d', 'delay', { config: { delay_seconds: 90 } })] } })[1],
      flooredDelay(90),
    ],
    ['Wait 2h', '2h', 'Wait 2m', '1m'],
  ],
  [
    'a trigger change writes all eight keys, the stored values over the defaults',
    () => fullTriggerConfig({ frequency: 'daily', extra: 'kept out' }),
    {
      entity_type: 'contact',
      events: ['created'],
      frequency: 'daily',
      cron: '',
      route_pattern: '',
      method_filter: 'ALL',
      from_pattern: '',
      subject_contains: '',
    },
  ],
  [
    'choosing a browser session fills its defaults, keeping what is set',
    () => [chooseActionType({}, 'browser_session'), chooseActionType({ poll_seconds: 30, session_tools: ['web_read'] }, 'browser_session')],
    [
      {
        action_type: 'browser_session',
        session_tools: ['web_search', 'web_read', 'create_document'],
        poll_seconds: 15,
        max_wait_seconds: 900,
      },
      { action_type: 'browser_session', session_tools: ['web_read'], poll_seconds: 30, max_wait_seconds: 900 },
    ],
  ],
  [
    'mapping rows lacking a name or a source are not stored',
    () =>
      rowsToObject([
        ['a', '{{x}}'],
        ['', 'y'],
        ['b', ''],
      ]),
    { a: '{{x}}' },
  ],
  [
    'six chained steps show four and "+2 more"; a lone trigger "No steps yet"',
    () => [texts({ flow_schema: chain(6) }), texts({ flow_schema: { nodes: [trigger({})] } })],
    [
      ['When you run it', 'Wait 1m', 'Wait 1m', 'Wait 1m', 'Wait 1m', '+2 more'],
      ['When you run it', 'No steps yet'],
    ],
  ],
]

describe('the flow document', () => {
  it.each(CASES)('%s', (_name, actual, expected) => {
    expect(actual()).toEqual(expected)
  })

  it('reads what it wrote back the same, for every stored form above', () => {
    for (const flow of [
      welcome,
      chain(3),
      { nodes: [trigger({}), { id: 'b', type: 'delay' }], edges: [{ source: 'trigger_1', target: 'b' }] },
    ]) {
      const once = written(welcomeListener, flow)
      expect(writeFlow(readFlow(welcomeListener, once))).toEqual(once)
      expect(validateFlow(once, { mode: 'written' }).filter((i) => i.level === 'error')).toEqual([])
    }
  })
})

describe('checking a flow', () => {
  const codes = (doc: unknown, mode: 'written' | 'stored' = 'stored', level?: string) =>
    validateFlow(doc, { mode })
      .filter((i) => !level || i.level === level)
      .map((i) => `${i.level}:${i.code}@${i.path}`)

  it.each([
    ['not an object', [], 'written', ['error:not_object@']],
    [
      'a stored version 1 is fine, a written one is not',
      { version: 1, variables: {}, nodes: [], edges: [] },
      'written',
      ['error:version@version'],
    ],
    [
      'a written node lacks its label, position and config',
      { version: '1.0', variables: {}, nodes: [{ id: 'trigger_1', type: 'trigger' }], edges: [] },
      'written',
      ['error:node_label@nodes[0].label', 'error:node_position@nodes[0].position', 'error:node_config@nodes[0].config'],
    ],
    [
      'duplicate ids, legacy and dangling edges, empty edge fields',
      {
        version: '1.0',
        variables: {},
        nodes: [trigger({}), trigger({})],
        edges: [
          { id: 'e', from: 'trigger_1', to: 'trigger_1', label: '' },
          { id: 'e', source: 'trigger_1', target: 'x', sourceHandle: null },
        ],
      },
      'written',
      [
        'error:duplicate_node@nodes[1].id',
        'error:empty_field@edges[0].label',
        'error:duplicate_edge@edges[1].id',
        'error:legacy_edge@edges[1]',
        'error:dangling_edge@edges[1].to',
        'error:empty_field@edges[1].sourceHandle',
      ],
    ],
  ] as const)('%s', (_name, doc, mode, expected) => {
    expect(codes(doc, mode, 'error')).toEqual(expected)
  })

  it('warns of what other writers leave, without failing', () => {
    const doc = {
      nodes: [
        { id: 't', type: 'trigger', config: { entity_type: 'deal' } },
        { id: 't2', type: 'trigger', config: { trigger_type: 'sometimes', trigger_config: { frequency: 'hourly' } } },
        node('a', 'delay', { config: { delay_seconds: -5 } }),
        node('b', 'webhook_out', { config: { url: 'ftp://x', method: 'GET', body: 'x' } }),
        node('c', 'mystery'),
        node('d', 'ai_step', { config: { prompt: 'Hi {{trigger_data.name', max_iterations: 9 } }),
      ],
      edges: [{ id: 'e', from: 't', to: 'a', sourceHandle: 'yes' }],
    }
    expect(codes(doc, 'stored', 'warning')).toEqual([
      'warning:handle_on_plain_step@edges[0].sourceHandle',
      'warning:several_triggers@nodes',
      'warning:flat_trigger_config@nodes[0].config',
      'warning:unknown_trigger_type@nodes[1].config.trigger_type',
      'warning:short_trigger_config@nodes[1].config.trigger_config',
      'warning:out_of_range@nodes[1].config.trigger_config.frequency',
      'warning:out_of_range@nodes[2].config.delay_seconds',
      'warning:out_of_range@nodes[3].config.method',
      'warning:out_of_range@nodes[3].config.url',
      'warning:out_of_range@nodes[3].config.body',
      'warning:unknown_type@nodes[4].type',
      'warning:out_of_range@nodes[5].config.max_iterations',
      'warning:unclosed_placeholder@nodes[5].config.prompt',
    ])
    expect(codes(doc, 'stored', 'error')).toEqual([])
    expect(codes({ nodes: [node('a', 'delay')], edges: [] }, 'stored', 'warning')).toEqual(['warning:no_trigger@nodes'])
  })

  it('lists the problems that keep a flow from running, with the label and the missing branch', () => {
    const doc = read(
      {},
      {
        nodes: [
          trigger({}),
          node('act', 'action', { label: 'Look up' }),
          node('ai', 'ai_step', { label: '', config: { prompt: '  ' } }),
          node('yes_only', 'condition', { label: 'Big?' }),
          node('none', 'condition', { label: 'Small?' }),
          node('tell', 'notify', { label: 'Tell', config: { recipient: '' } }),
          node('hook', 'webhook_out', { label: 'Post', config: {} }),
          node('fine', 'action', { label: 'Task', config: { action_type: 'run_task' } }),
          node('loose', 'delay', { label: 'Loose' }),
        ],
        edges: [
          { from: 'trigger_1', to: 'act' },
          { from: 'act', to: 'ai' },
          { from: 'ai', to: 'yes_only' },
          { from: 'yes_only', to: 'none', sourceHandle: 'yes' },
          { from: 'act', to: 'tell' },
          { from: 'tell', to: 'hook' },
          { from: 'hook', to: 'fine' },
        ],
      },
    )
    expect(
      validateFlow(writeFlow(doc), { mode: 'written' })
        .filter((i) => i.level !== 'warning')
        .map((i) => [i.level, i.code, i.params]),
    ).toEqual([
      ['problem', 'validation_action_no_tool', { label: 'Look up' }],
      ['problem', 'validation_ai_no_prompt', { label: 'AI Step' }],
      ['problem', 'validation_condition_missing_branch', { label: 'Big?', missing: 'No' }],
      ['problem', 'validation_condition_no_branches', { label: 'Small?' }],
      ['problem', 'validation_notify_no_recipient', { label: 'Tell' }],
      ['problem', 'validation_webhook_no_url', { label: 'Post' }],
      ['problem', 'validation_orphan', { label: 'Loose' }],
    ])
  })
})
