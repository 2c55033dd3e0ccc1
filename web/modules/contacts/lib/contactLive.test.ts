import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp, defineComponent, h, nextTick, ref } from 'vue'
import { FakeHost } from '@core/testing/fakeHost'
import type { SimWorkspace } from '@core/testing/simulator'
import { planContactPush, type ContactMode } from './contactLive'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { initEchoRuntime, realtimeState, loadRealtimeLibrary } = await import('@core/realtime/echo')
await loadRealtimeLibrary()
const { signInTo } = await import('@core/testing/session')
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { runSessionEndHooks } = await import('@core/session/lifecycle')
const { useContactChannel } = await import('./useContactChannel')

const entry = {
  id: '5',
  display_name: 'Evergreen Farms',
  company: 'Evergreen Farms',
  name: 'Eve',
  country_code: 'FR',
  is_customer: true,
  is_supplier: false,
}

describe('a pushed contact update', () => {
  it.each<[string, ContactMode, Record<string, unknown>, { merge: unknown; reload: boolean }]>([
    ['without data in form mode keeps the form', 'form', { display_entry: entry, data_omitted: true }, { merge: null, reload: false }],
    ['with data in form mode keeps the form too', 'form', { display_entry: entry, data: { x: 1 } }, { merge: null, reload: false }],
    [
      'in preview mode applies the parts it carries',
      'preview',
      { display_entry: entry, data: { x: 1 }, key_contacts: [], activity: [] },
      { merge: { ...entry, data: { x: 1 }, key_contacts: [], activity: [] }, reload: false },
    ],
    [
      'in preview mode with an omitted part reloads',
      'preview',
      { display_entry: entry, data: { x: 1 }, activity_omitted: true },
      { merge: { ...entry, data: { x: 1 } }, reload: true },
    ],
    ['with an entry only reloads', 'billing', { index_entry: entry }, { merge: entry, reload: true }],
    ['with nothing at all does nothing', 'email', {}, { merge: null, reload: false }],
    ['in identity mode leaves the record alone', 'identity', { display_entry: entry, data_omitted: true }, { merge: null, reload: false }],
  ])('%s', (_case, mode, push, expected) => {
    expect(planContactPush(push, { mode })).toMatchObject(expected)
  })

  it('refreshes the tab data from the entry in every mode', () => {
    expect(planContactPush({ display_entry: entry }, { mode: 'form' }).tabData).toEqual({
      name: 'Eve',
      company: 'Evergreen Farms',
      displayName: 'Evergreen Farms',
      countryCode: 'FR',
      isCustomer: true,
      isSupplier: false,
    })
    expect(planContactPush({ display_entry: { id: '1', name: 'Ann' } }, { mode: 'form' }).tabData?.displayName).toBe('Ann')
    expect(planContactPush({ data: {} }, { mode: 'preview' }).tabData).toBeNull()
  })

  it.each([
    ['health', false, true],
    ['health', true, false],
    ['preview', false, false],
  ] as const)('a pushed health in %s mode (saving %s) reloads the health: %s', (mode, savingHealth, reloadHealth) => {
    const plan = planContactPush({ health: { balance: 5 } }, { mode, savingHealth })
    expect([plan.health, plan.reloadHealth]).toEqual([{ balance: 5 }, reloadHealth])
  })
})

// Plain ws: with TLS the client always dials port 443.
const { sim, acme } = await simulatorSuite({ simulator: { wsScheme: 'http' } })

describe('the contact channel of a view', () => {
  const reverbOf = (ws: SimWorkspace) => (ws as unknown as { reverb: Record<string, unknown> }).reverb
  const joined = async () => ((await sim.control('GET', `/control/sockets/${window.Echo!.socketId()}`)) as { channels: string[] }).channels

  beforeEach(async () => {
    runSessionEndHooks()
    await signInTo(sim, acme)
    initEchoRuntime(reverbOf(acme))
    await vi.waitFor(() => expect(realtimeState.value).toBe('connected'), { timeout: 5000 })
  })

  it('joins after the view mounts, follows the contact id, hears pushes with their omitted flags, and leaves on unmount', async () => {
    const id = ref<string | null>('5')
    const heard = vi.fn()
    const app = createApp(
      defineComponent({
        setup() {
          useContactChannel(id, heard)
          return () => h('div')
        },
      }),
    )
    app.mount(document.createElement('div'))
    expect(await joined()).not.toContain('private-contact.5')
    await vi.waitFor(async () => expect(await joined()).toContain('private-contact.5'), { timeout: 3000 })
    await sim.control('POST', '/control/workspaces/acme/contacts/5/push', { omit: ['data'] })
    await vi.waitFor(() =>
      expect(heard).toHaveBeenCalledWith(
        expect.objectContaining({ data_omitted: true, display_entry: expect.objectContaining({ id: '5' }) }),
      ),
    )

    id.value = '4'
    await nextTick()
    await vi.waitFor(async () => {
      const channels = await joined()
      expect(channels).toContain('private-contact.4')
      expect(channels).not.toContain('private-contact.5')
    })
    app.unmount()
    await vi.waitFor(async () => expect(await joined()).not.toContain('private-contact.4'))
  })

  it('a new contact joins nothing until it has an id', async () => {
    const id = ref<string | null>('new')
    const app = createApp(defineComponent({ setup: () => (useContactChannel(id, () => {}), () => h('div')) }))
    app.mount(document.createElement('div'))
    await new Promise((resolve) => setTimeout(resolve, 700))
    expect((await joined()).filter((c) => c.startsWith('private-contact.'))).toEqual([])
    id.value = '6'
    await vi.waitFor(async () => expect(await joined()).toContain('private-contact.6'))
    app.unmount()
  })
})
