import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp, defineComponent, h, nextTick, reactive } from 'vue'
import { AxiosError, AxiosHeaders } from 'axios'
import { FakeHost } from '../testing/fakeHost'
import { requestsTo, signInApi, startTestSimulator, type Simulator } from '../testing/simulator'
import { displayDate, parseDateValue, toDateValue } from './dateValue'
import { useAutosave, type AutosaveOptions } from './useAutosave'

describe('date-only values', () => {
  it.each([
    ['2025-03-09', 'en-GB', '9 March 2025'],
    ['2025-02-30', 'en-GB', '2 March 2025'], // the calendar rolls over; no validation
    ['2024-02-30', 'en-GB', '1 March 2024'],
    ['2025-00-10', 'en-GB', ''],
    ['2025-03-00', 'en-GB', ''],
    ['2025-03', 'en-GB', ''],
    ['', 'en-GB', ''],
    ['2025-12-01', 'de-DE', '1 Dezember 2025'], // the locale's own punctuation goes,
  ])('%j in %s shows %j', (value, locale, shown) => {
    expect(displayDate(value, locale)).toBe(shown)
  })

  it('stays on its calendar day in any time zone and writes back zero-padded', () => {
    const date = parseDateValue('2025-01-05')!
    expect([date.getFullYear(), date.getMonth(), date.getDate(), date.getHours()]).toEqual([2025, 0, 5, 0])
    expect(toDateValue(date)).toBe('2025-01-05')
    expect(toDateValue(new Date(2031, 10, 30, 23, 59))).toBe('2031-11-30')
  })
})

describe('autosave', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  function harness(save: () => unknown, options: AutosaveOptions = {}) {
    let api!: ReturnType<typeof useAutosave>
    const app = createApp(
      defineComponent({
        setup() {
          api = useAutosave(save, options)
          return () => h('div')
        },
      }),
    )
    app.mount(document.createElement('div'))
    return { api, unmount: () => app.unmount() }
  }

  it('saves once after the quiet period, shows saved, and fades it', async () => {
    const save = vi.fn(async () => {})
    const { api } = harness(save, { delay: 1000, fadeAfter: 2000 })
    api.scheduleAutosave()
    await vi.advanceTimersByTimeAsync(600)
    api.scheduleAutosave()
    await vi.advanceTimersByTimeAsync(999)
    expect(save).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(save).toHaveBeenCalledTimes(1)
    expect([api.autosaving.value, api.autosaved.value]).toEqual([false, true])
    api.scheduleAutosave()
    expect(api.autosaved.value).toBe(false)
    await vi.advanceTimersByTimeAsync(1000)
    await vi.advanceTimersByTimeAsync(2000)
    expect(api.autosaved.value).toBe(false)
    expect(save).toHaveBeenCalledTimes(2)
  })

  it('shows saving while the save runs', async () => {
    let finish!: () => void
    const save = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)))
    const { api } = harness(save)
    api.scheduleAutosave()
    await vi.advanceTimersByTimeAsync(1500)
    expect(api.autosaving.value).toBe(true)
    finish()
    await vi.advanceTimersByTimeAsync(0)
    expect([api.autosaving.value, api.autosaved.value]).toEqual([false, true])
  })

  it('a flush saves at once, and only when a save is waiting', async () => {
    const save = vi.fn()
    const { api } = harness(save)
    await api.flushAutosave()
    expect(save).not.toHaveBeenCalled()
    api.scheduleAutosave()
    await api.flushAutosave()
    expect(save).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(5000)
    expect(save).toHaveBeenCalledTimes(1)
  })

  it('a failed save logs and shows neither saving nor saved', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const { api } = harness(() => Promise.reject(new Error('down')))
    api.scheduleAutosave()
    await vi.advanceTimersByTimeAsync(1500)
    expect(error).toHaveBeenCalledWith('Autosave failed:', 'down')
    expect([api.autosaving.value, api.autosaved.value]).toEqual([false, false])
  })

  it('a failed request is logged without its headers or body', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const refused = new AxiosError('Request failed', 'ERR_BAD_RESPONSE', {
      method: 'put',
      url: '/settings/signature',
      headers: new AxiosHeaders({ Authorization: 'Bearer secret-token' }),
      data: '{"template":"private"}',
    })
    const { api } = harness(() => Promise.reject(refused))
    api.scheduleAutosave()
    await vi.advanceTimersByTimeAsync(1500)
    const logged = JSON.stringify(error.mock.calls)
    expect(logged).toContain('PUT /settings/signature')
    expect(logged).not.toMatch(/secret-token|private/)
  })

  it('a deep change of a watched source schedules a save', async () => {
    const form = reactive({ address: { city: 'Leeds' } })
    const save = vi.fn()
    harness(save, { watchSources: () => form })
    form.address.city = 'York'
    await nextTick()
    await vi.advanceTimersByTimeAsync(1500)
    expect(save).toHaveBeenCalledTimes(1)
  })

  it('closing the form runs a waiting save once, and nothing when none waits', async () => {
    const waiting = vi.fn(() => Promise.reject(new Error('ignored')))
    const first = harness(waiting)
    first.api.scheduleAutosave()
    first.unmount()
    expect(waiting).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(5000)
    expect(waiting).toHaveBeenCalledTimes(1)

    const idle = vi.fn()
    harness(idle).unmount()
    expect(idle).not.toHaveBeenCalled()
  })
})

describe('with the workspace simulator', () => {
  let sim: Simulator

  beforeAll(async () => {
    sim = await startTestSimulator()
  })
  afterAll(() => sim.stop())
  afterEach(() => vi.restoreAllMocks())

  async function signedIn() {
    vi.resetModules()
    new FakeHost().install()
    const { freshPinia } = await import('../testing/pinia')
    const pinia = freshPinia()
    await signInApi(sim)
    return { acme: sim.workspaces[0], pinia }
  }

  it('nationalities load once for concurrent callers, upper-cased, named and sorted', async () => {
    await signedIn()
    await sim.control('DELETE', '/control/requests')
    const { useNationalities } = await import('../data/useNationalities')
    const { nationalities, loadNationalities } = useNationalities()
    await Promise.all([loadNationalities(), loadNationalities()])
    await loadNationalities()
    expect(nationalities.value).toEqual([
      { code: 'FR', name: 'France' },
      { code: 'DE', name: 'Germany' },
      { code: 'IE', name: 'Ireland' },
      { code: 'NL', name: 'NL' },
      { code: 'ES', name: 'Spain' },
      { code: 'GB', name: 'United Kingdom' },
      { code: 'US', name: 'United States' },
    ])
    expect(await requestsTo(sim, '/api/client/countries')).toHaveLength(1)
  })

  it('a failed nationalities load leaves the list empty and a later call tries again', async () => {
    await signedIn()
    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/client/countries', status: 500, count: 1 })
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const { useNationalities } = await import('../data/useNationalities')
    const { nationalities, loadNationalities } = useNationalities()
    await loadNationalities()
    expect(nationalities.value).toEqual([])
    await loadNationalities()
    expect(nationalities.value).toHaveLength(7)
  })

  describe('step-up dialog', () => {
    async function openDialog() {
      const { acme, pinia } = await signedIn()
      const { mountView, until } = await import('../testing/mountView')
      const { default: Dialog } = await import('./AuthenticatorChallengeDialog.vue')
      const verified = vi.fn()
      const closed = vi.fn()
      const view = await mountView(Dialog, { modelValue: true, onVerified: verified, 'onUpdate:modelValue': closed }, { pinia })
      await until(() => view.find('step-up-code'), 'the dialog')
      const input = view.find('step-up-code')!.querySelector('input')!
      const type = async (code: string) => {
        input.value = code
        input.dispatchEvent(new Event('input'))
        await nextTick()
      }
      const button = () => view.find('step-up-verify') as HTMLButtonElement
      return { view, type, button, verified, closed, until, code: acme.users[0].authenticatorCode }
    }

    it('keeps Verify disabled below six digits, then hands over the step-up token and closes', async () => {
      const { view, type, button, verified, closed, until, code } = await openDialog()
      expect(view.text('step-up-dialog')).toContain('Confirm with authenticator')
      expect(view.text('step-up-dialog')).toContain('Enter the 6-digit code from your authenticator to continue.')
      await type(code.slice(0, 5))
      expect(button().disabled).toBe(true)
      await type(code)
      expect(button().disabled).toBe(false)
      button().click()
      await until(() => verified.mock.calls.length > 0, 'the verified event')
      expect(verified.mock.calls[0][0]).toMatch(/^[\w-]{20,}$/)
      expect(closed).toHaveBeenCalledWith(false)
      view.unmount()
    })

    it('shows the server’s message for a wrong code and stays open', async () => {
      const { view, type, button, verified, closed, until, code } = await openDialog()
      await type(code === '999999' ? '999998' : '999999')
      button().click()
      await until(() => view.text('step-up-dialog').includes('The code is not valid.'), 'the error')
      expect(verified).not.toHaveBeenCalled()
      expect(closed).not.toHaveBeenCalled()
      view.unmount()
    })
  })
})
