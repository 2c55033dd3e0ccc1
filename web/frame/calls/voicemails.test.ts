import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../../core/testing/fakeHost'
import { freshPinia } from '../../core/testing/pinia'
import { requestsTo, startTestSimulator, type Simulator, type SimWorkspace } from '../../core/testing/simulator'

new FakeHost().install()
const { signInTo } = await import('../testing/signedIn')
const { useVoicemails, playClock, voicemailAge } = await import('./voicemails')
const { unbindWorkspace } = await import('../../core/http/globalClient')

// An audio element that "plays" a source until the test ends it.
class FakeAudio extends EventTarget {
  src = ''
  played: string[] = []
  currentTime = 0
  duration = 0.5
  buffered = { length: 0, end: () => 0 }
  async play() {
    this.played.push(this.src)
  }
  pause() {}
  finish() {
    this.dispatchEvent(new Event('ended'))
  }
}

// Each test changes the voicemails, so each gets a fresh simulator.
let sim: Simulator
let acme: SimWorkspace
beforeEach(async () => {
  sim = await startTestSimulator()
  acme = sim.workspaces[0]
  new FakeHost().install()
  freshPinia()
  unbindWorkspace()
  await signInTo(sim, acme)
})
afterEach(() => sim.stop())

describe('voicemails', () => {
  it('"Play all" over three messages, the second without audio, plays the first and third', async () => {
    const audio = new FakeAudio()
    const vm = useVoicemails(() => audio as unknown as HTMLAudioElement)
    await vm.refresh()
    expect(vm.list.messages.map((m) => m.has_audio)).toEqual([true, false, true])
    await vm.playAll()
    expect(audio.played).toHaveLength(1)
    audio.finish()
    await vi.waitFor(() => expect(audio.played).toHaveLength(2))
    expect(audio.played.map((src) => new URL(src).pathname)).toEqual(['/media/voicemail/301.wav', '/media/voicemail/303.wav'])
    audio.finish()
    await vi.waitFor(() => expect(vm.playingAll.value).toBe(false))
    expect(vm.list.unread_count).toBe(1)
  })

  it('a recording that cannot be fetched is skipped', async () => {
    const audio = new FakeAudio()
    const vm = useVoicemails(() => audio as unknown as HTMLAudioElement)
    await vm.refresh()
    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/ext_dialer/messages/301/audio', status: 500, count: 1 })
    await vm.playAll()
    expect(audio.played.map((src) => new URL(src).pathname)).toEqual(['/media/voicemail/303.wav'])
  })

  it('archiving lowers the total, and the unread count when it was unread; clicking marks read once', async () => {
    const vm = useVoicemails(() => new FakeAudio() as unknown as HTMLAudioElement)
    await vm.refresh()
    const [first, second] = vm.list.messages
    await vm.markRead(first)
    await vm.markRead(first)
    expect((await requestsTo(sim, '/api/ext_dialer/messages/301/read')).length).toBe(1)
    await vm.archive(second)
    expect(vm.list).toMatchObject({ total: 2, unread_count: 0 })
    expect(vm.list.messages.map((m) => m.id)).toEqual([301, 303])
  })

  it.each([
    [0, '0:00'],
    [5.9, '0:05'],
    [65, '1:05'],
    [Number.NaN, '0:00'],
  ])('%s seconds read %s', (s, text) => expect(playClock(s)).toBe(text))

  it.each([
    [10_000, 'ext_dialer.vmJustNow'],
    [5 * 60_000, 'ext_dialer.vmMinutesAgo:5'],
    [3 * 3_600_000, 'ext_dialer.vmHoursAgo:3'],
  ])('an age of %i ms reads %s', (age, text) => {
    const t = (key: string, p?: Record<string, unknown>) => (p ? `${key}:${p.n}` : key)
    const now = Date.now()
    expect(voicemailAge(t, new Date(now - age).toISOString(), now)).toBe(text)
  })
})
