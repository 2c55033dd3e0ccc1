// The set-up the simulator suites share: one simulator for the file, both HTTP
// clients trusting it, and before each test a fresh fake host and store
// container, a clean control plane and, when asked, the first user signed in.
// Install the fake host before importing this; await it at the top of the file.
import { afterAll, afterEach, beforeEach, vi } from 'vitest'
import type { Pinia } from 'pinia'
import { FakeHost } from './fakeHost'
import { freshPinia } from './pinia'
import { signInTo } from './session'
import { startTestSimulator, trustSimulator, type Simulator, type SimWorkspace } from './simulator'
import { globalClient, unbindWorkspace } from '../http/globalClient'
import { api } from '../http/api'
import { useTenantStore } from '../stores/tenant'

export interface SuiteOptions {
  /** Options of the simulator itself, such as `wsScheme`. */
  simulator?: Record<string, unknown>
  /** Makes the fake host each test starts with, for one with commands of its own. */
  host?: () => FakeHost
  /** Empties local storage before each test, ahead of any sign-in. */
  clearStorage?: boolean
  /** Signs the first user of the first workspace in before each test. */
  signIn?: boolean
}

export interface SimulatorSuite {
  sim: Simulator
  acme: SimWorkspace
  globex: SimWorkspace
  /** The fake host of the running test. */
  readonly host: FakeHost
  /**
   * The running test's store container. A store action left pending by an
   * earlier test makes that test's container the active one again, so a test
   * that reads stores outside its views names this one.
   */
  readonly pinia: Pinia
}

export async function simulatorSuite(options: SuiteOptions = {}): Promise<SimulatorSuite> {
  const sim = await startTestSimulator(options.simulator)
  trustSimulator(sim, globalClient, api)
  const [acme, globex] = sim.workspaces
  const makeHost = options.host ?? (() => new FakeHost())
  let host = makeHost()
  let pinia: Pinia | null = null
  afterAll(() => sim.stop())
  beforeEach(async () => {
    host = makeHost().install()
    pinia = freshPinia()
    if (options.clearStorage) localStorage.clear()
    await sim.control('POST', '/control/reset')
    if (options.signIn) await signInTo(sim, acme)
  })
  afterEach(() => {
    // a realtime client left running would call into the next test's stores
    window.Echo?.disconnect()
    delete window.Echo
    // The tenant store subscribes to channels a moment after sign-in, while it
    // still holds a token; a store of this test doing so in the next one would
    // make this test's store container the active one again.
    if (pinia) useTenantStore(pinia).$reset()
    unbindWorkspace()
    vi.restoreAllMocks()
  })
  return {
    sim,
    acme,
    globex,
    get host() {
      return host
    },
    get pinia() {
      if (!pinia) throw new Error('no test is running')
      return pinia
    },
  }
}
