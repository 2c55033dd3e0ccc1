// The app-wide text prompt, opened from anywhere by a promise; one dialog for
// every caller, as with the confirmation dialog.
import { reactive, ref } from 'vue'

export interface PromptOptions {
  title?: string
  label?: string
  placeholder?: string
  type?: string
  action?: string
  color?: string
  initialValue?: string
}

const visible = ref(false)
const value = ref('')
const opts = reactive({ title: '', label: '', placeholder: '', type: 'text', action: 'OK', color: 'primary' })
let settle: ((text: string | null) => void) | null = null

function finish(text: string | null): void {
  const done = settle
  settle = null
  visible.value = false
  value.value = ''
  done?.(text)
}

function prompt(options: PromptOptions = {}): Promise<string | null> {
  settle?.(null)
  Object.assign(opts, {
    title: options.title ?? '',
    label: options.label ?? '',
    placeholder: options.placeholder ?? '',
    type: options.type ?? 'text',
    action: options.action ?? 'OK',
    color: options.color ?? 'primary',
  })
  value.value = options.initialValue ?? ''
  visible.value = true
  return new Promise<string | null>((resolve) => {
    settle = resolve
  })
}

export function usePromptDialog() {
  return { prompt, accept: () => finish(value.value), cancel: () => finish(null), visible, opts, value }
}
