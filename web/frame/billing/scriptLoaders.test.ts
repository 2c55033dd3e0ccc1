// The two card scripts: Stripe.js trusts only the factory its own script
// defined; the flight provider's component runs only bytes matching its digest.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { loadStripeJs, resetStripeJs, STRIPE_JS_URL } from './stripeJs'
import { CARD_COMPONENT_RENDER, cardComponentAddress, loadCardComponent, resetCardComponent, runVerifiedScript } from './cardComponent'

type W = Window & { Stripe?: unknown; [CARD_COMPONENT_RENDER]?: unknown }
const w = window as W

// The pinned component of these tests: this source, under the pinned version.
const PINNED = 'window.__component = 1'
vi.mock('./cardComponentDigests.json', async () => {
  const { createHash } = await import('node:crypto')
  return { default: { '3.16.1': `sha384-${createHash('sha384').update('window.__component = 1').digest('base64')}` } }
})

// The test page loads and runs no script: the elements the loaders add are
// caught here, and what would run is read from them.
let added: HTMLScriptElement[] = []
// What a run of a script's text does to the page, as a test sets it.
let onRun: (source: string) => void = () => {}
beforeEach(() => {
  added = []
  onRun = () => {}
  vi.spyOn(document.head, 'appendChild').mockImplementation(<T extends Node>(node: T): T => {
    added.push(node as unknown as HTMLScriptElement)
    const script = node as unknown as HTMLScriptElement
    if (!script.src) onRun(script.textContent ?? '')
    return node
  })
})
// The address is settled before the script element is added.
const lastScript = async () => {
  await new Promise((r) => setTimeout(r))
  return added[added.length - 1]
}
const ran = () => added.filter((s) => !s.src).map((s) => s.textContent)

async function digestOf(data: Uint8Array | string): Promise<string> {
  const bytes = typeof data === 'string' ? new TextEncoder().encode(data) : data.slice()
  const hash = new Uint8Array(await crypto.subtle.digest('SHA-384', bytes))
  return `sha384-${btoa(String.fromCharCode(...hash))}`
}

afterEach(() => {
  resetStripeJs()
  resetCardComponent()
  delete w.Stripe
  delete w[CARD_COMPONENT_RENDER]
  vi.restoreAllMocks()
})

describe('Stripe.js', () => {
  it('takes the factory its own script defined, not one that stood there before', async () => {
    const planted = () => ({})
    w.Stripe = planted
    const load = loadStripeJs()
    const script = await lastScript()
    expect(script.src).toBe(STRIPE_JS_URL)
    const ours = () => ({})
    w.Stripe = ours
    script.onload?.(new Event('load'))
    await expect(load).resolves.toBe(ours)
    // Loaded once per page.
    expect(loadStripeJs()).toBe(load)
  })

  it('fails when its script defined nothing, even with a planted global restored', async () => {
    w.Stripe = () => ({})
    const planted = w.Stripe
    const load = loadStripeJs()
    const script = await lastScript()
    w.Stripe = planted
    script.onload?.(new Event('load'))
    await expect(load).rejects.toThrow('without its factory')
    // A failure may be tried again.
    expect(loadStripeJs()).not.toBe(load)
  })
})

describe('card component', () => {
  const source = 'window.__ran = 1'
  const bytes = new TextEncoder().encode(source)
  const answer = (body: Uint8Array) => vi.fn(async () => new Response(body.slice()))

  it('runs bytes that match the digest, fetched without credentials', async () => {
    const fetcher = answer(bytes)
    expect(await runVerifiedScript('https://x.test/a.js', await digestOf(bytes), fetcher as unknown as typeof fetch)).toEqual({})
    expect(ran()).toEqual([source])
    expect(fetcher).toHaveBeenCalledWith('https://x.test/a.js', expect.objectContaining({ credentials: 'omit' }))
  })

  it.each([
    ['one byte changed', new TextEncoder().encode(source.replace('1', '2'))],
    ['nothing', new Uint8Array()],
  ])('runs nothing when the bytes are %s', async (_, other) => {
    expect(await runVerifiedScript('https://x.test/a.js', await digestOf(bytes), answer(other) as unknown as typeof fetch)).toBeNull()
    expect(ran()).toEqual([])
  })

  it('runs nothing without a pinned digest or when the fetch fails', async () => {
    expect(await runVerifiedScript('https://x.test/a.js', undefined, answer(bytes) as unknown as typeof fetch)).toBeNull()
    const failing = vi.fn(async () => new Response('no', { status: 404 }))
    expect(await runVerifiedScript('https://x.test/a.js', await digestOf(bytes), failing as unknown as typeof fetch)).toBeNull()
    expect(ran()).toEqual([])
  })

  it('does not count a script element someone else added as loaded', async () => {
    const foreign = document.createElement('script')
    foreign.src = cardComponentAddress()
    document.body.appendChild(foreign)
    const fetcher = answer(new TextEncoder().encode('window.__ran = 99'))
    // The pinned digest is not these bytes': a failed load, and it is fetched.
    expect(await loadCardComponent(undefined, fetcher as unknown as typeof fetch)).toBeNull()
    expect(fetcher).toHaveBeenCalledWith(cardComponentAddress(), expect.anything())
    expect(ran()).toEqual([])
  })
})

describe('the card component\u2019s render function', () => {
  const pinned = () => vi.fn(async () => new Response(new TextEncoder().encode(PINNED)))
  const defined = (names: string[]) => {
    const known = new Set(names)
    vi.spyOn(customElements, 'get').mockImplementation((name: string) => (known.has(name) ? class extends HTMLElement {} : undefined))
    return known
  }

  it('is the one its own run defined, not one planted before', async () => {
    const planted = vi.fn()
    w[CARD_COMPONENT_RENDER] = planted
    const ours = vi.fn()
    onRun = () => (w[CARD_COMPONENT_RENDER] = ours)
    const component = await loadCardComponent(undefined, pinned() as unknown as typeof fetch)
    expect(component?.render).toBe(ours)
    expect(planted).not.toHaveBeenCalled()
  })

  it('a planted one the run left standing is not handed out; the element the run defined is the form', async () => {
    w[CARD_COMPONENT_RENDER] = vi.fn()
    const elements = defined([])
    onRun = () => elements.add('duffel-card-form')
    expect(await loadCardComponent(undefined, pinned() as unknown as typeof fetch)).toEqual({ render: null })
    expect(w[CARD_COMPONENT_RENDER]).toBeUndefined()
  })

  it('a planted one that cannot be cleared is never ours, whatever it gives', async () => {
    // Under a name of its own: a fixed property stays on the test window for good.
    Object.defineProperty(window, '__fixedRender', { get: () => () => 'planted', configurable: false })
    const result = await runVerifiedScript(cardComponentAddress(), await digestOf(PINNED), pinned() as unknown as typeof fetch, [
      '__fixedRender',
    ])
    expect(result).toEqual({})
    expect(ran()).toEqual([PINNED])
  })

  it.each([
    ['the form element was another script\u2019s before the run', ['duffel-card-form'], []],
    ['the run defined neither a render function nor the element', [], [PINNED]],
  ])('counts nothing as loaded when %s', async (_, before, runs) => {
    defined(before)
    expect(await loadCardComponent(undefined, pinned() as unknown as typeof fetch)).toBeNull()
    expect(ran()).toEqual(runs)
  })
})
