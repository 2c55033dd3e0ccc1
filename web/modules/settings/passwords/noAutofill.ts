// Vault inputs must never be filled or saved by the browser or a password
// manager: set on the inner <input>, since the field's wrapper takes data-*.
import type { Directive } from 'vue'

export const AUTOFILL_IGNORE: Record<string, string> = {
  'data-lpignore': 'true',
  'data-1p-ignore': 'true',
  'data-bwignore': 'true',
  'data-form-type': 'other',
}

function apply(el: HTMLElement, sensitive: boolean): void {
  const input =
    el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement
      ? el
      : el.querySelector<HTMLInputElement | HTMLTextAreaElement>('input, textarea')
  if (!input) return
  input.setAttribute('autocomplete', sensitive ? 'new-password' : 'one-time-code')
  for (const [name, value] of Object.entries(AUTOFILL_IGNORE)) input.setAttribute(name, value)
  if (!input.dataset.vaultGuarded) {
    input.dataset.vaultGuarded = 'true'
    // Read-only until focused keeps autofill from choosing the field on load.
    input.setAttribute('readonly', '')
    input.addEventListener('focus', () => input.removeAttribute('readonly'), { once: true })
  }
}

/** `v-no-autofill="isSensitive"` on a text field. */
export const vNoAutofill: Directive<HTMLElement, boolean> = {
  mounted: (el, binding) => apply(el, binding.value === true),
  updated: (el, binding) => apply(el, binding.value === true),
}
