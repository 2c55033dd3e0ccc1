import { describe, expect, it } from 'vitest'
import {
  agentData,
  briefFromDraft,
  campaignObjective,
  campaignPayload,
  completePronunciations,
  directionOf,
  enabledCount,
  toolOn,
  type Brief,
} from './voiceAgents'

const brief = (over: Partial<Brief> = {}): Brief => ({
  objective: 'Confirm visits',
  opening: 'Hi from Acme',
  talking_points: 'Date\n\n  Time  ',
  never_break_rules: 'No discounts',
  success_criteria: 'A date agreed',
  ...over,
})

describe('agent data', () => {
  it.each([
    ['JSON text', '{"enabled_tools":{"a":true,"b":false},"pin_bypass":true}', { enabled_tools: { a: true, b: false }, pin_bypass: true }],
    ['an object', { enabled_tools: { a: false } }, { enabled_tools: { a: false }, pin_bypass: false }],
    ['broken JSON', '{"enabled_tools":', { enabled_tools: {}, pin_bypass: false }],
    ['non-boolean switches', { enabled_tools: { a: 'yes', b: 1, c: true } }, { enabled_tools: { c: true }, pin_bypass: false }],
    ['nothing', null, { enabled_tools: {}, pin_bypass: false }],
  ])('reads %s', (_what, raw, data) => {
    expect(agentData(raw)).toEqual(data)
  })

  it("a tool follows the agent's switch, else its default", () => {
    const actions = [
      { id: 'a', default_enabled: true },
      { id: 'b', default_enabled: true },
      { id: 'c' },
      { id: 'd', default_enabled: false },
    ]
    const tools = { a: false, c: true }
    expect(actions.map((a) => toolOn(tools, a))).toEqual([false, true, true, false])
    expect(enabledCount(tools, actions)).toBe(2)
    expect(toolOn(JSON.parse('{"__proto__": true}'), { id: 'toString' })).toBe(false)
  })

  it.each([
    ['inbound', 'inbound'],
    ['outbound', 'outbound'],
    ['va-1', 'outbound'],
    [undefined, 'outbound'],
  ])('%s is the %s direction', (value, direction) => {
    expect(directionOf(value)).toBe(direction)
  })
})

it('keeps only complete pronunciation rows, trimmed', () => {
  expect(
    completePronunciations([
      { word: ' Acme ', say_as: ' ack-mee ' },
      { word: 'Vask', say_as: '' },
      { word: ' ', say_as: 'x' },
    ]),
  ).toEqual([{ word: 'Acme', say_as: 'ack-mee' }])
})

describe('the campaign', () => {
  it('writes the objective from the brief, one part a line, leaving out empty parts', () => {
    expect(campaignObjective(brief())).toBe(
      'Confirm visits\nOpen with: Hi from Acme\nCover: Date; Time\nNever break: No discounts\nDone when: A date agreed',
    )
    expect(campaignObjective(brief({ opening: ' ', talking_points: '\n', success_criteria: '' }))).toBe(
      'Confirm visits\nNever break: No discounts',
    )
  })

  it('cuts the objective at 1,000 characters and the name at 200', () => {
    const long = brief({ objective: 'x'.repeat(990), success_criteria: 'y'.repeat(50) })
    const objective = campaignObjective(long)
    expect(objective).toHaveLength(1000)
    expect(objective.startsWith('x'.repeat(990))).toBe(true)
    expect(campaignObjective(brief({ objective: 'x'.repeat(1000) }))).toBe('x'.repeat(1000))
    expect(campaignPayload(brief({ objective: 'n'.repeat(250) }), [], [], 5, 10).name).toHaveLength(200)
  })

  it('calls only contacts with a phone, with their ids as text', () => {
    const payload = campaignPayload(
      brief(),
      [
        { id: 2, name: 'Brightwater', phone: '+44 20 7946 0000 ' },
        { id: '3', name: 'Cobalt', phone: '+31 20 000 0000' },
        { id: 6, name: 'Foxglove', phone: null },
        { id: 7, name: 'Blank', phone: '  ' },
      ],
      ['send_sms'],
      5,
      10,
    )
    expect(payload.items).toEqual([
      { contact_id: '2', phone_number: '+44 20 7946 0000' },
      { contact_id: '3', phone_number: '+31 20 000 0000' },
    ])
    expect([payload.purpose, payload.enabled_tools]).toEqual(['Outbound campaign', ['send_sms']])
  })

  it.each([
    [5, 10, 500, 10],
    [12.345, 60, 1235, 60],
    [0, 0, null, null],
    [null, null, null, null],
    [10_000, 1, 1_000_000, 1],
  ])('a budget of $%s and %s minutes send %s cents and %s minutes', (dollars, minutes, cents, perCall) => {
    const payload = campaignPayload(brief(), [], [], dollars, minutes)
    expect([payload.max_cost_usd_cents, payload.per_call_max_minutes]).toEqual([cents, perCall])
  })

  it('takes the drafted lists one item a line', () => {
    expect(briefFromDraft({ objective: 'O', talking_points: ['a', 'b', 3], never_break_rules: 'r', success_criteria: null })).toEqual({
      objective: 'O',
      opening: '',
      talking_points: 'a\nb',
      never_break_rules: 'r',
      success_criteria: '',
    })
  })
})
