// A small W3C WebDriver client over fetch, enough to drive the desktop
// window through WebKitWebDriver.
import { spawn } from 'node:child_process'
import net from 'node:net'

export async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer()
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address()
      srv.close(() => resolve(port))
    })
    srv.on('error', reject)
  })
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

export class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error ?? status}: ${value?.message ?? ''}`)
    this.status = status
    this.value = value
  }
}

export class Session {
  // `log`: what the driver and the program printed, shown once the session
  // is lost (the program ended), so a crash says why.
  constructor(base, id, log = () => '') {
    this.base = base
    this.id = id
    this.log = log
    this.lostShown = false
  }

  async cmd(method, path, body) {
    const res = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    })
    const json = await res.json()
    if (!res.ok) {
      const error = new WebDriverError(res.status, json.value)
      if (json.value?.error === 'invalid session id' && !this.lostShown) {
        this.lostShown = true
        error.message += `\nthe session is gone; the last of the program's output:\n${this.log().split('\n').slice(-40).join('\n')}`
      }
      throw error
    }
    return json.value
  }

  // Runs an async function body in the page; `done` is the last argument.
  executeAsync(script, args = []) {
    return this.cmd('POST', '/execute/async', { script, args })
  }

  execute(script, args = []) {
    return this.cmd('POST', '/execute/sync', { script, args })
  }

  url() {
    return this.cmd('GET', '/url')
  }

  title() {
    return this.cmd('GET', '/title')
  }

  async screenshot() {
    return Buffer.from(await this.cmd('GET', '/screenshot'), 'base64')
  }

  async waitFor(script, { timeout = 15000, interval = 100 } = {}) {
    const end = Date.now() + timeout
    let last
    while (Date.now() < end) {
      try {
        last = await this.execute(script)
        if (last) return last
      } catch (e) {
        last = e
      }
      await sleep(interval)
    }
    throw new Error(`timed out waiting for ${script} (last: ${last})`)
  }
}

export class Driver {
  static async start() {
    const port = await freePort()
    const proc = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: ['ignore', 'pipe', 'pipe'] })
    let log = ''
    proc.stdout.on('data', (d) => (log += d))
    proc.stderr.on('data', (d) => (log += d))
    const base = `http://127.0.0.1:${port}`
    for (let i = 0; i < 100; i++) {
      try {
        const res = await fetch(`${base}/status`)
        if (res.ok) return new Driver(proc, base, () => log)
      } catch {}
      await sleep(50)
    }
    proc.kill()
    throw new Error(`WebKitWebDriver did not start: ${log}`)
  }

  constructor(proc, base, log) {
    this.proc = proc
    this.base = base
    this.log = log
  }

  async newSession(binary, args = [], timeoutMs = 30000) {
    const res = await fetch(`${this.base}/session`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        capabilities: {
          alwaysMatch: {
            'webkitgtk:browserOptions': { binary, args },
            timeouts: { script: timeoutMs },
          },
        },
      }),
    })
    const json = await res.json()
    if (!res.ok) throw new WebDriverError(res.status, json.value)
    return new Session(this.base, json.value.sessionId, this.log)
  }

  async deleteSession(session) {
    await fetch(`${this.base}/session/${session.id}`, { method: 'DELETE', signal: AbortSignal.timeout(10000) }).catch(() => {})
  }

  async stop() {
    this.proc.kill('SIGTERM')
    await new Promise((r) => (this.proc.exitCode !== null ? r() : this.proc.once('exit', r)))
  }
}
