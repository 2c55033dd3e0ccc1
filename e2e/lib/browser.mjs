// The Chromium of a browser test file: the parallel runner's worker shares
// one among its files, and a file run on its own starts its own. Either way
// each test gets a fresh context from `contexts`.
import { readFileSync } from 'node:fs'
import { chromium } from 'playwright-core'
import { CHROMIUM_ARGS, TEST_BROWSER_PATH } from './chromium.mjs'
import { mark } from './profile.mjs'

// Gives up on `promise` after `ms`: closing a page that is in the middle of
// a navigation can hang in Chromium, and one broken test must not stall the
// whole run.
export function within(ms, promise) {
  let timer
  const limit = new Promise((resolve) => (timer = setTimeout(() => resolve('timed out'), ms)))
  return Promise.race([promise.then(() => 'done', () => 'failed'), limit]).finally(() => clearTimeout(timer))
}

// The certificate the worker's browser accepts, for the file's simulator to
// serve; null outside the runner.
export function sharedServerCertificate() {
  const file = process.env.VASK_E2E_SERVER_TLS
  return file ? JSON.parse(readFileSync(file, 'utf8')) : null
}

// `args`: extra switches, for a browser of the file's own only (the shared
// one was started with the worker's).
export async function testBrowser({ args = [] } = {}) {
  const endpoint = process.env.VASK_E2E_BROWSER
  if (endpoint) {
    const browser = await chromium.connect(endpoint)
    // Disconnecting closes the contexts this file made and leaves the browser running.
    return { browser, close: () => within(10_000, browser.close()) }
  }
  const browser = await chromium.launch({ executablePath: TEST_BROWSER_PATH, headless: true, args: [...CHROMIUM_ARGS, ...args] })
  return {
    browser,
    async close() {
      if ((await within(10_000, browser.close())) === 'timed out') browser.process()?.kill('SIGKILL')
    },
  }
}

// A fresh context per test: `current` is the running test's; `renew` closes
// it with its pages, runs `between` and opens the next, made ready by `prepare`.
export async function contexts(browser, options, prepare = async () => {}) {
  const open = async () => {
    const context = await browser.newContext(options)
    // Generous: two workers on a two-core machine slow every page down, and a
    // passing wait returns as soon as its state is there.
    context.setDefaultTimeout(20_000)
    await prepare(context)
    return context
  }
  let current = await open()
  return {
    get current() {
      return current
    },
    async renew(between = async () => {}) {
      const old = current
      current = null
      await within(10_000, old.close())
      mark('reset: close context')
      await between()
      mark('reset: server')
      current = await open()
      mark('reset: new context')
    },
    close: () => within(10_000, current?.close() ?? Promise.resolve()),
  }
}
