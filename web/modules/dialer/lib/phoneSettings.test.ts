import { describe, expect, it } from 'vitest'
import { defaultBusinessHours, loadBusinessHours, loadPhoneSettings, savedPhoneSettings } from './phoneSettings'

describe('ring hours', () => {
  const monday = (saved: Record<string, unknown>) => loadBusinessHours(saved).monday

  it.each([
    ['nothing saved keeps the defaults', {}, { enabled: true, open: '09:00', close: '17:00' }],
    [
      'the business hours when no ring hours',
      { business_hours: { monday: { enabled: false } } },
      { enabled: false, open: '09:00', close: '17:00' },
    ],
    [
      'the ring hours over the business hours',
      { business_hours: { monday: { open: '07:00' } }, hybrid_ring_hours: { monday: { open: '10:00', close: '12:00' } } },
      { enabled: true, open: '10:00', close: '12:00' },
    ],
    ['hours kept as JSON text', { hybrid_ring_hours: '{"monday":{"close":"18:30"}}' }, { enabled: true, open: '09:00', close: '18:30' }],
    [
      'broken JSON falls back to the business hours',
      { hybrid_ring_hours: '{', business_hours: { monday: { open: '08:00' } } },
      { enabled: true, open: '08:00', close: '17:00' },
    ],
    [
      'values of the wrong kind are ignored',
      { business_hours: { monday: { enabled: 'yes', open: '9am', close: 17 } } },
      { enabled: true, open: '09:00', close: '17:00' },
    ],
  ])('%s', (_, saved, expected) => {
    expect(monday(saved)).toEqual(expected)
  })

  it('leave days the answer does not name on their defaults', () => {
    const hours = loadBusinessHours({ business_hours: { monday: { enabled: false } } })
    expect([hours.saturday, hours.sunday]).toEqual([
      { enabled: false, open: '09:00', close: '13:00' },
      { enabled: false, open: '00:00', close: '00:00' },
    ])
  })

  it('are saved under both names, as copies that a later edit does not reach', () => {
    const settings = loadPhoneSettings({ hybrid_ring_hours: { friday: { close: '16:00' } } })
    const body = savedPhoneSettings(settings)
    expect(body.business_hours).toEqual(body.hybrid_ring_hours)
    expect((body.hybrid_ring_hours as ReturnType<typeof defaultBusinessHours>).friday.close).toBe('16:00')
    settings.business_hours.friday.close = '15:00'
    expect((body.business_hours as ReturnType<typeof defaultBusinessHours>).friday.close).toBe('16:00')
  })
})

describe('loading the phone settings', () => {
  it.each([
    ['nothing saved', {}, 10],
    ['only the seconds', { max_duration_seconds: 900 }, 15],
    ['seconds rounded', { max_duration_seconds: 1000 }, 17],
    ['minutes win over seconds', { max_call_duration_minutes: 30, max_duration_seconds: 900 }, 30],
    ['a null minute count', { max_call_duration_minutes: null, max_duration_seconds: 300 }, 5],
  ])('the call limit with %s', (_, saved, minutes) => {
    expect(loadPhoneSettings(saved).max_call_duration_minutes).toBe(minutes)
  })

  it.each([
    [{}, 'agent', true],
    [{ inbound_enabled: false }, 'disabled', false],
    [{ inbound_mode: 'hybrid', inbound_enabled: true }, 'hybrid', true],
    [{ inbound_mode: 'disabled', inbound_enabled: true }, 'disabled', false],
    [{ inbound_mode: 'sometimes' }, 'agent', true],
  ])('%j gives inbound mode %s, enabled %s', (saved, mode, enabled) => {
    const settings = loadPhoneSettings(saved)
    expect([settings.inbound_mode, settings.inbound_enabled]).toEqual([mode, enabled])
  })

  it('passes back the fields the page does not edit unchanged', () => {
    const saved = {
      inbound_greeting: { text: 'Hi' },
      llm_model: 'fast',
      max_duration_seconds: 900,
      record_calls: true,
      outside_hours_message: 'Closed',
    }
    const body = savedPhoneSettings(loadPhoneSettings(saved))
    expect(body).toMatchObject(saved)
    expect(savedPhoneSettings(loadPhoneSettings({}))).not.toHaveProperty('llm_model')
  })

  it('saves "disabled" as inbound not enabled, whatever the flag says', () => {
    const settings = { ...loadPhoneSettings({}), inbound_mode: 'disabled' as const, inbound_enabled: true }
    expect(savedPhoneSettings(settings, { onboarded: true })).toMatchObject({
      inbound_mode: 'disabled',
      inbound_enabled: false,
      onboarded: true,
    })
  })
})
