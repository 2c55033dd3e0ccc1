import { afterEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../testing/fakeHost'
import { cardInitials, recipientColour, recipientInitials, SENDER_COLOURS, senderColour, senderHash, senderInitial } from './letterAvatar'
import { logoAddress } from './logoAddress'

vi.mock('../page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('../testing/simulatorSuite')
const { mountView } = await import('../testing/mountView')
const { api } = await import('../http/api')
const { default: DomainLogo } = await import('./DomainLogo.vue')

const { sim } = await simulatorSuite({ signIn: true })

describe('sender letters', () => {
  it.each([
    ['ada lovelace', 'A'],
    ['  grace', 'G'],
    ['"Ölaf" <olaf@x.test>', 'Ö'],
    ['<>"\'', '?'],
    ['', '?'],
    ['   ', '?'],
    [null, '?'],
    ['😀 Smile', '😀'],
  ])('%j shows %j', (name, letter) => {
    expect(senderInitial(name)).toBe(letter)
  })

  it.each([
    // worked by hand: A 65; d 100 + 65·32 − 65 = 2115; a 97 + 2115·32 − 2115 = 65662
    ['Ada', 65662, '#AA00FF'],
    ['', 0, '#D50000'],
    [null, 0, '#D50000'],
    // the shift wraps on 32 bits, so long names go negative: |h| picks the colour
    ['Evergreen Farms', -62170238, SENDER_COLOURS[18]],
    ['Brightwater Ltd', -5152679079, SENDER_COLOURS[19]],
  ])('%j hashes to %d and takes %s', (name, hash, colour) => {
    expect(senderHash(name)).toBe(hash)
    expect(senderColour(name)).toBe(colour)
  })

  it('always picks one of the 20 colours', () => {
    expect(SENDER_COLOURS).toHaveLength(20)
    for (const name of ['x', 'Zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz', '\u0000', '"<>\'', 'ÿ'.repeat(50)])
      expect(SENDER_COLOURS).toContain(senderColour(name))
  })
})

describe('recipient and card letters', () => {
  it.each([
    ['ada', 'AD'],
    ['Ada Byron Lovelace', 'AL'],
    ['  grace   hopper ', 'GH'],
    ['x', 'X'],
    ['', '?'],
    [null, '?'],
  ])('recipient %j shows %j', (name, initials) => {
    expect(recipientInitials(name)).toBe(initials)
  })

  it.each([
    ['Sales team', 'group', 'teal'],
    ['Ada', 'user', 'indigo'],
    ['', 'contact', 'grey'],
    ['  ', 'contact', 'grey'],
    // A 65 + b 98 = 163; 163 mod 8 = 3
    ['Ab', 'contact', 'purple'],
    // a 97; 97 mod 8 = 1
    ['a', 'contact', 'green'],
  ] as const)('recipient %j of kind %s is %s', (name, kind, colour) => {
    expect(recipientColour(name, kind)).toBe(colour)
  })

  it.each([
    [['Evergreen Farms', 'x', 'y'], 'EF'],
    [['', 'acme', 'y'], 'ac'],
    [[null, '  ', 'Cobalt Freight Co'], 'CC'],
    [['', '', ''], '·'],
    [[], '·'],
  ])('card %j shows %j', (names, initials) => {
    expect(cardInitials(...names)).toBe(initials)
  })
})

describe('logo addresses', () => {
  it.each([
    ['https://cdn.acme.test/logo.png', 'https://cdn.acme.test/logo.png'],
    ['http://127.0.0.1:9/l.png', 'http://127.0.0.1:9/l.png'],
    ['/storage/logos/5.png', '/storage/logos/5.png'],
    ['//evil.test/x.png', null],
    ['/\\evil.test/x.png', null],
    ['javascript:alert(1)', null],
    ['data:image/svg+xml,<svg onload=alert(1)>', null],
    ['file:///etc/passwd', null],
    ['logo.png', null],
    ['', null],
    [null, null],
  ])('%j is shown from %j', (value, shown) => {
    expect(logoAddress(value)).toBe(shown)
  })
})

describe('a record logo', () => {
  afterEach(() => document.body.replaceChildren())

  it('a contact with a domain and no logo shows its letter avatar, and nothing is asked of any host', async () => {
    const contact = (await api.get('/contacts/5')).data.data
    expect(contact.email).toMatch(/@evergreenfarms\.test$/)
    expect(contact.logo_url).toBeUndefined()
    const fetches = vi.spyOn(window, 'fetch')
    const opened = vi.spyOn(XMLHttpRequest.prototype, 'open')
    await sim.control('DELETE', '/control/requests')
    const view = await mountView(DomainLogo, { logoUrl: contact.logo_url, name: contact.display_name })
    expect(view.text('letter-avatar')).toBe('E')
    expect(view.find('letter-avatar')!.dataset.colour).toBe(senderColour('Evergreen Farms'))
    expect(document.querySelectorAll('img, [src], [srcset]')).toHaveLength(0)
    expect(fetches).not.toHaveBeenCalled()
    expect(opened).not.toHaveBeenCalled()
    expect(((await sim.control('GET', '/control/requests')) as { requests: unknown[] }).requests).toEqual([])
    view.unmount()
  })

  it('shows the record’s own logo, and the letters once the image fails to load', async () => {
    const view = await mountView(DomainLogo, { logoUrl: 'https://cdn.acme.test/5.png', name: 'Evergreen Farms' })
    const image = view.find('domain-logo')!.querySelector('img')!
    expect(image.getAttribute('src')).toBe('https://cdn.acme.test/5.png')
    expect(image.getAttribute('referrerpolicy')).toBe('no-referrer')
    image.dispatchEvent(new Event('error'))
    await vi.waitFor(() => expect(view.text('letter-avatar')).toBe('E'))
    expect(view.find('domain-logo')).toBeNull()
    view.unmount()
  })

  it('an unsafe logo address is never put in the page', async () => {
    const view = await mountView(DomainLogo, { logoUrl: 'javascript:alert(1)', name: 'Mallory' })
    expect(view.text('letter-avatar')).toBe('M')
    expect(document.querySelectorAll('img')).toHaveLength(0)
    view.unmount()
  })
})
