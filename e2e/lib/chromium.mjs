// Debian's Chromium as the tests start it: headless, and quiet on a machine
// whose network is closed.
import { existsSync } from 'node:fs'

export const CHROMIUM_PATH = '/usr/bin/chromium'

// Tests drive pages through Chromium's headless shell: the same engine
// without the browser's own interface, at about half the processor time per
// page, which the end-to-end run on a small machine is bound by. The full
// browser stays the fallback and the benchmarks' reference.
const HEADLESS_SHELL = '/usr/bin/chromium-headless-shell'
export const TEST_BROWSER_PATH = existsSync(HEADLESS_SHELL) ? HEADLESS_SHELL : CHROMIUM_PATH

export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]
