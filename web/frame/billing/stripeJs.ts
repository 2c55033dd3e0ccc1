// Stripe.js, loaded on demand and once, from the provider's one fixed public
// address. The provider serves it unversioned and requires that origin, so no
// digest can pin it; the address is a constant and never comes from a server.
export const STRIPE_JS_URL = 'https://js.stripe.com/v3/'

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

type StripeFactory = (publishableKey: string) => StripeClient

let loading: Promise<StripeFactory> | null = null

export function loadStripeJs(): Promise<StripeFactory> {
  loading ??= new Promise<StripeFactory>((resolve, reject) => {
    const existing = (window as unknown as { Stripe?: StripeFactory }).Stripe
    if (existing) return resolve(existing)
    const script = document.createElement('script')
    script.src = STRIPE_JS_URL
    script.async = true
    script.onload = () => {
      const factory = (window as unknown as { Stripe?: StripeFactory }).Stripe
      if (factory) resolve(factory)
      else reject(new Error('Stripe.js loaded without its factory'))
    }
    script.onerror = () => reject(new Error('Stripe.js could not be loaded'))
    document.head.appendChild(script)
  }).catch((error) => {
    loading = null
    throw error
  })
  return loading
}

/** The id of the payment method a confirmed card set-up produced. */
export function paymentMethodId(setupIntent: { payment_method?: string | { id?: string } | null } | null | undefined): string | null {
  const method = setupIntent?.payment_method
  if (typeof method === 'string') return method
  return typeof method?.id === 'string' ? method.id : null
}
