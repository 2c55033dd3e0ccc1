import { describe, expect, it } from 'vitest'
import {
  codesOf,
  defaultRecord,
  fromBase64url,
  lockSettings,
  methodChoice,
  methodOptions,
  qrImageSource,
  recordFrom,
  recoveryText,
  recoveryVault,
  toBase64url,
  wantsStepUp,
  type SecurityRecord,
} from './securityRules'
import { creationOptions, registrationOf } from './usePasskeyRegistration'
import { fillPrintDocument } from './recoveryActions'

const record = (over: Partial<SecurityRecord> = {}): SecurityRecord => ({ ...defaultRecord(), ...over })

describe('the method options', () => {
  it.each([
    ['only e-mail allowed', record({ allowed_methods: ['email_otp'] }), [['email_otp', true, false]]],
    [
      'nothing set up',
      record(),
      [
        ['email_otp', true, false],
        ['totp', false, false],
        ['passkey', false, true],
      ],
    ],
    [
      'both set up, passkeys not allowed',
      record({ totp_enabled: true, passkeys_enabled: true, allowed_methods: ['totp', 'email_otp'] }),
      [
        ['email_otp', true, false],
        ['totp', true, false],
      ],
    ],
  ])('%s', (_, input, expected) => {
    expect(methodOptions(input).map((o) => [o.value, o.available, o.disabled])).toEqual(expected)
  })

  it.each([
    ['the authenticator not set up starts the set-up', record(), 'totp', 'setup'],
    ['the authenticator set up is saved', record({ totp_enabled: true }), 'totp', 'save'],
    ['a passkey without one does nothing', record({ passkeys_enabled: true }), 'passkey', 'none'],
    ['a registered passkey is saved', record({ passkeys: [{ id: 1, name: 'A' }] }), 'passkey', 'save'],
    ['the current method does nothing', record({ two_factor_method: 'totp', totp_enabled: true }), 'totp', 'none'],
    ['e-mail codes are saved', record({ two_factor_method: 'totp', totp_enabled: true }), 'email_otp', 'save'],
  ] as const)('%s', (_, input, method, expected) => {
    expect(methodChoice(input, method)).toBe(expected)
  })

  it('reads the record over its defaults, dropping unknown methods and wrong kinds', () => {
    const read = recordFrom({
      two_factor_method: 'sms',
      totp_enabled: 'yes',
      allowed_methods: ['totp', 'sms'],
      passkeys: [{ id: 3, name: 'K' }, null],
    })
    expect(read.two_factor_method).toBe('email_otp')
    expect(read.totp_enabled).toBe(false)
    expect(read.allowed_methods).toEqual(['totp'])
    expect(read.passkeys).toEqual([{ id: 3, name: 'K' }])
    expect(recordFrom(null)).toEqual(defaultRecord())
    expect(defaultRecord().require_authenticator_for_agents).toBe(true)
  })
})

describe('recovery codes', () => {
  it('reads {code} objects and plain strings alike', () => {
    expect(codesOf({ recovery_codes: [{ code: 'AAAA-BBBB' }, 'CCCC-DDDD', { code: 5 }, ''] })).toEqual(['AAAA-BBBB', 'CCCC-DDDD'])
    expect(codesOf({})).toEqual([])
  })

  it('has the text form: heading, advice, the time, an empty line, one code a line', () => {
    const text = recoveryText(['AAAA-BBBB', 'CCCC-DDDD'], new Date('2026-03-04T05:06:07.000Z'))
    expect(text.split('\n')).toEqual([
      'VASK — Account recovery codes',
      'Keep this somewhere safe and offline. Each code works once.',
      'Generated: 2026-03-04T05:06:07.000Z',
      '',
      'AAAA-BBBB',
      'CCCC-DDDD',
    ])
  })

  it('go only into a private vault the user owns', () => {
    const shared = { id: 1, visibility: 'shared', is_owner: true }
    const othersPrivate = { id: 2, visibility: 'private', is_owner: false }
    const own = { id: 3, visibility: 'private', is_owner: true }
    expect(recoveryVault([shared, othersPrivate])).toBeNull()
    expect(recoveryVault([shared, own, othersPrivate])).toBe(own)
    expect(recoveryVault([])).toBeNull()
  })

  it('print as text: a code that looks like markup stays text', () => {
    const doc = document.implementation.createHTMLDocument('')
    fillPrintDocument(doc, ['AAAA-BBBB', '<img src=x onerror="window.__p=1">'])
    expect(doc.title).toBe('VASK recovery codes')
    expect(doc.querySelector('h1')?.textContent).toBe('VASK — Account recovery codes')
    expect([...doc.querySelectorAll('ol > li')].map((li) => li.textContent)).toEqual(['AAAA-BBBB', '<img src=x onerror="window.__p=1">'])
    expect(doc.querySelector('img')).toBeNull()
  })
})

describe('the QR image', () => {
  it.each([
    [
      'SVG markup becomes a data address',
      '<svg xmlns="http://www.w3.org/2000/svg"><rect/></svg>',
      /^data:image\/svg\+xml;charset=utf-8,%3Csvg/,
    ],
    ['an XML prolog is allowed', '<?xml version="1.0"?>\n<svg viewBox="0 0 1 1"></svg>', /^data:image\/svg\+xml;charset=utf-8,/],
    ['a PNG data address stands', 'data:image/png;base64,iVBORw0KGgo=', /^data:image\/png;base64,iVBORw0KGgo=$/],
    ['an <img> of a PNG data address gives its address', '<img src="data:image/png;base64,iVBO" alt="">', /^data:image\/png;base64,iVBO$/],
  ])('%s', (_, markup, expected) => {
    expect(qrImageSource(markup)).toMatch(expected)
  })

  it('keeps hostile SVG as an image address with no live markup', () => {
    const source = qrImageSource('<svg onload="window.__q=1"><script>window.__q=2</script></svg>')!
    expect(source.startsWith('data:image/svg+xml;charset=utf-8,')).toBe(true)
    expect(source).not.toMatch(/[<>"]/)
  })

  it.each([
    ['an <img> from elsewhere', '<img src="https://evil.test/qr.png">'],
    ['a script address', 'javascript:alert(1)'],
    ['other markup', '<div><svg></svg></div>'],
    ['an HTML data address', 'data:text/html,<script>1</script>'],
    ['nothing', undefined],
  ])('draws the code itself for %s', (_, markup) => {
    expect(qrImageSource(markup)).toBeNull()
  })
})

describe('base64url', () => {
  it('round-trips bytes that need "-", "_" and padding', () => {
    for (const bytes of [[], [0xfb], [0xfb, 0xff], [0xfb, 0xff, 0xbf], [0, 1, 2, 3, 250, 251, 252, 253, 254, 255]]) {
      const text = toBase64url(new Uint8Array(bytes))
      expect(text).toMatch(/^[A-Za-z0-9_-]*$/)
      expect([...fromBase64url(text)]).toEqual(bytes)
    }
    expect(toBase64url(new Uint8Array([0xfb, 0xff]))).toBe('-_8')
    expect([...fromBase64url('-_8=')]).toEqual([0xfb, 0xff])
  })

  it('decodes the creation options and encodes the credential back', () => {
    const options = creationOptions({
      challenge: 'AQID',
      rp: { id: 'localhost', name: 'Vask' },
      user: { id: '-_8', name: 'a', displayName: 'A' },
      excludeCredentials: [{ type: 'public-key', id: 'BAU' }],
    })
    expect([...(options.challenge as Uint8Array)]).toEqual([1, 2, 3])
    expect([...(options.user.id as Uint8Array)]).toEqual([0xfb, 0xff])
    expect([...(options.excludeCredentials![0].id as Uint8Array)]).toEqual([4, 5])
    expect(options.rp).toEqual({ id: 'localhost', name: 'Vask' })

    const sent = registrationOf({
      id: '-_8',
      type: 'public-key',
      rawId: new Uint8Array([0xfb, 0xff]).buffer,
      response: { clientDataJSON: new Uint8Array([123, 125]).buffer, attestationObject: new Uint8Array([0xa0]).buffer },
    } as unknown as PublicKeyCredential)
    expect(sent).toEqual({ id: '-_8', rawId: '-_8', type: 'public-key', response: { clientDataJSON: 'e30', attestationObject: 'oA' } })
  })
})

describe('screen lock and step-up', () => {
  it('sends the time-out as a number whatever the select holds', () => {
    expect(lockSettings(true, '5')).toEqual({ inactivity_lock_enabled: true, inactivity_lock_timeout_minutes: 5 })
    expect(lockSettings(false, 30)).toEqual({ inactivity_lock_enabled: false, inactivity_lock_timeout_minutes: 30 })
    expect(lockSettings(true, 'x').inactivity_lock_timeout_minutes).toBe(10)
  })

  it('knows a step-up demand from another refusal', () => {
    expect(wantsStepUp({ response: { status: 422, data: { requires_step_up: true } } })).toBe(true)
    expect(wantsStepUp({ response: { status: 422, data: { message: 'No' } } })).toBe(false)
    expect(wantsStepUp({ response: { status: 403, data: { requires_step_up: true } } })).toBe(false)
    expect(wantsStepUp(new Error('x'))).toBe(false)
  })
})
