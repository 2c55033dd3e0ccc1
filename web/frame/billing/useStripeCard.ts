// One card flow for every place the page saves a card: load Stripe.js, mount
// its card element (details never pass through the page), confirm a set-up
// intent and hand back the payment method id. The client secret stays in this
// call and is never logged.
import { ref } from 'vue'
import { loadStripeJs, paymentMethodId, type StripeCardElement, type StripeClient } from './stripeJs'

export const CARD_ELEMENT_OPTIONS = {
  hidePostalCode: true,
  style: {
    base: { fontSize: '15px', color: '#1a1a1a', '::placeholder': { color: '#9ca3af' } },
    invalid: { color: '#ef4444' },
  },
}

export type CardResult = { ok: true; paymentMethodId: string } | { ok: false; message: string | null }

export function useStripeCard() {
  const ready = ref(false)
  const cardError = ref<string | null>(null)
  let stripe: StripeClient | null = null
  let card: StripeCardElement | null = null

  /** Mounts the card element into the host; false when Stripe.js or the key is missing. */
  async function mount(publishableKey: string | null, host: () => HTMLElement | null): Promise<boolean> {
    destroy()
    if (!publishableKey) return false
    try {
      const factory = await loadStripeJs()
      stripe = factory(publishableKey)
      const target = host()
      if (!target) return false
      card = stripe.elements().create('card', CARD_ELEMENT_OPTIONS)
      card.on('change', (event) => {
        cardError.value = event.error?.message ?? null
      })
      card.mount(target)
      ready.value = true
      return true
    } catch (failure) {
      console.error('Card form failed to load:', failure instanceof Error ? failure.message : String(failure))
      return false
    }
  }

  /** Confirms the set-up intent that `createIntent` returns with the entered card. */
  async function confirm(createIntent: () => Promise<unknown>): Promise<CardResult> {
    if (!stripe || !card) return { ok: false, message: null }
    const intent = (await createIntent()) as { client_secret?: unknown } | null
    const secret = typeof intent?.client_secret === 'string' ? intent.client_secret : null
    if (!secret) return { ok: false, message: null }
    const result = await stripe.confirmCardSetup(secret, { payment_method: { card } })
    if (result.error) return { ok: false, message: result.error.message ?? null }
    const method = paymentMethodId(result.setupIntent)
    return method ? { ok: true, paymentMethodId: method } : { ok: false, message: null }
  }

  function destroy(): void {
    try {
      card?.destroy()
    } catch {
      // already gone
    }
    card = null
    ready.value = false
    cardError.value = null
  }

  return { ready, cardError, mount, confirm, destroy }
}
