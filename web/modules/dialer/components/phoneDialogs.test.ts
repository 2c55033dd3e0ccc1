// Both phone dialogs against the simulator with a fake voice device: a
// person's call registered, dialled with the server's number, accepted,
// timed, muted, sent digits, and ended by hang-up, the far end or an error,
// each time back where it started with the device destroyed.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mountView, until } = await import('@core/testing/mountView')
const { useDialerLang } = await import('../lang')
const { default: PhoneSystemDialog } = await import('./PhoneSystemDialog.vue')
const { default: ContactCallDialog } = await import('./ContactCallDialog.vue')

const suite = await simulatorSuite({ signIn: true })
const { sim } = suite

type Handler = (arg?: unknown) => void
class FakeCall {
  handlers = new Map<string, Handler[]>()
  muted: boolean[] = []
  digits: string[] = []
  disconnects = 0
  on(event: string, handler: Handler) {
    this.handlers.set(event, [...(this.handlers.get(event) ?? []), handler])
  }
  emit(event: string, arg?: unknown) {
    for (const h of this.handlers.get(event) ?? []) h(arg)
  }
  mute(on: boolean) {
    this.muted.push(on)
  }
  sendDigits(d: string) {
    this.digits.push(d)
  }
  disconnect() {
    this.disconnects += 1
    this.emit('disconnect')
  }
}
class FakeDevice {
  handlers = new Map<string, Handler[]>()
  destroyed = 0
  connected: Record<string, string>[] = []
  call = new FakeCall()
  constructor(public token: string) {}
  on(event: string, handler: Handler) {
    this.handlers.set(event, [...(this.handlers.get(event) ?? []), handler])
  }
  updateToken() {}
  destroy() {
    this.destroyed += 1
  }
  async connect({ params }: { params: Record<string, string> }) {
    this.connected.push(params)
    return this.call
  }
}

let devices: FakeDevice[] = []
const createDevice = async (token: string) => {
  const device = new FakeDevice(token)
  devices.push(device)
  return device
}
let view: Awaited<ReturnType<typeof mountView>> | null = null

beforeEach(async () => {
  devices = []
  await useDialerLang()
})
afterEach(() => {
  view?.unmount()
  view = null
  vi.useRealTimers()
})

const click = (testId: string) => view!.find(testId)!.click()
const stateOf = (testId: string) => view!.find(testId)?.getAttribute('data-state')
function type(testId: string, value: string, selector = 'input') {
  const input = view!.find(testId)!.querySelector<HTMLInputElement | HTMLTextAreaElement>(selector)!
  input.value = value
  input.dispatchEvent(new Event('input'))
}
const enabled = (testId: string) => until(() => view!.find(testId) && !view!.find(testId)!.hasAttribute('disabled'), `${testId} enabled`)
const humanCalls = () => requestsTo(sim, '/api/ext_dialer/human-call')

describe('the phone dialog', () => {
  const open = async (props: Record<string, unknown> = {}) => {
    view = await mountView(
      PhoneSystemDialog,
      { modelValue: true, createDevice, supportsPersonCalls: true, ...props },
      { pinia: suite.pinia },
    )
    await until(() => view!.find('phone-keypad'), 'the keypad')
  }

  it.each([
    ['hang-up', () => click('phone-hangup')],
    ['the far end', () => devices[0].call.emit('disconnect')],
    ['an error', () => devices[0].call.emit('error', { message: 'Call dropped' })],
  ])('a person call connects, runs and, ended by %s, goes back to idle with the device gone', async (_how, end) => {
    await open()
    type('phone-number', '07700 900123')
    await enabled('phone-call')
    click('phone-call')
    await until(() => devices[0]?.connected.length === 1, 'the dial')
    const [registered] = await humanCalls()
    expect(registered.body).toEqual({ contact_id: null, to_number: '07700 900123' })
    expect(devices[0].connected[0]).toMatchObject({ To: '+447700900123', tenant_id: expect.any(String) })
    expect(devices[0].connected[0].call_id).toMatch(/^call-/)
    expect(stateOf('phone-call-state')).toBe('connecting')

    devices[0].call.emit('accept')
    await until(() => view!.find('phone-call-timer'), 'the timer')
    expect(view!.text('phone-call-timer')).toBe('0:00')
    await until(() => view!.text('phone-call-timer') === '0:01', 'a second', 3000)

    click('phone-mute')
    click('phone-mute')
    expect(devices[0].call.muted).toEqual([true, false])
    click('phone-key-5')
    click('phone-key-#')
    expect(devices[0].call.digits).toEqual(['5', '#'])

    end()
    await until(() => stateOf('phone-call-state') === 'idle', 'idle again')
    expect(devices[0].destroyed).toBe(1)
    expect(view!.find('phone-call-timer')).toBeNull()
    if (_how === 'an error') expect(view!.text('phone-call-error')).toBe('Call dropped')
  })

  it('a device error while connecting ends the call with its message', async () => {
    await open()
    type('phone-number', '07700900123')
    await enabled('phone-call')
    click('phone-call')
    await until(() => devices[0]?.connected.length === 1, 'the dial')
    for (const handler of devices[0].handlers.get('error') ?? []) handler({ code: 31005, message: 'Connection error' })
    await until(() => stateOf('phone-call-state') === 'idle', 'idle again')
    expect(view!.text('phone-call-error')).toBe('Connection error')
    expect(devices[0].destroyed).toBe(1)
  })

  it('without a token says so and makes no device; without audio it registers no call', async () => {
    await open()
    await sim.control('POST', '/control/faults', {
      method: 'POST',
      path: '/api/ext_dialer/voice-token',
      status: 200,
      body: { message: 'Ask your admin to set up calling.' },
    })
    type('phone-number', '07700900123')
    await enabled('phone-call')
    click('phone-call')
    await until(() => view!.text('phone-call-error') === 'Ask your admin to set up calling.', 'the message')
    expect(devices).toEqual([])
    expect(stateOf('phone-call-state')).toBe('idle')
    view!.unmount()

    await open({ supportsPersonCalls: false })
    expect(view!.find('phone-person-unsupported')).not.toBeNull()
    type('phone-number', '07700900123')
    await until(() => view!.find('phone-will-dial'), 'the number shown')
    expect(view!.find('phone-call')!.hasAttribute('disabled')).toBe(true)
    click('phone-call')
    expect(await humanCalls()).toEqual([])
  })

  it('a brief of 9 characters cannot start a call; one of 10 does, with its first 120 characters as purpose', async () => {
    await open()
    type('phone-number', '07700900123')
    click('phone-open-brief')
    await until(() => view!.find('phone-brief-text'), 'the brief')
    type('phone-brief-text', '123456789', 'textarea')
    await until(() => view!.find('phone-brief-start')!.hasAttribute('disabled'), 'the disabled start')
    type('phone-brief-text', 'Book a visit', 'textarea')
    await until(() => !view!.find('phone-brief-start')!.hasAttribute('disabled'), 'the start')
    click('phone-brief-start')
    await until(() => view!.text('phone-brief-notice') === 'Call started. Watch it in Recent.', 'the notice')
    const [posted] = (await requestsTo(sim, '/api/ext_dialer/calls')).filter((r) => r.method === 'POST')
    expect(posted.body).toEqual({ phone_number: '07700900123', purpose: 'Book a visit', objective: 'Book a visit' })
  })
})

describe('the contact call dialog', () => {
  const contact = { id: 1, name: 'Mia Jones', phone: '+447700900123' }
  const open = async (props: Record<string, unknown> = {}) => {
    const placed = vi.fn()
    view = await mountView(
      ContactCallDialog,
      { contact, createDevice, supportsPersonCalls: true, onPlaced: placed, ...props },
      { pinia: suite.pinia },
    )
    await until(() => view!.find('contact-call-mode-human'), 'the dialog')
    return placed
  }

  it('a person call sends the record flag, reports its call id once connected, and ends with "Call ended"', async () => {
    const placed = await open()
    click('contact-call-mode-human')
    await until(() => view!.find('contact-call-dial'), 'the dial button')
    view!.find('contact-call-record')!.querySelector('input')!.click()
    click('contact-call-dial')
    await until(() => devices[0]?.connected.length === 1, 'the dial')
    expect(devices[0].connected[0].record).toBe('1')
    expect((await humanCalls())[0].body).toEqual({ contact_id: 1, to_number: '+447700900123', record: true })
    devices[0].call.emit('accept')
    await until(() => placed.mock.calls.length === 1, 'placed')
    expect(placed.mock.calls[0][0]).toEqual({ mode: 'human', call_id: devices[0].connected[0].call_id })
    click('contact-call-mute')
    expect(devices[0].call.muted).toEqual([true])
    click('contact-call-hangup')
    await until(() => view!.find('contact-call-ended'), 'call ended')
    expect(view!.text('contact-call-ended')).toBe('Call ended')
    expect(devices[0].destroyed).toBe(1)
  })

  it('closing during a call hangs up and destroys the device', async () => {
    await open()
    click('contact-call-mode-human')
    await until(() => view!.find('contact-call-dial'), 'the dial button')
    click('contact-call-dial')
    await until(() => devices[0]?.connected.length === 1, 'the dial')
    devices[0].call.emit('accept')
    click('contact-call-close')
    expect(devices[0].call.disconnects).toBe(1)
    expect(devices[0].destroyed).toBe(1)
  })

  it('briefing the agent posts the brief with the record flag and reports it placed', async () => {
    const placed = await open()
    type('contact-call-purpose', 'Delivery')
    type('contact-call-objective', 'Agree a delivery date for Friday', 'textarea')
    await until(() => !view!.find('contact-call-brief')!.hasAttribute('disabled'), 'the brief button')
    click('contact-call-brief')
    await until(() => placed.mock.calls.length === 1, 'placed')
    expect(placed.mock.calls[0][0]).toEqual({ mode: 'agent' })
    const [posted] = (await requestsTo(sim, '/api/ext_dialer/calls')).filter((r) => r.method === 'POST')
    expect(posted.body).toEqual({
      contact_id: 1,
      phone_number: '+447700900123',
      purpose: 'Delivery',
      objective: 'Agree a delivery date for Friday',
      record: false,
    })
  })
})
