// The page's own agent-browser loop: read the active view, ask the server for
// the next step, carry it out, for at most `maxSteps` passes. Every await is
// followed by a check that this loop is still the current one, still drives
// its session and was not stopped, so nothing it does lands after a stop.
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { isDesktop } from '@core/bridge/native'
import { driver, planningSignal, sameSession, type Bounds } from '../stores/driverState'
import { activateBrowserTab, embedBrowserTab, navigateBrowserTab, setBrowserTabBounds, setBrowserViewsVisible, usable } from './hostViews'
import { readTab, readInTab } from './readInTab'
import {
  actionError,
  actionScript,
  allowedUrl,
  consumeSteer,
  EXTRACT_SCRIPT,
  extractedText,
  toDriverAction,
  type InteractArgs,
} from './steps'

export const SNAPSHOT_SCRIPT = 'window.__vask_snapshot()'
/** Where a view waits while nobody may see it. */
const OFF_SCREEN: Bounds = { x: -20000, y: 0, width: 900, height: 640 }

export interface LoopOptions {
  startUrl?: string
  maxSteps?: number
  getBounds?: (() => Bounds | null) | null
  maxTabs?: number
}

export interface LoopResult {
  done: boolean
  /** The loop ended because it was stopped (or replaced), not by itself. */
  stopped: boolean
}

class Stopped extends Error {}

export const VIEW_CLOSED = 'agent view closed'
export const ALREADY_RUNNING = 'A desktop browser session is already running. Stop it first.'

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

/** Waits in steps of 100 ms, returning early once a stop is requested. */
export async function waitUnlessStopped(ms: number): Promise<void> {
  // Steps run to one deadline, so timers that wake late do not add up over the wait.
  const end = performance.now() + ms
  for (let left = ms; left > 0 && !driver.stopRequested; left = end - performance.now()) await sleep(Math.min(100, left))
}

/** Waits until the tab's document is complete, a read fails, the limit passes or a stop comes. */
export async function waitForPageLoad(tab: string, firstWait = 1200, limit = 5000): Promise<void> {
  await waitUnlessStopped(firstWait)
  // The clock counts the pauses only, not the reads.
  for (let clock = firstWait; clock < limit && !driver.stopRequested; clock += 300) {
    const state = await readInTab('document.readyState', tab)
    if (state === 'complete' || state === null) return
    await waitUnlessStopped(300)
  }
}

type Snapshot = { nodes?: unknown[]; url?: unknown; title?: unknown; error?: unknown; [k: string]: unknown }

interface NextStep {
  success?: boolean
  error?: string
  done?: boolean
  needs_human?: boolean
  reason?: string
  action?: { tool?: string; args?: Record<string, unknown> }
}

const hasNodes = (s: unknown): boolean => Array.isArray((s as Snapshot | null)?.nodes) && (s as Snapshot).nodes!.length > 0

export async function runDesktopBrowserLoop(sessionId: string | number, options: LoopOptions = {}): Promise<LoopResult> {
  if (!isDesktop) throw new Error('desktop app required')
  // One loop at a time: a second would share tab "0" and the state with the first.
  if (driver.loopRunning) throw new Error(ALREADY_RUNNING)
  const maxSteps = options.maxSteps ?? 40
  const maxTabs = options.maxTabs ?? 6
  const getBounds = options.getBounds ?? null
  const requested = options.startUrl ?? 'about:blank'
  const startUrl = allowedUrl(requested) ?? 'about:blank'

  const generation = ++driver.generation
  let tabCounter = 1
  driver.browserTabs = [{ id: '0', url: startUrl, title: '' }]
  driver.activeBrowserTab = '0'
  driver.drivenSessionId = sessionId
  driver.stopRequested = false
  driver.loopRunning = true

  const alive = () => driver.generation === generation && !driver.stopRequested && sameSession(driver.drivenSessionId, sessionId)
  // Called after every await: a loop that was stopped or replaced ends here.
  const check = () => {
    if (!alive()) throw new Stopped()
  }
  const bounds = () => (getBounds ? getBounds() : null)

  // A view made while nobody may see it waits off screen, hidden.
  async function embedTab(url: string, tab: string): Promise<void> {
    if (driver.viewsWanted) {
      await embedBrowserTab(url, bounds(), tab)
      return
    }
    await embedBrowserTab(url, OFF_SCREEN, tab)
    check()
    await setBrowserViewsVisible(false, tab)
  }

  try {
    let rect = bounds()
    for (let i = 0; i < 25 && !(rect && rect.width > 50 && rect.height > 50); i++) {
      await sleep(100)
      check()
      rect = bounds()
    }
    check()
    await embedTab(startUrl, '0')
    check()
    if (rect && driver.viewsWanted) {
      await sleep(200)
      check()
      if (driver.viewsWanted) await setBrowserTabBounds(usable(bounds() ?? rect), driver.activeBrowserTab)
    }

    let done = false
    let lastError: string | null = startUrl === requested ? null : 'url not allowed'
    let extracted: string | null = null

    for (let pass = 0; pass < maxSteps && !done && alive(); pass++) {
      while ((driver.userInControl || driver.pausedForHuman) && !driver.stopRequested) {
        await sleep(500)
        check()
      }
      check()
      const active = driver.activeBrowserTab

      const first = await readTab(SNAPSHOT_SCRIPT, active)
      check()
      if (first.failed) throw new Error(VIEW_CLOSED)
      let snapshot: unknown = first.value ?? { nodes: [] }
      if (!hasNodes(snapshot)) {
        await waitUnlessStopped(600)
        check()
        const again = await readTab(SNAPSHOT_SCRIPT, active)
        check()
        if (again.failed) throw new Error(VIEW_CLOSED)
        if (hasNodes(again.value)) snapshot = again.value
      }
      if (typeof snapshot !== 'object' || snapshot === null) snapshot = { nodes: [] }
      noteAddress(snapshot as Snapshot, active)

      const sent = driver.steerText
      let answer: NextStep
      try {
        const response = await api.post(
          apiPath`/agent-browser/sessions/${sessionId}/next-step`,
          { snapshot, last_error: lastError, extracted, steer: sent || null },
          { headers: { 'X-VASK-Client': 'desktop' }, signal: planningSignal() },
        )
        check()
        answer = (response.data ?? {}) as NextStep
      } catch (error) {
        // A stop aborts the request; that is no planning failure.
        check()
        void error
        lastError = 'planning request failed'
        await waitUnlessStopped(2000)
        continue
      }
      extracted = null
      driver.steerText = consumeSteer(driver.steerText, sent)

      if (!answer.success || answer.error) {
        lastError = answer.error || 'planning failed'
        await waitUnlessStopped(3000)
        continue
      }
      if (answer.done) {
        done = true
        break
      }
      if (answer.needs_human) {
        driver.handoverReason = answer.reason || 'The agent needs you to get past this step.'
        driver.pausedForHuman = true
        continue
      }

      const tool = answer.action?.tool
      const args = (answer.action?.args ?? {}) as InteractArgs
      if (tool === 'browserNavigate') {
        const address = allowedUrl(args.url ?? 'about:blank')
        if (!address) {
          lastError = 'url not allowed'
          continue
        }
        if (args.new_tab && driver.browserTabs.length < maxTabs) {
          const id = String(tabCounter++)
          driver.browserTabs = [...driver.browserTabs, { id, url: address, title: '' }]
          await embedTab(address, id)
          check()
          if (driver.viewsWanted) {
            await activateBrowserTab(id, bounds())
            check()
          }
          driver.activeBrowserTab = id
        } else {
          await navigateBrowserTab(address, driver.activeBrowserTab)
          check()
          setTabEntry(driver.activeBrowserTab, { url: address })
        }
        lastError = null
        await waitForPageLoad(driver.activeBrowserTab)
      } else if (tool === 'browserInteract') {
        const script = actionScript(toDriverAction(args))
        if (script === null) {
          lastError = 'ref not found'
          continue
        }
        const result = await readTab(script, driver.activeBrowserTab)
        check()
        if (result.failed) throw new Error(VIEW_CLOSED)
        lastError = actionError(result.value)
        await waitForPageLoad(driver.activeBrowserTab, 700)
      } else if (tool === 'browserExtract') {
        const read = await readTab(EXTRACT_SCRIPT, driver.activeBrowserTab)
        check()
        if (read.failed) throw new Error(VIEW_CLOSED)
        extracted = extractedText(read.value)
        lastError = null
      } else {
        lastError = null
      }
    }
    return { done, stopped: !done && !alive() }
  } catch (error) {
    if (error instanceof Stopped) return { done: false, stopped: true }
    throw error
  } finally {
    // Only the current loop owns the flag: a newer one may have started meanwhile.
    if (driver.generation === generation) driver.loopRunning = false
  }
}

function setTabEntry(id: string, change: { url?: string; title?: string }): void {
  const index = driver.browserTabs.findIndex((t) => t.id === id)
  if (index < 0) return
  const next = [...driver.browserTabs]
  next[index] = { ...next[index], ...change }
  driver.browserTabs = next
}

function noteAddress(snapshot: Snapshot, active: string): void {
  if (typeof snapshot.url !== 'string' || !snapshot.url) return
  const entry = driver.browserTabs.find((t) => t.id === active)
  if (!entry) return
  const title = typeof snapshot.title === 'string' ? snapshot.title : ''
  if (entry.url !== snapshot.url || (title && entry.title !== title)) {
    setTabEntry(active, title ? { url: snapshot.url, title } : { url: snapshot.url })
  }
}
