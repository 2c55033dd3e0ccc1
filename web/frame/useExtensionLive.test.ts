import { afterEach, describe, expect, it, vi } from 'vitest'
import { createApp, defineComponent, h, type App } from 'vue'
import { FakeHost } from '../core/testing/fakeHost'

vi.mock('../core/page', () => ({ reloadPage: vi.fn() }))

new FakeHost().install()
const { initEchoRuntime, realtimeState, loadRealtimeLibrary } = await import('../core/realtime/echo')
await loadRealtimeLibrary()
const { simulatorSuite } = await import('../core/testing/simulatorSuite')
const { useExtensionLive } = await import('./useExtensionLive')

// Plain ws: with TLS the client always dials port 443.
const { sim, acme } = await simulatorSuite({ simulator: { wsScheme: 'http' }, signIn: true })
const CHANNEL = 'private-tenant.acme_db.extension.ext_accounting'

let apps: App[] = []
afterEach(() => {
  apps.forEach((app) => app.unmount())
  apps = []
})

const reverb = () => (acme as unknown as { reverb: Record<string, unknown> }).reverb
const push = (event: string, data: unknown) => sim.control('POST', '/control/events', { channel: CHANNEL, event, data })
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms))

/** A view that hears the module's quote table; resolves once its channel is joined. */
function mountView(handler: (batch: unknown[]) => unknown, tables: string | string[] = 'ext_accounting_quotes'): App {
  const View = defineComponent({
    setup() {
      useExtensionLive('ext_accounting', tables, handler)
      return () => h('div')
    },
  })
  const app = createApp(View)
  app.mount(document.createElement('div'))
  apps.push(app)
  return app
}

async function joined(): Promise<void> {
  await vi.waitFor(
    async () => {
      const id = window.Echo!.socketId()
      const socket = (await sim.control('GET', `/control/sockets/${id}`)) as { channels: string[] }
      expect(socket.channels).toContain(CHANNEL)
    },
    { timeout: 5000 },
  )
}

async function connect(): Promise<void> {
  initEchoRuntime(reverb())
  await vi.waitFor(() => expect(realtimeState.value).toBe('connected'), { timeout: 5000 })
}

describe('module live data', () => {
  it('hands a burst over once, 400 ms after the last change, without other tables', async () => {
    await connect()
    const batches: Array<{ at: number; batch: unknown[] }> = []
    mountView((batch) => void batches.push({ at: Date.now(), batch }))
    await joined()
    let last = 0
    for (const id of [1, 2, 3]) {
      // The quiet time runs from the page's receipt, which is after this.
      last = Date.now()
      await push('.extension.data.updated', { table: 'ext_accounting_quotes', record_id: id })
      await push('.extension.data.updated', { table: 'ext_accounting_invoices', record_id: id })
      await push('.extension.data.created', { record_id: id })
      await sleep(100)
    }
    await vi.waitFor(() => expect(batches).toHaveLength(1), { timeout: 3000 })
    await sleep(600)
    expect(batches).toHaveLength(1)
    expect(batches[0].batch).toEqual([1, 2, 3].map((id) => ({ table: 'ext_accounting_quotes', record_id: id })))
    expect(batches[0].at - last).toBeGreaterThanOrEqual(400)
  })

  it('attaches once the realtime client appears', async () => {
    const handler = vi.fn()
    mountView(handler, ['ext_accounting_quotes'])
    await sleep(700)
    await connect()
    await joined()
    await push('.extension.data.deleted', { table: 'ext_accounting_quotes', record_id: 9 })
    await vi.waitFor(() => expect(handler).toHaveBeenCalledWith([{ table: 'ext_accounting_quotes', record_id: 9 }]), { timeout: 3000 })
  })

  it('a view that unmounts drops its waiting batch; another view on the channel still hears', async () => {
    await connect()
    const gone = vi.fn()
    const stays = vi.fn()
    const leaving = mountView(gone)
    mountView(stays)
    await joined()
    await push('.extension.data.updated', { table: 'ext_accounting_quotes', record_id: 1 })
    await sleep(100)
    leaving.unmount()
    apps = apps.filter((a) => a !== leaving)
    await vi.waitFor(() => expect(stays).toHaveBeenCalledTimes(1), { timeout: 3000 })
    await sleep(500)
    expect(gone).not.toHaveBeenCalled()
    await push('.extension.data.updated', { table: 'ext_accounting_quotes', record_id: 2 })
    await vi.waitFor(() => expect(stays).toHaveBeenCalledTimes(2), { timeout: 3000 })
  })

  it('a failing handler is logged and later batches still come', async () => {
    await connect()
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const handler = vi.fn().mockRejectedValueOnce(new Error('reload failed')).mockResolvedValue(undefined)
    mountView(handler)
    await joined()
    await push('.extension.data.updated', { table: 'ext_accounting_quotes', record_id: 1 })
    await vi.waitFor(
      () => expect(warn).toHaveBeenCalledWith('[useExtensionLive:ext_accounting] change handler failed:', expect.any(Error)),
      { timeout: 3000 },
    )
    await push('.extension.data.updated', { table: 'ext_accounting_quotes', record_id: 2 })
    await vi.waitFor(() => expect(handler).toHaveBeenCalledTimes(2), { timeout: 3000 })
  })
})
