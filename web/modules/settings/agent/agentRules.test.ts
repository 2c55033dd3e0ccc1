import { describe, expect, it } from 'vitest'
import { bucketMode, bucketOf, defaultAfterChange, modeOf, modesOf, previewClosing, shownGroups, type AgentInbox } from './agentRules'

const inbox = (id: string, enabled: boolean, sign_off_name = ''): AgentInbox => ({
  id,
  email: `${id}@x.test`,
  provider: 'google',
  name: id,
  enabled,
  sign_off_name,
})

describe('the default inbox after a change', () => {
  it.each([
    ['enabling a second keeps the first', [inbox('a', true), inbox('b', true)], 'b', 'a', undefined],
    ['disabling the default with one left passes it on', [inbox('a', false), inbox('b', true)], 'a', 'a', 'b'],
    ['disabling the default with two left clears it', [inbox('a', false), inbox('b', true), inbox('c', true)], 'a', 'a', null],
    ['disabling the last enabled clears it', [inbox('a', false), inbox('b', false)], 'a', 'a', null],
    ['the only enabled one becomes the default', [inbox('a', false), inbox('b', true)], 'b', null, 'b'],
    ['disabling another inbox leaves the default', [inbox('a', true), inbox('b', false), inbox('c', true)], 'b', 'a', undefined],
  ])('%s', (_name, list, changed, current, expected) => {
    expect(
      defaultAfterChange(
        list,
        list.find((i) => i.id === changed)!,
        current,
      ),
    ).toBe(expected)
  })
})

describe('the preview closing', () => {
  const texts = { formal: 'Kind regards,', casual: 'Cheers,', fallbackName: 'Your assistant' }
  it.each([
    ['none drops it', 'none', [inbox('a', true, 'Ada')], 'Ava', null],
    [
      'formal with the enabled inbox name',
      'formal',
      [inbox('z', false, 'Zed'), inbox('a', true, 'Ada')],
      'Ava',
      { greeting: 'Kind regards,', name: 'Ada' },
    ],
    ['casual with the agent name', 'casual', [inbox('a', true, ' ')], 'Ava', { greeting: 'Cheers,', name: 'Ava' }],
    ['the fallback when nothing is named', 'formal', [], '', { greeting: 'Kind regards,', name: 'Your assistant' }],
  ])('%s', (_name, style, list, agent, expected) => {
    expect(previewClosing(style, list, agent, texts)).toEqual(expected)
  })
})

describe('tool modes and buckets', () => {
  it('takes the mode, else the default, else always; ignores unknown values', () => {
    expect([
      modeOf({ name: 'a', mode: 'deny', default_mode: 'ask' }),
      modeOf({ name: 'b', default_mode: 'ask' }),
      modeOf({ name: 'c' }),
      modeOf({ name: 'd', mode: 'off' }),
    ]).toEqual(['deny', 'ask', 'always', 'always'])
  })

  it.each([
    ['read', 'read'],
    ['write', 'write'],
    ['modify', 'write'],
    [undefined, 'write'],
    ['delete', 'sensitive'],
    ['external', 'sensitive'],
  ])('risk %s goes to the %s bucket', (risk, kind) => {
    expect(bucketOf(risk)).toBe(kind)
  })

  it('labels a bucket by its shared mode, else custom', () => {
    expect(bucketMode(['a', 'b'], { a: 'always', b: 'ask' })).toBe('custom')
    expect(bucketMode(['a', 'b'], { a: 'deny', b: 'deny' })).toBe('deny')
  })

  it('filters on label or name, drops empty groups and buckets, keeps bucket order', () => {
    const groups = [
      {
        name: 'Contacts',
        extension_id: 'c',
        tools: [
          { name: 'deleteContact', label: 'Delete contact', risk: 'delete' },
          { name: 'searchContacts', label: 'Search contacts', risk: 'read' },
        ],
      },
      { name: 'Mail', extension_id: 'm', tools: [{ name: 'sendEmail', label: 'Send e-mail', risk: 'external' }] },
    ]
    const all = shownGroups(groups, '')
    expect(all[0].buckets.map((b) => b.kind)).toEqual(['read', 'sensitive'])
    const found = shownGroups(groups, '  SEARCH')
    expect(found.map((g) => [g.name, g.buckets.map((b) => b.kind)])).toEqual([['Contacts', ['read']]])
    expect(shownGroups(groups, 'sendemail').map((g) => g.name)).toEqual(['Mail'])
    expect(modesOf(groups)).toEqual({ deleteContact: 'always', searchContacts: 'always', sendEmail: 'always' })
  })
})
