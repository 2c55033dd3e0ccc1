import { describe, expect, it } from 'vitest'
import { canChangePassword, profileChanged, type ProfileForm } from './passwordRules'
import { capabilityKey, flagOf, phoneNumbers } from './phoneNumbers'

describe('the password dialog', () => {
  it.each([
    ['old-secret', 'new-secret', 'new-secret', true],
    ['old-secret', 'seven77', 'seven77', false],
    ['old-secret', 'new-secret', 'new-secreT', false],
    ['same-secret', 'same-secret', 'same-secret', false],
    ['', 'new-secret', 'new-secret', false],
  ])('current %j, new %j, again %j: enabled %s', (current, next, again, ok) => expect(canChangePassword(current, next, again)).toBe(ok))
})

describe('the profile dialog', () => {
  const base: ProfileForm = {
    name: 'Ada',
    role: 'CTO',
    company: '',
    phone: '',
    mobile: '',
    linkedin: '',
    x: '',
    facebook: '',
    instagram: '',
    website: '',
  }
  it.each([
    [{}, false],
    [{ role: ' CTO  ' }, false],
    [{ role: 'CEO' }, true],
    [{ website: 'https://ada.test' }, true],
    [{ name: '  ', role: 'CEO' }, false],
  ])('changes %o can be saved: %s', (change, ok) => expect(profileChanged({ ...base, ...change }, base)).toBe(ok))
})

describe('phone numbers of the account menu', () => {
  it('lists the numbers with a plus, a flag and a label by capability', () => {
    expect(
      phoneNumbers({
        numbers: [
          { number: '447700900123', country_code: 'gb', capabilities: { Voice: true, SMS: true } },
          { number: '+15550100', country_code: 'US', capabilities: { voice: true } },
          { phone_number: '33612345678', capabilities: { sms: true } },
          { country_code: 'DE' },
        ],
      }),
    ).toEqual([
      { number: '+447700900123', flag: '🇬🇧', labelKey: 'ext_dialer.numberVoiceSms' },
      { number: '+15550100', flag: '🇺🇸', labelKey: 'ext_dialer.numberVoiceOnly' },
      { number: '+33612345678', flag: '', labelKey: 'ext_dialer.numberSmsOnly' },
    ])
  })

  it('falls back to the single number when there is one, and to nothing', () => {
    expect(phoneNumbers({ numbers: [], has_number: true, phone_number: '4420' })).toEqual([
      { number: '+4420', flag: '', labelKey: 'ext_dialer.voiceNumber' },
    ])
    expect(phoneNumbers({ has_number: false, phone_number: '4420' })).toEqual([])
    expect(phoneNumbers(null)).toEqual([])
  })

  it.each([
    ['GBR', ''],
    ['1x', ''],
    [null, ''],
  ])('the flag of %j is empty', (code, flag) => expect(flagOf(code)).toBe(flag))

  it('reads capability keys in any case', () => expect(capabilityKey({ VOICE: true, Sms: false })).toBe('ext_dialer.numberVoiceOnly'))
})
