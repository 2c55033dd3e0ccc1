import { beforeEach, describe, expect, it, vi } from 'vitest'
import { freshPinia } from '../testing/pinia'
import { useTenantStore } from '../stores/tenant'
import { SENDER_LOGOS_KEY, SENDER_LOGO_TTL_MS, senderDomain, useSenderLogos, type ImageProbe } from './senderLogos'

const BASE = 'https://logos.acme.test/__logos'

function workspace(id: string, config: Record<string, unknown> | null = { domain_logo_url: `${BASE}/` }) {
  const tenant = useTenantStore()
  tenant.tenant = { id }
  tenant.portalConfig = config
}

/** A probe that loads the domains given and records every address asked. */
function probe(loads: string[] = []) {
  const asked: string[] = []
  const fn: ImageProbe = async (url) => {
    asked.push(url)
    await Promise.resolve()
    return loads.some((d) => url.includes(`/${d}?`))
  }
  return { fn, asked }
}

const stored = () => JSON.parse(localStorage.getItem(SENDER_LOGOS_KEY) ?? '{}')

beforeEach(() => {
  localStorage.clear()
  freshPinia()
  vi.useRealTimers()
})

describe('the mail domain of a sender', () => {
  it.each([
    ['lin@globex.test', 'globex.test'],
    [' Lin@GLOBEX.test ', 'globex.test'],
    ['orders@mail.shop.example', 'shop.example'],
    ['news@noreply.big.co.uk', 'big.co.uk'],
    ['a@mail.com', 'mail.com'],
    ['a@b@bounces.x.test', 'x.test'],
    ['a@shop.mail.example', 'shop.mail.example'],
    ['no-at-sign', null],
    ['a@', null],
    [null, null],
  ])('%j has %j', (address, domain) => {
    expect(senderDomain(address)).toBe(domain)
  })
})

describe('sender logos', () => {
  it('asks the workspace logo address once per domain however many senders share it, and keeps what loaded', async () => {
    workspace('acme')
    const { fn, asked } = probe(['globex.test'])
    const logos = useSenderLogos(fn)
    const found = await logos.resolveLogos(['lin@globex.test', 'wei@globex.test', 'lin@globex.test', 'x@nowhere.example', 'bare'])
    expect(asked).toEqual([`${BASE}/globex.test?size=128`, `${BASE}/nowhere.example?size=128`])
    expect([...found]).toEqual([
      ['lin@globex.test', `${BASE}/globex.test?size=128`],
      ['wei@globex.test', `${BASE}/globex.test?size=128`],
    ])
    expect(Object.keys(stored().acme)).toEqual(['globex.test'])
    // found again from the cache; a miss is asked again, since nothing was stored
    expect(logos.hasDomainLogo('other@globex.test')).toBe(true)
    await logos.resolveLogos(['other@globex.test', 'x@nowhere.example'])
    expect(asked.length).toBe(3)
  })

  it('keeps entries per workspace, and an entry older than a week is dropped when read', async () => {
    workspace('acme')
    const { fn, asked } = probe(['globex.test'])
    await useSenderLogos(fn).resolveLogo('lin@globex.test')
    workspace('globex')
    const other = useSenderLogos(fn)
    expect(other.getDomainLogoUrl('lin@globex.test')).toBeNull()
    await other.resolveLogo('lin@globex.test')
    expect(asked.length).toBe(2)
    expect(Object.keys(stored())).toEqual(['acme', 'globex'])

    const cache = stored()
    cache.acme['globex.test'].ts = Date.now() - SENDER_LOGO_TTL_MS - 1
    localStorage.setItem(SENDER_LOGOS_KEY, JSON.stringify(cache))
    workspace('acme')
    expect(useSenderLogos(fn).getDomainLogoUrl('lin@globex.test')).toBeNull()
    expect(stored().acme).toEqual({})
  })

  it.each([
    ['no logo address', null],
    ['an empty one', { domain_logo_url: '' }],
    ['a script address', { domain_logo_url: 'javascript:alert(1)//' }],
    ['another host by a protocol-relative path', { domain_logo_url: '//favicons.example/' }],
  ])('with %s nothing is asked and the sender keeps its letters', async (_, config) => {
    workspace('acme', config)
    const { fn, asked } = probe(['globex.test'])
    const logos = useSenderLogos(fn)
    expect(await logos.resolveLogo('lin@globex.test')).toBeNull()
    expect(logos.logoUrl.value).toBeNull()
    expect(asked).toEqual([])
  })

  it('an unsafe address in the stored cache is never handed out', () => {
    workspace('acme')
    localStorage.setItem(SENDER_LOGOS_KEY, JSON.stringify({ acme: { 'globex.test': { url: 'javascript:alert(1)', ts: Date.now() } } }))
    expect(useSenderLogos(probe().fn).getDomainLogoUrl('lin@globex.test')).toBeNull()
  })

  it('the real probe gives up after 5 seconds and stores nothing', async () => {
    vi.useFakeTimers()
    workspace('acme')
    const logos = useSenderLogos()
    const pending = logos.resolveLogo('lin@globex.test')
    await vi.advanceTimersByTimeAsync(5000)
    expect(await pending).toBeNull()
    expect(stored()).toEqual({})
  })
})
