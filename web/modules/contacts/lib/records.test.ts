import { describe, expect, it } from 'vitest'
import { creditUtilisation, utilisationColour } from './accountHealth'
import { layOver, mergedRecord } from './clipboardMerge'
import { buildMergeTree, confirmedData, keyContactLine, readBack, setChecked, visibleNodes } from './mergeTree'
import { contactFormFields, departmentFormFields, groupAccountFormFields, snippetFields, writeBack, type RecordField } from './recordFields'
import { contactMarkdown, departmentMarkdown, groupAccountMarkdown, humanise, renderValue } from './recordMarkdown'

const TEXTS: Record<string, string> = {
  'contacts.untitledContact': 'Untitled Contact',
  'contacts.keyContacts': 'Key Contacts',
  'contacts.callLogTitle': 'Call Log',
  'contacts.callRecording': 'Recording',
  'contacts.activityLog': 'Activity',
  'contacts.activityDate': 'Date',
  'contacts.activityUser': 'User',
  'contacts.activityAction': 'Action',
  'contacts.field': 'Field',
  'contacts.value': 'Value',
}
const t = (key: string) => TEXTS[key] ?? key

describe('record Markdown', () => {
  it.each([
    ['town_city', 'Town City'],
    ['vat_number', 'Vat Number'],
    ['name', 'Name'],
    ['a__b', 'A  B'],
  ])('humanises %j as %j', (key, text) => {
    expect(humanise(key)).toBe(text)
  })

  it.each([
    ['only a name and no other data', { name: 'Ada' }, '# Ada\n'],
    ['a company before the name', { name: 'Ada', company: 'Acme' }, '# Acme\n'],
    ['nothing to name it by', {}, '# Untitled Contact\n'],
    [
      'left-out keys and empty values',
      { company: 'Acme', email: 'a@x.test', country_code: 'GB', is_customer: true, blank: '', none: null, list: [], obj: {} },
      '# Acme\n',
    ],
  ])('a contact with %s', (_case, data, markdown) => {
    expect(contactMarkdown(data, [], [], { t })).toBe(markdown)
  })

  it('without its texts yet the keys stand in', () => {
    expect(contactMarkdown({}, [], [{ date: 'd', action: 'a' }])).toBe(
      '# contacts.untitledContact\n\n## contacts.activityLog\n\n| contacts.activityDate | contacts.activityUser | contacts.activityAction |\n| --- | --- | --- |\n| d | System | a |\n',
    )
  })

  it('writes a pipe as "\\|" in every table, and line breaks in cells as blanks', () => {
    const markdown = contactMarkdown(
      { company: 'A|B', terms: { note: 'x|y\nz' }, people: [{ who: 'p|q' }] },
      [{ name: 'Ann|Lee', phone: '1' }],
      [{ date: '2025-01-01', user: 'ada', action: 'set a|b' }],
      { t },
    )
    expect(markdown).toBe(
      [
        '# A|B',
        '',
        '## Key Contacts',
        '',
        '| Name | Phone |',
        '| --- | --- |',
        '| Ann\\|Lee | 1 |',
        '',
        '## Terms',
        '',
        '| Field | Value |',
        '| --- | --- |',
        '| Note | x\\|y z |',
        '',
        '## People',
        '',
        '| Who |',
        '| --- |',
        '| p\\|q |',
        '',
        '## Activity',
        '',
        '| Date | User | Action |',
        '| --- | --- | --- |',
        '| 2025-01-01 | ada | set a\\|b |',
        '',
      ].join('\n'),
    )
  })

  it('orders key-contact columns name, role, e-mail, phone, notes, then the others as they appear; cells of objects are JSON', () => {
    const table = contactMarkdown(
      { name: 'X' },
      [
        { extra: 1, phone: '2', name: 'Ann' },
        { role: 'CFO', country: { code: 'GB' }, gone: null },
      ],
      [],
      { t },
    )
    expect(table.split('\n').slice(4, 8)).toEqual([
      '| Name | Role | Phone | Extra | Country | Gone |',
      '| --- | --- | --- | --- | --- | --- |',
      '| Ann |  | 2 | 1 |  |  |',
      '|  | CFO |  |  | {"code":"GB"} |  |',
    ])
  })

  it('renders the third level of a nested object as a field/value table with JSON cells', () => {
    const data = { top: { plain: 'p', second: { third: { deep: { x: 1 } }, n: 2 } } }
    expect(renderValue(data.top)).toBe(
      [
        '| Field | Value |',
        '| --- | --- |',
        '| Plain | p |',
        '',
        '**Second**',
        '',
        '| Field | Value |',
        '| --- | --- |',
        '| N | 2 |',
        '',
        '**Third**',
        '',
        '| Field | Value |',
        '| --- | --- |',
        '| Deep | {"x":1} |',
        '',
        '',
        '',
      ].join('\n'),
    )
  })

  it.each([
    ['a text', 'hello', 'hello\n'],
    ['a number', 0, '0\n'],
    ['a boolean', false, 'false\n'],
    ['plain list values', ['a', 2], '- a\n- 2\n'],
    [
      'notes',
      [
        { date: '1 May', user: 'ada', text: 'one\ntwo' },
        { date: '2 May', text: 'three' },
      ],
      '> **1 May** · ada\n> one\n> two\n>\n> **2 May**\n> three\n',
    ],
    [
      'an activity list',
      [
        { date: 'd1', action: 'made' },
        { date: 'd2', user: 'ada', action: 'x|y' },
      ],
      '| d1 | System | made |\n| d2 | ada | x\\|y |\n',
    ],
    ['an object holding a list', { n: 1, tags: ['a', 'b'] }, '| Field | Value |\n| --- | --- |\n| N | 1 |\n\n**Tags**\n\n- a\n- b\n\n'],
  ])('renders %s', (_case, value, markdown) => {
    expect(renderValue(value)).toBe(markdown)
  })

  it('at depth 2 writes lists and objects into the field/value table', () => {
    expect(renderValue({ tags: ['a', { b: 1 }], deep: { x: 1 } }, 2)).toBe(
      '| Field | Value |\n| --- | --- |\n| Tags | a, {"b":1} |\n| Deep | {"x":1} |\n',
    )
  })

  it('lists the call log newest first as given, with direction, caller, notes and a recording link that cannot end early', () => {
    const calls = [
      {
        number: '+44 1',
        date: '2025-03-01T10:05:00Z',
        caller: 'Ada',
        direction: 'inbound',
        notes: 'a\nb',
        recording_url: 'https://rec.test/a (1).wav',
      },
      { number: '+44 2', date: 'not a date', direction: 'outbound' },
    ]
    const when = new Intl.DateTimeFormat('en-GB', { dateStyle: 'medium', timeStyle: 'short' }).format(new Date(calls[0].date))
    expect(contactMarkdown({ name: 'X', call_log: calls }, [], [], { t, locale: 'en-GB' })).toBe(
      `# X\n\n## Call Log\n\n> 📲 **+44 1** — ${when} · Ada\n> a\n> b\n> [Recording](https://rec.test/a%20%281%29.wav)\n>\n> 📞 **+44 2** — not a date\n`,
    )
  })

  it('titles group accounts by name with their own texts, and lists departments without a title', () => {
    expect(groupAccountMarkdown({ description: 'd', call_log: [{ number: '1' }] }, [], [])).toBe(
      '# Untitled Group Account\n\n## groupAccounts.callLogTitle\n\n> 📞 **1** — \n',
    )
    expect(departmentMarkdown({ name: 'Sales', description: 'x', budget: 5 }, [{ date: 'd', action: 'a' }])).toBe(
      '## Budget\n\n5\n\n## Activity\n\n| Date | User | Action |\n| --- | --- | --- |\n| d | System | a |\n',
    )
    expect(departmentMarkdown({ name: 'Sales' }, [])).toBe('')
  })
})

describe('record fields', () => {
  const keys = (fields: RecordField[]) => fields.map((f) => `${f.key}:${f.type}`)

  it('builds the standard contact fields the data has, the two flags, and a field for every other plain or nested value', () => {
    const long = 'x'.repeat(101)
    const { schemaFields, extraFields } = contactFormFields({
      name: 'Ada',
      email: 'a@x.test',
      phone: '1',
      is_customer: true,
      vip: false,
      rank: 3,
      nothing: null,
      bio: long,
      address: { town_city: 'Leeds', floor: 2, flag: true, inner: { x: 1 } },
      tags: ['a'],
      notes: 'n',
      meta: {},
      call_log: [],
      payment_terms: 'net_30',
      credit_limit: 5,
    })
    expect(keys(schemaFields)).toEqual(['name:text', 'email:email', 'phone:tel', 'is_customer:checkbox', 'is_supplier:checkbox'])
    expect(schemaFields.slice(-2).map((f) => [f.label, f.value])).toEqual([
      ['Customer', true],
      ['Supplier', false],
    ])
    expect(keys(extraFields)).toEqual([
      'vip:checkbox',
      'rank:text',
      'nothing:text',
      'bio:textarea',
      'address.town_city:text',
      'address.floor:text',
    ])
    expect(extraFields.find((f) => f.key === 'address.town_city')).toEqual({
      key: 'address.town_city',
      label: 'Address — Town City',
      type: 'text',
      value: 'Leeds',
      section: 'address',
    })
    expect(extraFields.find((f) => f.key === 'nothing')?.value).toBe('')
  })

  it('follows a workspace schema in its order, with defaults, and keeps a countries value as an object', () => {
    const country = { code: 'GB', name: 'United Kingdom', dial_code: '+44' }
    const { schemaFields, extraFields } = contactFormFields({ company: 'Acme', country, summary: 'short', website: 'acme.test' }, [
      { key: 'country', type: 'countries_data' },
      { key: 'company', type: 'text', label: 'Organisation' },
      { key: 'summary', type: 'textarea' },
      { key: 'tier', type: 'text', default: 'gold' },
      { key: 'origin', type: 'countries_data' },
    ])
    expect(schemaFields.map((f) => [f.key, f.label, f.type, f.value])).toEqual([
      ['country', 'Country', 'countries_data', country],
      ['company', 'Organisation', 'text', 'Acme'],
      ['summary', 'Summary', 'textarea', 'short'],
      ['tier', 'Tier', 'text', 'gold'],
      ['origin', 'Origin', 'countries_data', null],
    ])
    expect(keys(extraFields)).toEqual(['website:text'])
  })

  it('adds empty synthetic fields only for the snippet keys no field covers', () => {
    const added = snippetFields([
      { key: 'postcode', label: 'Postcode', type: 'text', value: 'AB1' },
      { key: 'website', label: 'W', type: 'text', value: '' },
    ])
    expect(added.map((f) => f.key)).toEqual([
      'building_number',
      'building_name',
      'street_name',
      'locality',
      'town_city',
      'county',
      'linkedin',
      'twitter',
      'instagram',
      'vat_number',
    ])
    expect(added.every((f) => f._synthetic === true && f.value === '' && f.type === 'text')).toBe(true)
  })

  it('puts name and description first on group accounts and departments; only group accounts leave notes out', () => {
    const data = { region: 'North', notes: 'n', name: 'G', meta: 'm' }
    expect(keys(groupAccountFormFields(data))).toEqual(['name:text', 'description:textarea', 'region:text'])
    expect(keys(departmentFormFields(data))).toEqual(['name:text', 'description:textarea', 'region:text', 'notes:text', 'meta:text'])
    expect(groupAccountFormFields({}).map((f) => f.value)).toEqual(['', ''])
  })

  it('writes back into a copy: nested values into their parent, a countries field in place of the plain country keys', () => {
    const data = { country_code: 'FR', country_name: 'France', address: 'flat text', keep: { a: 1 } }
    const fields: RecordField[] = [
      { key: 'country', label: 'Country', type: 'countries_data', value: { code: 'GB' } },
      { key: 'address.town_city', label: 'A', type: 'text', value: 'Leeds', section: 'address' },
      { key: 'keep.b', label: 'B', type: 'text', value: 2, section: 'keep' },
      { key: 'dotted.key', label: 'D', type: 'text', value: 'top' },
    ]
    expect(writeBack(data, fields)).toEqual({
      address: { town_city: 'Leeds' },
      keep: { a: 1, b: 2 },
      country: { code: 'GB' },
      'dotted.key': 'top',
    })
    expect(data).toEqual({ country_code: 'FR', country_name: 'France', address: 'flat text', keep: { a: 1 } })
  })

  it('writes a "__proto__" key as a plain key', () => {
    const out = writeBack({}, [
      { key: '__proto__', label: 'P', type: 'text', value: { polluted: true } },
      { key: '__proto__.x', label: 'X', type: 'text', value: 1, section: '__proto__' },
    ])
    expect(Object.getPrototypeOf(out)).toBe(Object.prototype)
    expect(Object.hasOwn(out, '__proto__')).toBe(true)
    expect(({} as Record<string, unknown>).polluted).toBeUndefined()
  })
})

describe('the merge tree', () => {
  const data = { company: 'Acme', address: { street: 'High St', town: 'Leeds' }, phones: ['+44 1', '+44 2'], people: [{ name: 'Ann' }] }

  it('has a branch per object or list and a leaf per value, all ticked and open, lists keyed by position', () => {
    const nodes = buildMergeTree(data)
    expect(nodes.map((n) => [n.path, n.depth, n.isBranch, n.parentPath, n.value])).toEqual([
      ['company', 0, false, null, 'Acme'],
      ['address', 0, true, null, undefined],
      ['address.street', 1, false, 'address', 'High St'],
      ['address.town', 1, false, 'address', 'Leeds'],
      ['phones', 0, true, null, undefined],
      ['phones.0', 1, false, 'phones', '+44 1'],
      ['phones.1', 1, false, 'phones', '+44 2'],
      ['people', 0, true, null, undefined],
      ['people.0', 1, true, 'people', undefined],
      ['people.0.name', 2, false, 'people.0', 'Ann'],
    ])
    expect(nodes.every((n) => n.checked && n.expanded)).toBe(true)
    expect(confirmedData(nodes)).toEqual(data)
  })

  it('clearing a branch drops every value below it, even a leaf ticked again; folding only hides', () => {
    const nodes = buildMergeTree(data)
    setChecked(nodes, 'address', false)
    expect(nodes.filter((n) => n.path.startsWith('address')).every((n) => !n.checked)).toBe(true)
    nodes.find((n) => n.path === 'address.town')!.checked = true
    nodes.find((n) => n.path === 'people')!.expanded = false
    expect(visibleNodes(nodes).map((n) => n.path)).toEqual(['company', 'address', 'phones', 'phones.0', 'phones.1', 'people'])
    expect(confirmedData(nodes)).toEqual({ company: 'Acme', phones: ['+44 1', '+44 2'], people: [{ name: 'Ann' }] })
  })

  it('closes the gap a cleared list element leaves', () => {
    const nodes = buildMergeTree(data)
    setChecked(nodes, 'phones.0', false)
    expect(confirmedData(nodes).phones).toEqual(['+44 2'])
  })

  it.each([
    ['007', '007'],
    ['7', 7],
    ['-3.5', -3.5],
    ['7.50', '7.50'],
    ['1e3', '1e3'],
    [' 7', ' 7'],
    ['', ''],
    ['true', true],
    ['false', false],
    ['null', null],
    ['True', 'True'],
  ])('reads the leaf text %j back as %j', (text, value) => {
    expect(readBack(text)).toBe(value)
  })

  it('confirms edited texts as values, keeps a key holding "." as one key, and "__proto__" as a plain key', () => {
    const nodes = buildMergeTree(JSON.parse('{"a.b": {"c": "x"}, "__proto__": {"polluted": "yes"}, "n": 1}'))
    nodes.find((n) => n.path === 'n')!.value = '007'
    const out = confirmedData(nodes)
    expect(out).toEqual(JSON.parse('{"a.b": {"c": "x"}, "__proto__": {"polluted": "yes"}, "n": "007"}'))
    expect(Object.getPrototypeOf(out)).toBe(Object.prototype)
    expect(({} as Record<string, unknown>).polluted).toBeUndefined()
  })

  it.each([
    [{ name: 'Ann', role: ' CFO ', email: '', phone: '1' }, 'Ann — CFO — 1'],
    [{ email: 'a@x.test' }, 'a@x.test'],
    [{}, ''],
  ])('shows the key contact %j as %j', (contact, line) => {
    expect(keyContactLine(contact)).toBe(line)
  })
})

describe('credit utilisation', () => {
  it.each([
    [-600, 500, 100, 'error'],
    [400, 500, 80, 'primary'],
    [405, 500, 81, 'error'],
    [-125, 1000, 13, 'primary'],
    [100, 0, 0, 'primary'],
    [100, -5, 0, 'primary'],
    [100, null, 0, 'primary'],
    ['abc', 500, 0, 'primary'],
    ['250', '1000', 25, 'primary'],
  ])('a balance of %j on a limit of %j uses %i%% in %s', (balance, limit, percent, colour) => {
    const used = creditUtilisation(balance, limit)
    expect(used).toBe(percent)
    expect(utilisationColour(used)).toBe(colour)
  })
})

describe('a confirmed clipboard merge', () => {
  const current = { data: { name: 'Sales', address: { city: 'York', street: 'Low St' }, tags: ['a'] }, keyContacts: [{ name: 'Cy' }] }
  const merged = { data: { address: { city: 'Leeds' }, tags: ['b'], floor: 7 }, keyContacts: [{ name: 'Ann' }, { name: 'Bo' }] }

  it.each([
    [
      'everything merged for a preview confirm',
      null,
      {
        data: { name: 'Sales', address: { city: 'Leeds', street: 'Low St' }, tags: ['b'], floor: 7 },
        key_contacts: [{ name: 'Cy' }, { name: 'Ann' }, { name: 'Bo' }],
      },
    ],
    [
      'only the chosen entries and contacts',
      { data: { floor: 7 }, keyContacts: [{ name: 'Bo' }] },
      {
        data: { name: 'Sales', address: { city: 'York', street: 'Low St' }, tags: ['a'], floor: 7 },
        key_contacts: [{ name: 'Cy' }, { name: 'Bo' }],
      },
    ],
    [
      'no key contacts sent when none were chosen',
      { data: { floor: 7 }, keyContacts: null },
      { data: { name: 'Sales', address: { city: 'York', street: 'Low St' }, tags: ['a'], floor: 7 } },
    ],
  ])('%s', (_what, chosen, saved) => {
    expect(mergedRecord(current, merged, chosen)).toEqual(saved)
  })

  it('never lays a prototype key over the data', () => {
    const out = layOver({}, JSON.parse('{"__proto__": {"polluted": true}, "ok": 1}'))
    expect(out).toEqual({ ok: 1 })
    expect(({} as Record<string, unknown>).polluted).toBeUndefined()
  })
})
