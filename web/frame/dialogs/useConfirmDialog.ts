// The app-wide confirmation dialog, opened from anywhere by a promise. One
// dialog serves every caller: a new request replaces the shown one and the
// earlier caller's promise settles as a cancel.
import { reactive, ref } from 'vue'

export interface ConfirmOptions {
  title?: string
  message?: string
  action?: string
  color?: string
  icon?: string
}

interface ConfirmShown {
  title: string
  message: string
  action: string
  color: string
  icon: string
}

const visible = ref(false)
const opts = reactive<ConfirmShown>({ title: '', message: '', action: 'OK', color: 'primary', icon: 'mdi-help-circle-outline' })
let settle: ((accepted: boolean) => void) | null = null

function finish(accepted: boolean): void {
  const done = settle
  settle = null
  visible.value = false
  done?.(accepted)
}

function confirm(options: ConfirmOptions = {}): Promise<boolean> {
  settle?.(false)
  const color = options.color ?? 'primary'
  Object.assign(opts, {
    title: options.title ?? '',
    message: options.message ?? '',
    action: options.action ?? 'OK',
    color,
    icon: options.icon ?? (color === 'error' ? 'mdi-alert-circle-outline' : 'mdi-help-circle-outline'),
  })
  visible.value = true
  return new Promise<boolean>((resolve) => {
    settle = resolve
  })
}

export function useConfirmDialog() {
  return { confirm, accept: () => finish(true), cancel: () => finish(false), visible, opts }
}
