import { afterEach, describe, expect, it, vi } from 'vitest'
import { createApp, defineComponent, h, nextTick, ref } from 'vue'
import { createVuetify } from 'vuetify'
import { i18n } from '../../core/i18n'
import ExtensionErrorBoundary from './ExtensionErrorBoundary.vue'

afterEach(() => vi.restoreAllMocks())

function mountBoundary(failing: { value: boolean }, resetKey = ref<string | number | null>(null)) {
  const Panel = defineComponent({
    setup() {
      return () => {
        if (failing.value) throw new Error('panel exploded')
        return h('p', { 'data-testid': 'panel' }, 'fine')
      }
    },
  })
  const root = document.createElement('div')
  const errors: unknown[] = []
  const app = createApp({ render: () => h(ExtensionErrorBoundary, { resetKey: resetKey.value }, { default: () => h(Panel) }) })
  app.config.errorHandler = (error) => void errors.push(error)
  app.use(createVuetify()).use(i18n).mount(root)
  return { root, errors, resetKey }
}

const text = (root: HTMLElement, id: string) => root.querySelector(`[data-testid="${id}"]`)?.textContent?.trim() ?? null

describe('the error boundary', () => {
  it('keeps a failing panel inside, with its report, and renders it again on retry', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    const failing = { value: true }
    const { root, errors } = mountBoundary(failing)
    await nextTick()
    expect(errors).toEqual([])
    expect(root.textContent).toContain('This view ran into a problem')
    expect(logged).toHaveBeenCalledWith('[ExtensionErrorBoundary] captured', expect.any(Error), expect.any(String))
    failing.value = false
    ;(root.querySelector('[data-testid="error-retry"]') as HTMLElement).click()
    await nextTick()
    expect(text(root, 'panel')).toBe('fine')
  })

  it('copies the report and says so for a moment', async () => {
    vi.useFakeTimers()
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const writeText = vi.fn().mockResolvedValue(undefined)
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true })
    const { root } = mountBoundary({ value: true })
    await nextTick()
    ;(root.querySelector('[data-testid="error-copy"]') as HTMLElement).click()
    await vi.waitFor(() => expect(text(root, 'error-copy')).toBe('Copied'))
    expect(writeText.mock.calls[0][0]).toMatch(/^Error: panel exploded\nWhere: .+\nTime: .+\nURL: .+\n\nStack:\n/)
    vi.advanceTimersByTime(1500)
    await nextTick()
    expect(text(root, 'error-copy')).toBe('Copy details')
    vi.useRealTimers()
  })

  it('forgets the error when the reset key changes', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const failing = { value: true }
    const { root, resetKey } = mountBoundary(failing)
    await nextTick()
    expect(root.querySelector('[data-testid="error-boundary"]')).not.toBeNull()
    failing.value = false
    resetKey.value = 'tab-2'
    await nextTick()
    await nextTick()
    expect(text(root, 'panel')).toBe('fine')
  })
})
