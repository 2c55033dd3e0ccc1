import { describe, expect, it } from 'vitest'
import { deepMerge, flatten, mergeInto, unflatten } from './messageTables'

describe('unflattening', () => {
  it.each([
    [
      { 'a.b': 'x', c: 'y' },
      { a: { b: 'x' }, c: 'y' },
    ],
    // A text under a key and another under that key plus one part.
    [{ 'a.b': 'first', 'a.b.c': 'second' }, { a: { b: { _self: 'first', c: 'second' } } }],
    // Fewer dots go first, whatever the order in the table.
    [{ 'a.b.c': 'second', 'a.b': 'first' }, { a: { b: { _self: 'first', c: 'second' } } }],
    [{ a: { nested: 'kept' }, 'a.more': 'added' }, { a: { nested: 'kept', more: 'added' } }],
  ])('%j gives %j', (table, tree) => {
    expect(unflatten(table)).toEqual(tree)
  })

  it.each([['__proto__.polluted'], ['a.__proto__.polluted'], ['constructor.prototype.polluted'], ['prototype.polluted']])(
    'drops %s and leaves Object.prototype alone',
    (key) => {
      const tree = unflatten({ [key]: 'yes', safe: 'ok' })
      expect(tree).toEqual({ safe: 'ok' })
      expect(({} as Record<string, unknown>).polluted).toBeUndefined()
    },
  )

  it('drops unsafe keys nested in values too', () => {
    const table = JSON.parse('{"a": {"__proto__": {"polluted": "yes"}, "b": "ok"}}')
    const tree = unflatten(table)
    expect(Object.getOwnPropertyNames(tree.a)).toEqual(['b'])
    expect(({} as Record<string, unknown>).polluted).toBeUndefined()
  })
})

describe('merging', () => {
  it('merges objects key by key, the upper side winning, lists whole', () => {
    const under = { a: { x: '1', y: '2' }, list: ['u'], keep: 'k' }
    const over = { a: { y: 'two', z: '3' }, list: ['o'] }
    expect(deepMerge(over, under)).toEqual({ a: { x: '1', y: 'two', z: '3' }, list: ['o'], keep: 'k' })
    expect(under).toEqual({ a: { x: '1', y: '2' }, list: ['u'], keep: 'k' })
  })

  it('never copies an unsafe key from either side', () => {
    const hostile = JSON.parse('{"__proto__": {"polluted": "yes"}, "constructor": {"prototype": {"polluted": "yes"}}, "ok": "1"}')
    const merged = deepMerge(hostile, hostile)
    expect(Object.getOwnPropertyNames(merged)).toEqual(['ok'])
    expect(({} as Record<string, unknown>).polluted).toBeUndefined()
    const target = { ok: '0' }
    mergeInto(target, hostile, true)
    expect(Object.getOwnPropertyNames(target)).toEqual(['ok'])
    expect(({} as Record<string, unknown>).polluted).toBeUndefined()
  })

  // In place, the result deepMerge gives with the target below (kept) or above (replaced).
  const catalogue = () => ({ a: { x: '1', y: '2' }, text: 't', tree: { deep: 'd' }, list: ['u'] })
  const table = { a: { y: 'two', z: '3' }, text: { _self: 'object' }, tree: 'flat', list: ['o'], added: { n: 'new' } }
  it.each([
    ['keeps what the target has', false, deepMerge(catalogue(), table)],
    ['replaces what the target has', true, deepMerge(table, catalogue())],
  ])('merges into the target in place and %s', (_, replace, expected) => {
    const target = catalogue()
    const nested = target.a
    expect(mergeInto(target, table, replace)).toBe(true)
    expect(target).toEqual(expected)
    expect(target.a).toBe(nested)
    // Later changes to the table never reach the target.
    table.added.n = 'changed'
    expect((target as Record<string, unknown>).added).toEqual({ n: 'new' })
    table.added.n = 'new'
  })

  it.each([
    ['texts the target has, kept', { a: { x: 'one' }, text: 'other' }, false, false],
    ['the texts the target has, replaced by the same', { a: { x: '1' }, text: 't' }, true, false],
    ['a text the target lacks', { a: { w: 'new' } }, false, true],
    ['a changed text, replaced', { a: { x: 'one' } }, true, true],
  ])('tells whether merging %s changed the target', (_, source, replace, changed) => {
    const target = catalogue()
    expect(mergeInto(target, source, replace)).toBe(changed)
    if (!changed) expect(target).toEqual(catalogue())
  })
})

it('flattens a tree into dotted keys under a prefix', () => {
  expect(flatten({ title: 'T', form: { name: 'N', hint: { _self: 'H', more: 'M' } } }, 'ext_contacts')).toEqual({
    'ext_contacts.title': 'T',
    'ext_contacts.form.name': 'N',
    'ext_contacts.form.hint._self': 'H',
    'ext_contacts.form.hint.more': 'M',
  })
})
