// The event view inside a dialog against the simulator: its close button, and
// an edit made just before closing still reaching the server.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { signInTo } = await import('@core/testing/session')
const { mountView, until } = await import('@core/testing/mountView')
const { useEventsLang } = await import('../lang')
const { default: EventView } = await import('./EventView.vue')

const suite = await simulatorSuite({ signIn: false })
const { sim, acme } = suite
let view: Awaited<ReturnType<typeof mountView>> | null = null

beforeEach(async () => {
  await signInTo(
    sim,
    acme,
    acme.users.find((u) => u.email === 'grace@acme.test')!,
  )
  await useEventsLang()
})
afterEach(() => {
  view?.unmount()
  view = null
})

async function open(props: Record<string, unknown>) {
  view = await mountView(EventView, { eventId: '101', ...props }, { pinia: suite.pinia })
  await until(() => view!.text('event-title') === 'Spring Summit', 'the event')
  view.find('event-section-details')!.click()
  await until(() => view!.find('event-venue') !== null, 'the details')
}

describe('event view in a dialog', () => {
  it('offers a close button only in a dialog', async () => {
    await open({})
    expect(view!.find('event-close')).toBeNull()
  })

  it('close emits and sends the edit still waiting for its quiet time', async () => {
    const onClose = vi.fn()
    await open({ inDialog: true, onClose })
    const venue = view!.find('event-venue')!.querySelector('input')!
    venue.value = 'Dock Hall'
    venue.dispatchEvent(new Event('input'))
    view!.find('event-close')!.click()
    expect(onClose).toHaveBeenCalledTimes(1)
    // sent at once, not after the quiet time
    await nextTick()
    expect(view!.text('event-save-state')).toBe('Saving…')
    await vi.waitFor(
      async () => {
        const [save] = (await requestsTo(sim, '/api/events/101')).filter((r) => r.method === 'PUT')
        expect((save?.body as { data: { venue: string } } | undefined)?.data.venue).toBe('Dock Hall')
      },
      { timeout: 5000, interval: 50 },
    )
  })
})
