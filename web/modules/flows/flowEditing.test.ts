import { describe, expect, it } from 'vitest'
import type { FlowEdge, FlowNode } from './flowDocument'
import {
  addModePrompt,
  addStep,
  curlLine,
  deleteStep,
  htmlToText,
  joinDelay,
  parsePayload,
  routeRows,
  rowFilter,
  schemaFields,
  splitDelay,
  tailOf,
  textToHtml,
  toolRows,
  toolTitle,
  variableRows,
} from './flowEditing'

const node = (id: string, type: string, y = 50): FlowNode => ({ id, type, label: id, position: { x: 250, y }, config: {} })
const edge = (from: string, to: string, sourceHandle?: string): FlowEdge => ({
  id: `e_${from}_${to}`,
  from,
  to,
  ...(sourceHandle ? { sourceHandle } : {}),
})

describe('adding steps', () => {
  it('chains three steps under a fresh trigger, each 120 pixels lower', () => {
    let nodes = [node('trigger_1', 'trigger')]
    let edges: FlowEdge[] = []
    for (let i = 0; i < 3; i += 1) {
      const added = addStep(nodes, edges, 'delay')
      nodes = [...nodes, added.node]
      edges = [...edges, added.edge!]
    }
    expect(nodes.map((n) => [n.id, n.position.y])).toEqual([
      ['trigger_1', 50],
      ['delay_101', 170],
      ['delay_102', 290],
      ['delay_103', 410],
    ])
    expect(edges.map((e) => `${e.from}>${e.to}`)).toEqual(['trigger_1>delay_101', 'delay_101>delay_102', 'delay_102>delay_103'])
  })

  it('takes "no" after a condition with its "yes", then follows the "yes" branch', () => {
    const nodes = [node('trigger_1', 'trigger'), node('condition_101', 'condition', 170), node('notify_101', 'notify', 290)]
    const edges = [edge('trigger_1', 'condition_101'), edge('condition_101', 'notify_101', 'yes')]
    const first = addStep(nodes, edges, 'delay')
    expect(first.edge).toMatchObject({ from: 'condition_101', to: 'delay_101', sourceHandle: 'no' })
    const second = addStep([...nodes, first.node], [...edges, first.edge!], 'delay')
    expect(second.edge).toMatchObject({ from: 'notify_101', to: 'delay_102' })
    expect(second.edge?.sourceHandle).toBeUndefined()
  })

  it('gives an id above the stored ones and stops at a cycle', () => {
    const nodes = [node('trigger_1', 'trigger'), node('delay_101', 'delay'), node('delay_106', 'delay')]
    const edges = [edge('trigger_1', 'delay_101'), edge('delay_101', 'delay_106'), edge('delay_106', 'delay_101')]
    expect(tailOf(nodes, edges)?.id).toBe('delay_106')
    expect(addStep(nodes, edges, 'delay').node.id).toBe('delay_107')
  })

  it('places a step without a trigger by the node count and connects nothing', () => {
    const added = addStep([node('a', 'delay'), node('b', 'delay')], [], 'notify')
    expect(added.node.position).toEqual({ x: 250, y: 290 })
    expect(added.edge).toBeNull()
  })
})

describe('deleting steps', () => {
  const chain = [node('trigger_1', 'trigger'), node('a', 'delay'), node('b', 'delay'), node('c', 'delay')]
  const cases: { name: string; edges: FlowEdge[]; id: string; want: string[] }[] = [
    {
      name: 'the middle of a chain joins its neighbours',
      edges: [edge('trigger_1', 'a'), edge('a', 'b'), edge('b', 'c')],
      id: 'b',
      want: ['trigger_1>a', 'a>c'],
    },
    {
      name: 'a step with two outgoing edges leaves no bridge',
      edges: [edge('trigger_1', 'a'), edge('a', 'b'), edge('a', 'c')],
      id: 'a',
      want: [],
    },
    {
      name: 'neighbours already joined get no second edge',
      edges: [edge('trigger_1', 'a'), edge('a', 'b'), edge('b', 'c'), edge('a', 'c')],
      id: 'b',
      want: ['trigger_1>a', 'a>c'],
    },
    {
      name: 'a step between the same node both ways leaves no loop',
      edges: [edge('a', 'b'), edge('b', 'a')],
      id: 'b',
      want: [],
    },
  ]
  it.each(cases)('$name', ({ edges, id, want }) => {
    const result = deleteStep(chain, edges, id)
    expect(result.nodes.map((n) => n.id)).not.toContain(id)
    expect(result.edges.map((e) => `${e.from}>${e.to}`)).toEqual(want)
  })

  it('keeps the branch of the edge it bridges from and never deletes the trigger', () => {
    const nodes = [node('trigger_1', 'trigger'), node('cond', 'condition'), node('x', 'delay'), node('y', 'delay')]
    const edges = [edge('trigger_1', 'cond'), edge('cond', 'x', 'no'), edge('x', 'y')]
    expect(deleteStep(nodes, edges, 'x').edges).toContainEqual({ id: 'e_cond_y', from: 'cond', to: 'y', sourceHandle: 'no' })
    expect(deleteStep(nodes, edges, 'trigger_1').nodes).toHaveLength(4)
  })
})

describe('texts built from a flow', () => {
  it('lists only types and labels in the add-mode prompt', () => {
    const text = addModePrompt(
      [
        { type: 'trigger', label: 'Trigger' },
        { type: 'webhook_out', label: 'Post it' },
      ],
      'send a mail',
    )
    expect(text).toBe(
      'KEEP the existing trigger and all current nodes intact. ADD new steps that extend the existing flow. Current nodes:\n' +
        '- trigger "Trigger"\n- webhook_out "Post it"\n\nNew steps to add: send a mail',
    )
  })

  it.each([
    ['ext_dialer__send_sms', 'Send Sms'],
    ['createContact', 'Create Contact'],
    ['search_web2Results', 'Search Web2 Results'],
    ['ext_x__', 'Ext X'],
  ])('titles tool %s as %s', (name, title) => expect(toolTitle(name)).toBe(title))
})

describe('the terminal line for a webhook', () => {
  it.each([
    ['https://sim.test/hooks/abc', `curl -X POST 'https://sim.test/hooks/abc'`],
    ["https://sim.test/hooks/a'b", `curl -X POST 'https://sim.test/hooks/a'\\''b'`],
    ['https://sim.test/hooks/$(id)`x`', `curl -X POST 'https://sim.test/hooks/$(id)\`x\`'`],
    ['http://127.0.0.1:8443/hooks/1', `curl -X POST 'http://127.0.0.1:8443/hooks/1'`],
  ])('quotes %s', (url, start) => {
    const line = curlLine(url)!
    expect(line.startsWith(start)).toBe(true)
    expect(line.endsWith(`-H 'Content-Type: application/json' -d '{"hello":"world"}'`)).toBe(true)
  })

  it.each([
    ['http://sim.test/hooks/1'],
    ['https://sim.test/a\nrm -rf ~'],
    ['https://sim.test/a\rb'],
    ['javascript:alert(1)'],
    [''],
    [null],
  ])('offers no line for %j', (url) => expect(curlLine(url)).toBeNull())
})

describe('message conversions', () => {
  it.each([
    ['one\n\ntwo', '<p>one</p><p>two</p>'],
    ['a & 1<3 > 0\nc', '<p>a &amp; 1&lt;3 &gt; 0<br>c</p>'],
    ['a <b>tag</b> already', 'a <b>tag</b> already'],
    ['x\n\n\n\ny', '<p>x</p><p>y</p>'],
    ['<p>already</p>', '<p>already</p>'],
    ['', ''],
  ])('text %j to HTML', (text, html) => expect(textToHtml(text)).toBe(html))

  it.each([
    ['<p>one</p><p>two</p>', 'one\n\ntwo'],
    ['a<br>b<br/>c', 'a\nb\nc'],
    ['<ul><li>x</li><li>y</li></ul>', 'x\ny'],
    ['<h1>T</h1><div>&amp; &lt;ok&gt;</div>', 'T\n& <ok>'],
    ['<p>a</p><p></p><p></p><p>b</p>', 'a\n\nb'],
    ['plain & text', 'plain & text'],
  ])('HTML %j to text', (html, text) => expect(htmlToText(html)).toBe(text))

  it('drops an image without loading it or running its handler', () => {
    const before = performance.getEntriesByType('resource').length
    ;(window as unknown as { hit?: boolean }).hit = false
    expect(htmlToText('<p>hi<img src="https://exfil.sim.test/p" onerror="window.hit = true"></p>')).toBe('hi')
    expect((window as unknown as { hit?: boolean }).hit).toBe(false)
    expect(performance.getEntriesByType('resource').length).toBe(before)
  })
})

describe('delay amounts', () => {
  it.each([
    [7200, 2, 'hours'],
    [90, 90, 'seconds'],
    [172800, 2, 'days'],
    [120, 2, 'minutes'],
    [undefined, 30, 'seconds'],
    [-5, 30, 'seconds'],
  ])('%s seconds open as %s %s', (stored, amount, unit) => expect(splitDelay(stored)).toEqual({ amount, unit }))

  it.each([
    [2, 'hours', 7200],
    ['', 'minutes', 60],
    [0, 'seconds', 1],
    [1.7, 'minutes', 60],
  ] as const)('%j %s are stored as %s seconds', (amount, unit, seconds) => expect(joinDelay(amount, unit)).toBe(seconds))
})

describe('test payloads', () => {
  it.each([
    ['', { payload: {} }],
    ['  ', { payload: {} }],
    ['{"a":1}', { payload: { a: 1 } }],
    ['[1,2]', { error: 'not_object' }],
    ['null', { error: 'not_object' }],
    ['"x"', { error: 'not_object' }],
  ])('%j', (text, want) => expect(parsePayload(text)).toEqual(want))

  it('hands the parser message on for text that does not parse', () => {
    const answer = parsePayload('{') as { error: string }
    expect(answer.error).toEqual(expect.any(String))
    expect(answer.error).not.toBe('not_object')
  })
})

describe('tool parameter forms', () => {
  const schema = {
    type: 'object',
    required: ['to_number', 'body'],
    properties: {
      dry_run: { type: 'boolean' },
      tone: { type: 'string', enum: ['formal', 'casual'] },
      tags: { type: 'array', items: { type: 'string' } },
      ids: { type: 'array' },
      lines: { type: 'array', items: { type: 'object' } },
      meta: { type: 'object' },
      retries: { type: 'integer' },
      ratio: { type: 'number' },
      body: { type: 'string', description: 'What the message says' },
      to_number: { description: 'No type given' },
    },
  }
  it('maps each property to its field, required ones first and marked', () => {
    expect(schemaFields(schema).map((f) => [f.name, f.kind, f.label, f.placeholder])).toEqual([
      ['body', 'text', 'Body *', '{{variable}}'],
      ['to_number', 'text', 'To Number *', '{{variable}}'],
      ['dry_run', 'switch', 'Dry Run', ''],
      ['tone', 'select', 'Tone', ''],
      ['tags', 'chips', 'Tags', '{{variable}}'],
      ['ids', 'chips', 'Ids', '{{variable}}'],
      ['lines', 'json', 'Lines', 'JSON or {{variable}}'],
      ['meta', 'json', 'Meta', 'JSON or {{variable}}'],
      ['retries', 'number', 'Retries', '{{variable}} or number'],
      ['ratio', 'number', 'Ratio', '{{variable}} or number'],
    ])
    const fields = schemaFields(schema)
    expect(fields.find((f) => f.name === 'tone')?.options).toEqual(['formal', 'casual'])
    expect(fields[0].hint).toBe('What the message says')
  })

  it.each([[undefined], [null], [{ properties: [] }], ['text']])('gives no fields for %j', (bad) => expect(schemaFields(bad)).toEqual([]))
})

describe('grouped choices', () => {
  const heads = (rows: { type?: string; title: string }[]) => rows.filter((r) => r.type === 'subheader').map((r) => r.title)
  const values = (rows: object[]) => rows.flatMap((r) => ('value' in r ? [r.value] : []))

  it('puts tools under their group description, else the bundle name, in first-seen order', () => {
    const rows = toolRows([
      { bundle: 'ext_dialer', description: 'Phone and text', tools: [{ name: 'ext_dialer__send_sms', description: 'x'.repeat(90) }] },
      { bundle: 'crm', tools: [{ name: 'createContact' }] },
      { bundle: 'ext_dialer', description: 'Phone and text', tools: [{ name: 'ext_dialer__call' }] },
    ])
    expect(heads(rows)).toEqual(['Phone and text', 'crm'])
    expect(values(rows)).toEqual(['ext_dialer__send_sms', 'ext_dialer__call', 'createContact'])
    expect(rows[1]).toMatchObject({ title: 'Send Sms', subtitle: 'x'.repeat(80) })
  })

  it('reads routes by their description and methods, grouped, and finds them by name, address or group', () => {
    const t = (key: string) => (key === 'routes.contacts_store' ? 'A contact is created' : `[${key}]`)
    const rows = routeRows(
      [
        { name: 'contacts.store', uri: 'api/contacts', group: 'contacts', methods: ['POST'], description_key: 'routes.contacts_store' },
        {
          name: 'invoices.items.destroy',
          uri: 'api/invoices/{id}/items',
          group: 'invoice_items',
          methods: ['DELETE'],
          description_key: null,
        },
      ],
      t,
      (key) => key === 'routes.contacts_store',
    )
    expect(heads(rows)).toEqual(['Contacts', 'Invoice Items'])
    expect(rows[1]).toMatchObject({ title: 'A contact is created', value: 'contacts.store', subtitle: 'POST' })
    expect(rows[3]).toMatchObject({ title: 'invoices.items.destroy', subtitle: 'DELETE' })
    const found = (q: string) => rows.filter((r) => rowFilter('', q, { raw: r as { search?: string } })).map((r) => r.title)
    expect.soft(found('CONTACTS.STORE')).toEqual(['A contact is created'])
    expect.soft(found('api/invoices')).toEqual(['invoices.items.destroy'])
    expect.soft(found('invoice_items')).toEqual(['invoices.items.destroy'])
    expect.soft(found('created')).toEqual(['A contact is created'])
  })

  it.each([
    ['contact', "contact's name"],
    ['newsletter_subscriber', "newsletter subscriber's name"],
    [undefined, "the record's name"],
    ['', "the record's name"],
  ])('names the trigger record after the entity %s', (entity, title) => {
    const t = (key: string, p?: Record<string, unknown>) =>
      key.endsWith('var_record_field')
        ? `${String(p?.entity)}'s ${String(p?.field)}`
        : key.endsWith('var_the_record')
          ? 'the record'
          : key.split('.')[1].replace('var_field_', '')
    const rows = variableRows(t, entity)
    expect(rows.find((r) => 'value' in r && r.value === '{{trigger_data.name}}')?.title).toBe(title)
    expect(rows.filter((r) => 'type' in r).length).toBe(2)
    expect(values(rows).slice(-3)).toEqual(['{{previous_output.result}}', '{{previous_output.data}}', '{{previous_output}}'])
  })
})
