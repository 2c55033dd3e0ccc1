// The set-up most store suites share: one simulator for the file, both HTTP
// clients trusting it, a fresh store container and a clean control plane per
// test. Install the fake host before importing this.
import { afterAll, afterEach, beforeAll, beforeEach, vi } from 'vitest'
import { FakeHost } from './fakeHost'
import { freshPinia } from './pinia'
import { startTestSimulator, trustSimulator, type Simulator } from './simulator'
import { globalClient, unbindWorkspace } from '../http/globalClient'
import { api } from '../http/api'

export function simulatorSuite(): { sim(): Simulator } {
  let sim: Simulator
  beforeAll(async () => {
    sim = await startTestSimulator()
    trustSimulator(sim, globalClient, api)
  })
  afterAll(() => sim.stop())
  beforeEach(async () => {
    new FakeHost().install()
    freshPinia()
    await sim.control('POST', '/control/reset')
  })
  afterEach(() => {
    // a realtime client left running would call into the next test's stores
    window.Echo?.disconnect()
    delete window.Echo
    unbindWorkspace()
    vi.restoreAllMocks()
  })
  return { sim: () => sim }
}
