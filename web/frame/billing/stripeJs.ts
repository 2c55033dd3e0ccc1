// Stripe.js, loaded on demand and once, from the provider's one fixed public
// address. The provider serves it unversioned and requires that origin, so no
// digest can pin it; the address is fixed per build (the desktop program says
// which, so its test build can name a loopback stand-in) and never comes from
// a server. Only the factory our own script element defined is trusted: a
// `Stripe` global that was there before (another script's) could capture card
// data.
import { invoke, isDesktop } from '@core/bridge/native'

export const STRIPE_JS_URL = 'https://js.stripe.com/v3/'

/** The script address of this build: the program's inside the desktop, else the provider's. */
export async function stripeJsAddress(): Promise<string> {
  if (!isDesktop) return STRIPE_JS_URL
  const address = await invoke<unknown>('plugin:app|card_script_url')
  if (typeof address !== 'string' || !address.startsWith('https://')) throw new Error('no card script address')
  return address
}

export interface StripeCardElement {
  mount(target: HTMLElement): void
  on(event: 'change', handler: (e: { error?: { message?: string } | null }) => void): void
  destroy(): void
}

export interface StripeClient {
  elements(): { create(type: 'card', options: Record<string, unknown>): StripeCardElement }
  confirmCardSetup(
    clientSecret: string,
    data: { payment_method: { card: StripeCardElement } },
  ): Promise<{ setupIntent?: { payment_method?: string | { id?: string } | null } | null; error?: { message?: string } | null }>
}

export type StripeFactory = (publishableKey: string) => StripeClient

type StripeWindow = { Stripe?: unknown }

let loading: Promise<StripeFactory> | null = null

export function loadStripeJs(): Promise<StripeFactory> {
  loading ??= stripeJsAddress()
    .then(
      (address) =>
        new Promise<StripeFactory>((resolve, reject) => {
          const global = window as unknown as StripeWindow
          // Whatever stood there before is not ours; our script must define its own.
          const before = global.Stripe
          delete global.Stripe
          const script = document.createElement('script')
          script.src = address
          script.async = true
          script.onload = () => {
            const factory = global.Stripe
            if (typeof factory === 'function' && factory !== before) resolve(factory as StripeFactory)
            else reject(new Error('Stripe.js loaded without its factory'))
          }
          script.onerror = () => reject(new Error('Stripe.js could not be loaded'))
          document.head.appendChild(script)
        }),
    )
    .catch((error) => {
      loading = null
      throw error
    })
  return loading
}

/** Forgets the loaded factory (tests only). */
export function resetStripeJs(): void {
  loading = null
}

/** The id of the payment method a confirmed card set-up produced. */
export function paymentMethodId(setupIntent: { payment_method?: string | { id?: string } | null } | null | undefined): string | null {
  const method = setupIntent?.payment_method
  if (typeof method === 'string') return method
  return typeof method?.id === 'string' ? method.id : null
}
