// Helpers for driving the agent browser from window main's page: results
// arrive as `agent-browser:result` events, which one page listener collects.
import { readFileSync } from 'node:fs'
import path from 'node:path'

export async function agentBrowser(app) {
  await app.session.executeAsync(`const done = arguments[0]
    window.__abEvents = []
    window.__VASK_BRIDGE__.listen('agent-browser:result', (e) => window.__abEvents.push(e.payload)).then(() => done(true))`)
  let next = 0
  const ab = {
    // Sends a read and resolves the result text of its own event.
    async read(js, tab, { timeout = 8000 } = {}) {
      const reqId = `r${++next}-${Date.now()}`
      const r = await app.session.executeAsync(`const [reqId, js, tab, timeout, done] = arguments
        const args = { reqId, js }
        if (tab !== undefined) args.tab = tab
        const t0 = performance.now()
        const poll = () => {
          const hit = window.__abEvents.find((e) => e && e.reqId === reqId)
          if (hit) return done({ event: hit })
          if (performance.now() - t0 > timeout) return done({ error: 'no event for ' + reqId })
          setTimeout(poll, 5)
        }
        window.__VASK_BRIDGE__.invoke('agent_browser_read', args).then(poll, (e) => done({ error: String(e) }))`,
      [reqId, js, tab, timeout])
      if (r.error) throw new Error(r.error)
      return r.event.result
    },
    // Events seen so far, in arrival order.
    events: () => app.session.execute('return window.__abEvents.slice()'),
  }
  return ab
}

export function logPath(app) {
  return path.join(app.home, 'data', 'app.vask.desktop', 'logs', 'vask-desktop.log')
}

export function logLines(app) {
  try {
    return readFileSync(logPath(app), 'utf8').split('\n')
  } catch {
    return []
  }
}
