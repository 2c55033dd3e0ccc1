// Copies a text and says so for a moment; a refused clipboard changes nothing.
import { onBeforeUnmount, ref } from 'vue'

export function useCopied(showMs: number) {
  const copied = ref(false)
  let timer: ReturnType<typeof setTimeout> | undefined
  onBeforeUnmount(() => clearTimeout(timer))
  async function copy(text: string) {
    try {
      await navigator.clipboard.writeText(text)
    } catch {
      return
    }
    copied.value = true
    clearTimeout(timer)
    timer = setTimeout(() => (copied.value = false), showMs)
  }
  return { copied, copy }
}
