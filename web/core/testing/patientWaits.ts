// Loaded before every test file. vi.waitFor gives up after one second unless
// told otherwise; on a busy machine a round trip to the simulator or a view
// loaded on demand can take longer. The wait still ends as soon as its check
// holds, so only a real failure costs the longer time.
import { vi } from 'vitest'

const DEFAULT_TIMEOUT_MS = 10_000

const waitFor = vi.waitFor
vi.waitFor = ((callback, options) =>
  waitFor(callback, typeof options === 'number' ? options : { timeout: DEFAULT_TIMEOUT_MS, ...options })) as typeof vi.waitFor
