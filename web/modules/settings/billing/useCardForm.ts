// A card form shown on demand: Stripe's card element mounted into the form's
// host, saved by confirming a set-up intent and handing the payment method to
// the owner's confirm call.
import { nextTick, onBeforeUnmount, ref } from 'vue'
import { apiErrorMessage } from '@core/http/apiErrors'
import { logApiError } from '@core/logging/logApiError'
import { useTenantStore } from '@core/stores/tenant'
import { useStripeCard } from '@frame/billing/useStripeCard'

export interface CardFormCalls {
  createIntent: () => Promise<unknown>
  confirmMethod: (paymentMethodId: string) => Promise<unknown>
  saved: () => Promise<unknown>
  failureText: () => string
}

export function useCardForm(calls: CardFormCalls) {
  const tenant = useTenantStore()
  const card = useStripeCard()
  const open = ref(false)
  const host = ref<HTMLElement | null>(null)
  const busy = ref(false)
  const failure = ref('')

  async function show() {
    open.value = true
    failure.value = ''
    const key = await tenant.fetchStripeKey()
    await nextTick()
    if (!open.value) return
    if (!(await card.mount(key, () => host.value))) failure.value = calls.failureText()
  }

  function hide() {
    open.value = false
    card.destroy()
  }

  async function save() {
    if (busy.value) return
    busy.value = true
    failure.value = ''
    try {
      const result = await card.confirm(calls.createIntent)
      if (!result.ok) {
        failure.value = result.message ?? calls.failureText()
        return
      }
      await calls.confirmMethod(result.paymentMethodId)
      hide()
      await calls.saved()
    } catch (error) {
      logApiError('Saving the card failed:', error)
      failure.value = apiErrorMessage(error, null, calls.failureText())
    } finally {
      busy.value = false
    }
  }

  onBeforeUnmount(() => card.destroy())

  return { open, host, busy, failure, ready: card.ready, cardError: card.cardError, show, hide, save }
}
