import { beforeAll, describe, expect, it } from 'vitest'
import { i18n } from '@core/i18n'
import { makeSentence } from './sentence'
import { formatCost, formatDuration } from './runFormats'
import { useListenersLang } from './lang'

beforeAll(() => useListenersLang())

const sentence = () => makeSentence({ t: (k, v) => i18n.global.t(k, v ?? {}), te: (k) => i18n.global.te(k) })
const trigger = { id: 'trigger_1', type: 'trigger', config: {} }
const withStep = (type: string, config: Record<string, unknown>, label?: string) => ({
  flow_schema: { nodes: [trigger, { id: 's', type, label, config }], edges: [{ from: 'trigger_1', to: 's' }] },
})
const stepText = (type: string, config: Record<string, unknown>, label?: string) => {
  const [, step] = sentence().sentenceSegments(withStep(type, config, label))
  return [step.verb, step.text].filter(Boolean).join(' ')
}

describe('the trigger of the sentence', () => {
  it.each([
    ['schedule', { frequency: 'every_hour' }, 'On a schedule'],
    ['schedule', { frequency: 'daily' }, 'Every day'],
    ['schedule', { frequency: 'weekly' }, 'Every week'],
    ['entity_event', { entity_type: 'deal', events: ['created', 'updated'] }, 'When a deal is created or updated'],
    [
      'entity_event',
      { entity_type: 'newsletter_subscriber', events: ['created', 'updated'] },
      'When a newsletter subscriber is created or upda…',
    ],
    ['entity_event', { entity_type: 'shop.order-line', events: ['archived'] }, 'When a shop order line is archived'],
    ['entity_event', {}, 'When a record is created'],
    ['email_received', { subject_contains: 'Invoice overdue from our supplier' }, 'When an email about “Invoice overdue from ou…” arrives'],
    ['email_received', {}, 'When an email arrives'],
    ['webhook', {}, 'When another app calls in'],
    ['api_route', { route_pattern: 'contacts.store' }, 'When the app gets a request'],
    ['manual', {}, 'When you run it'],
    ['something_new', {}, 'When you run it'],
  ])('%s %j reads "%s"', (type, config, text) => {
    expect(sentence().triggerText(type, config)).toBe(text)
  })

  it('takes the listener’s trigger over the node’s', () => {
    const flow = { nodes: [{ ...trigger, config: { trigger_type: 'schedule', trigger_config: { frequency: 'daily' } } }] }
    expect(sentence().sentenceSegments({ trigger_type: 'webhook', trigger_config: {}, flow_schema: flow })[0].text).toBe(
      'When another app calls in',
    )
    expect(sentence().sentenceSegments({ flow_schema: flow })[0].text).toBe('Every day')
  })
})

describe('the steps of the sentence', () => {
  it.each([
    ['action', { tool_name: 'ext_dialer__send_sms' }, undefined, 'Do ext dialer send sms'],
    ['action', { tool_name: 'createContact' }, 'Add them to the CRM', 'Do Add them to the CRM'],
    ['action', { tool_name: 'createContact' }, 'action', 'Do createContact'],
    ['action', {}, undefined, 'Do run a step'],
    ['condition', { left: '{{trigger_data.deal_value}}', operator: '>', right: '10000' }, undefined, 'If deal value > 10000'],
    ['condition', { left: '{{previous_output.status}}', operator: 'is_empty' }, undefined, 'If status is empty'],
    ['condition', {}, undefined, 'If the value ='],
    [
      'ai_step',
      { prompt: 'Write a friendly welcome note for every new contact who signs up' },
      undefined,
      'Ask AI Write a friendly welcome note for every new con…',
    ],
    ['ai_step', {}, 'Summarise', 'Ask AI Summarise'],
    ['delay', { delay_seconds: 0 }, undefined, 'Wait 0s'],
    ['delay', { delay_seconds: 45 }, undefined, 'Wait 45s'],
    ['delay', { delay_seconds: 90 }, undefined, 'Wait 2m'],
    ['delay', { delay_seconds: 7200 }, undefined, 'Wait 2h'],
    ['delay', { delay_seconds: 172800 }, undefined, 'Wait 2d'],
    ['delay', { amount: 3, unit: 'hours' }, undefined, 'Wait 3 hours'],
    ['delay', {}, undefined, 'Wait 1 seconds'],
    ['loop', { source: '{{trigger_data.items}}', item_variable: 'line' }, undefined, 'For each line'],
    ['loop', {}, undefined, 'For each item'],
    ['notify', { recipient: '{{trigger_data.email}}' }, undefined, 'Notify email'],
    ['notify', { recipient: 'everyone-in-the-regional-sales-office@example.test' }, undefined, 'Notify everyone-in-the-regional-sales-…'],
    ['notify', {}, undefined, 'Notify someone'],
    ['transform', { mappings: { a: 'b' } }, undefined, 'Reshape the data'],
    ['webhook_out', { url: 'https://x.test', webhook_secret: 'whsec-1' }, undefined, 'Send to another app'],
    ['custom_x', {}, 'Coupon', 'Coupon'],
  ])('%s %j (label %s) reads "%s"', (type, config, label, text) => {
    expect(stepText(type, config, label)).toBe(text)
  })

  it('cuts a text to 48 characters with "…" as the last', () => {
    const [, step] = sentence().sentenceSegments(withStep('ai_step', { prompt: 'x'.repeat(48) }))
    expect(step.text).toHaveLength(48)
    expect(step.text.endsWith('…')).toBe(false)
    const [, longer] = sentence().sentenceSegments(withStep('ai_step', { prompt: 'x'.repeat(49) }))
    expect(longer.text).toBe(`${'x'.repeat(47)}…`)
  })

  it('follows the first edge out and stops at a loop; without a path it takes the steps in order', () => {
    const nodes = [
      trigger,
      { id: 'a', type: 'delay', config: { delay_seconds: 5 } },
      { id: 'b', type: 'notify', config: { recipient: 'me' } },
    ]
    const looped = {
      nodes,
      edges: [
        { from: 'trigger_1', to: 'a' },
        { source: 'a', target: 'b' },
        { from: 'b', to: 'a' },
        { from: 'a', to: 'trigger_1' },
      ],
    }
    expect(
      sentence()
        .sentenceSegments({ flow_schema: looped })
        .map((s) => s.text),
    ).toEqual(['When you run it', '5s', 'me'])
    const loose = { nodes, edges: [] }
    expect(
      sentence()
        .sentenceSegments({ flow_schema: JSON.stringify(loose) })
        .map((s) => s.kind),
    ).toEqual(['trigger', 'step', 'step'])
  })
})

describe('run formats', () => {
  it.each([
    [950, '950ms'],
    [1500, '1.5s'],
    [59_960, '1m 0s'],
    [61_500, '1m 2s'],
    [119_600, '2m 0s'],
    [3_723_000, '62m 3s'],
    [null, ''],
  ])('a duration of %s ms shows "%s"', (ms, text) => {
    expect(formatDuration(ms)).toBe(text)
  })

  it.each([
    [0.5, '$0.0050'],
    [12.5, '$0.1250'],
    [250, '$2.50'],
    [123.456, '$1.2346'],
    [0, ''],
    [null, ''],
  ])('a cost of %s cents shows "%s"', (cents, text) => {
    expect(formatCost(cents, 'en-US')).toBe(text)
  })
})
