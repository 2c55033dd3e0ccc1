import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { mountView, until, type MountedView } from '@core/testing/mountView'
import { useListenersLang } from '../lang'
import ListenerHelpDialog from './ListenerHelpDialog.vue'

let view: MountedView | null = null
afterEach(() => {
  view?.unmount()
  view = null
  vi.useRealTimers()
})

async function open() {
  await useListenersLang()
  const shown = ref(true)
  const tried = vi.fn()
  const Host = defineComponent({
    setup: () => () =>
      h(ListenerHelpDialog, { modelValue: shown.value, 'onUpdate:modelValue': (v: boolean) => (shown.value = v), onTryTutorial: tried }),
  })
  view = await mountView(Host)
  await until(() => view!.find('help-content'), 'the dialog')
  return { shown, tried }
}
const section = () => view!.find('help-content')!.getAttribute('data-section')
const click = async (testId: string) => {
  view!.find(testId)!.click()
  await nextTick()
}

describe('the help dialog', () => {
  it('steps through its ten sections in order and closes with Done on the last', async () => {
    const { shown } = await open()
    const order = [section()]
    for (let i = 0; i < 9; i += 1) {
      await click('help-next')
      order.push(section())
    }
    expect(order).toEqual(['what', 'create', 'triggers', 'steps', 'variables', 'conditions', 'run', 'cost', 'troubleshoot', 'tutorials'])
    expect(view!.text('help-next')).toBe('Done')
    await click('help-back')
    expect(section()).toBe('troubleshoot')
    await click('help-nav-variables')
    expect(view!.text('help-content')).toContain('{{trigger_data.email}}')
    await click('help-nav-tutorials')
    await click('help-next')
    expect(shown.value).toBe(false)
  })

  it('hands a tutorial over and closes; copying a brief says so for a moment', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined)
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } })
    const { shown, tried } = await open()
    await click('help-nav-tutorials')
    expect(document.querySelectorAll('[data-testid^="tutorial-try-"]')).toHaveLength(8)
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    await click('tutorial-copy-digest')
    await vi.waitFor(() => expect(view!.text('tutorial-copy-digest')).toBe('Copied!'))
    expect(writeText).toHaveBeenCalledWith('Every morning, list the tasks that are overdue and send me a short summary.')
    vi.advanceTimersByTime(1500)
    await nextTick()
    expect(view!.text('tutorial-copy-digest')).toBe('Copy brief')
    vi.useRealTimers()

    await click('tutorial-try-invoice')
    expect(tried).toHaveBeenCalledWith({
      id: 'invoice',
      name: 'Flag big invoices',
      brief: 'When an invoice over 5,000 is created, notify the finance team so someone checks it.',
    })
    expect(shown.value).toBe(false)
  })
})
