// Copies a text and keeps a short "copied" mark for the button that did it.
import { onBeforeUnmount, ref } from 'vue'

const SHOWN_MS = 1_800

export function useCopied() {
  const copied = ref(false)
  let timer: ReturnType<typeof setTimeout> | null = null

  async function copy(text: string): Promise<void> {
    try {
      await navigator.clipboard.writeText(text)
    } catch {
      return
    }
    copied.value = true
    if (timer) clearTimeout(timer)
    timer = setTimeout(() => (copied.value = false), SHOWN_MS)
  }

  onBeforeUnmount(() => timer && clearTimeout(timer))
  return { copied, copy }
}
