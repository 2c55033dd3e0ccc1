// The flight provider's card component: its script is fetched as bytes and
// exactly those bytes run, only when they match the digest the build pins for
// that version. Only our own verified load counts as loaded; a script element
// someone else put in the page with the same address does not, and a
// mismatch runs nothing. The same goes for the render function the component
// offers: only the one its own verified run defined is called.
import { matchesIntegrity } from '@core/security/integrity'
import DIGESTS from './cardComponentDigests.json'

export const CARD_COMPONENT_VERSION = '3.16.1'
export const CARD_COMPONENT_HOST = 'https://assets.duffel.com'
export const CARD_COMPONENT_ELEMENT = 'duffel-card-form'

export const cardComponentAddress = (version = CARD_COMPONENT_VERSION): string =>
  `${CARD_COMPONENT_HOST}/components/${version}/${CARD_COMPONENT_ELEMENT}.js`

/** The provider's render function for its card form: it draws into the form element in the page. */
export const CARD_COMPONENT_RENDER = 'renderDuffelCardFormCustomElement'
export type CardFormRender = (props: { clientKey: string; intent: string }) => void

/** A loaded component: the render function its own run defined, if it offers one. */
export interface CardComponent {
  render: CardFormRender | null
}

const table = DIGESTS as Record<string, string>

const loads = new Map<string, Promise<CardComponent | null>>()

type Globals = Record<string, unknown>

/**
 * Fetches, checks and runs the bytes. Gives the functions of `defines` that
 * this run put on the window, or null when nothing ran (the bytes do not match
 * or cannot be had). A global of those names that stood there before is
 * another script's: it is dropped before the run and never handed out.
 */
export async function runVerifiedScript(
  address: string,
  integrity: string | undefined,
  fetcher: typeof fetch = fetch,
  defines: readonly string[] = [],
): Promise<Record<string, (...args: never[]) => unknown> | null> {
  if (!integrity) return null
  let bytes: ArrayBuffer
  try {
    const answer = await fetcher(address, { credentials: 'omit', cache: 'no-store' })
    if (!answer.ok) return null
    bytes = await answer.arrayBuffer()
  } catch {
    return null
  }
  if (!(await matchesIntegrity(bytes, integrity))) return null
  const globals = window as unknown as Globals
  // A name that cannot be cleared (a fixed property, a getter) stays another script's.
  const cleared = defines.filter((name) => {
    try {
      delete globals[name]
    } catch {
      return false
    }
    return !(name in globals)
  })
  const script = document.createElement('script')
  script.textContent = new TextDecoder().decode(bytes)
  document.head.appendChild(script)
  script.remove()
  const defined: Record<string, (...args: never[]) => unknown> = {}
  for (const name of cleared) {
    const value = globals[name]
    if (typeof value === 'function') defined[name] = value as (...args: never[]) => unknown
  }
  return defined
}

async function load(address: string, integrity: string | undefined, fetcher: typeof fetch): Promise<CardComponent | null> {
  // A form element defined before our run is another script's, and ours could not define it.
  if (customElements.get(CARD_COMPONENT_ELEMENT)) return null
  const defined = await runVerifiedScript(address, integrity, fetcher, [CARD_COMPONENT_RENDER])
  if (!defined) return null
  const render = (defined[CARD_COMPONENT_RENDER] as CardFormRender | undefined) ?? null
  // Without a render function the element it defined is the form.
  if (!render && !customElements.get(CARD_COMPONENT_ELEMENT)) return null
  return { render }
}

/** Loads the component once per page; null when it cannot be used. A failed load may be tried again. */
export function loadCardComponent(version = CARD_COMPONENT_VERSION, fetcher: typeof fetch = fetch): Promise<CardComponent | null> {
  const address = cardComponentAddress(version)
  let loading = loads.get(address)
  if (!loading) {
    loading = load(address, table[version], fetcher).then((component) => {
      if (!component) loads.delete(address)
      return component
    })
    loads.set(address, loading)
  }
  return loading
}

/** Forgets earlier loads (tests only). */
export function resetCardComponent(): void {
  loads.clear()
}
