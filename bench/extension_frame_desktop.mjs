// The isolated extension frame in the desktop window against the simulator:
// an `ext_fx_hello` tab until its bundle has mounted (the header shows the
// bundle's version), against the same verified bytes run in the page as the
// dashboard's widget loader runs its scripts (target: within 2x); and a
// bundle's `ctx.api.get("/user")` through the frame's port against the page's
// own client (target: within 1.25x).
// Run: xvfb-run -a dbus-run-session node bench/extension_frame_desktop.mjs   (after scripts/build)
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { launchDesktop } from '../e2e/lib/desktop.mjs'
import { startKeyring } from '../e2e/lib/keyring.mjs'
import { registerHandlers } from '../e2e/lib/desktop_handlers.mjs'
import { startSimulator } from '../simulator/src/index.mjs'

const ROUNDS = Number(process.env.ROUNDS ?? 9)
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)]

const keyring = await startKeyring()
const sim = await startSimulator({ wsScheme: 'http' })
const acme = sim.workspaces[0]
const grace = acme.users.find((u) => u.email === 'grace@acme.test')
const home = mkdtempSync(path.join(tmpdir(), 'vask-ext-bench-'))
const dirs = { data: path.join(home, 'data'), config: path.join(home, 'config') }
writeFileSync(path.join(home, 'browser.json'), JSON.stringify({ ca: sim.caPath, email: grace.email, password: grace.password, follow: true }))
const app = await launchDesktop({ home, trustCa: sim.caPath, env: { XDG_DATA_HOME: dirs.data, XDG_CONFIG_HOME: dirs.config } })
registerHandlers(app, dirs)
const page = (script, args = []) => app.session.execute(script, args)
const pageAsync = (script, args = []) => app.session.executeAsync(script, args)

try {
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="workspace-address"] input\')', { timeout: 20000 })
  await page(`const input = document.querySelector('[data-testid="workspace-address"] input')
    input.value = arguments[0]; input.dispatchEvent(new Event('input', { bubbles: true }))`, [acme.domain])
  await page(`document.querySelector('[data-testid="connect-continue"]').click()`)
  await app.session.waitFor(
    'return !!document.querySelector(\'[data-testid="staff-frame"]\') && !document.querySelector(\'[data-testid="start-overlay"]\')',
    { timeout: 20000 })

  // Opens the tab and waits for the bundle's version in the header, then closes it.
  const viaHost = () => pageAsync(`const done = arguments[0]
    const tabs = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('tabs')
    const start = performance.now()
    tabs.openTab('extension', 'ext_fx_hello', { name: 'Hello' }, { preview: false })
    const check = () => {
      const v = document.querySelector('[data-extension-id="ext_fx_hello"] [data-testid="extension-version"]')
      if (v && v.textContent.trim() === '1.2.3') {
        requestAnimationFrame(() => {
          const took = performance.now() - start
          tabs.closeTab(tabs.activeTabId)
          setTimeout(() => done(took), 100)
        })
      } else requestAnimationFrame(check)
    }
    check()`)

  // What the widget loader does: fetch, check the digest, run as a blob script, mount.
  const inPage = () => pageAsync(`const done = arguments[0]
    ;(async () => {
      const start = performance.now()
      const resolved = (await window.axios.get('/api/installed-extensions/ext_fx_hello/resolve')).data.data
      const bytes = (await window.axios.get('/api' + resolved.urls.bundle, { responseType: 'arraybuffer' })).data
      const [algo, want] = resolved.urls.bundle_integrity.split('-')
      const digest = btoa(String.fromCharCode(...new Uint8Array(await crypto.subtle.digest('SHA-384', bytes))))
      if (algo !== 'sha384' || digest !== want) throw new Error('digest')
      delete window.AppExtension
      const url = URL.createObjectURL(new Blob([new TextDecoder().decode(bytes)], { type: 'text/javascript' }))
      await new Promise((resolve, reject) => {
        const s = document.createElement('script'); s.src = url; s.onload = resolve; s.onerror = reject; document.head.appendChild(s)
      })
      URL.revokeObjectURL(url)
      const el = document.createElement('div'); document.body.appendChild(el)
      window.AppExtension.mount(el, { t: (k) => k, user: { name: 'Bench' } })
      requestAnimationFrame(() => { const took = performance.now() - start; el.remove(); done(took) })
    })().catch((e) => done(-1))`)

  const directGets = (n) => pageAsync(`const [n, done] = arguments
    ;(async () => {
      const times = []
      for (let i = 0; i < n; i++) { const t = performance.now(); await window.axios.get('/api/user'); times.push(performance.now() - t) }
      done(times)
    })()`, [n])

  async function portGets() {
    await sim.control('DELETE', '/control/requests')
    await page(`document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('tabs')
      .openTab('extension', 'ext_fx_bench', { name: 'Bench' }, { preview: false })`)
    for (;;) {
      const found = (await sim.control('GET', '/control/requests')).requests.find((r) => r.path === '/api/fx/bench' && r.method === 'POST')
      if (found) {
        await page(`const tabs = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('tabs'); tabs.closeTab(tabs.activeTabId)`)
        return found.body.times
      }
      await new Promise((r) => setTimeout(r, 100))
    }
  }

  await viaHost()
  if ((await inPage()) < 0) throw new Error('the in-page run failed')
  const host = []
  const plain = []
  const port = []
  const direct = []
  for (let round = 0; round < ROUNDS; round++) {
    for (const side of round % 2 ? ['plain', 'host'] : ['host', 'plain']) {
      if (side === 'host') host.push(await viaHost())
      else plain.push(await inPage())
    }
    port.push(...(await portGets()))
    direct.push(...(await directGets(40)))
  }
  const rows = [
    ['tab to mounted bundle', median(host), median(plain), 2, 'frame host', 'in page'],
    ['GET /user', median(port), median(direct), 1.25, 'through the port', 'page client'],
  ]
  console.log(`extension frame in the desktop window, ${ROUNDS} rounds (medians)`)
  let ok = true
  for (const [label, a, b, target, left, right] of rows) {
    ok &&= a / b <= target
    console.log(`  ${label.padEnd(22)} ${left} ${a.toFixed(2)} ms   ${right} ${b.toFixed(2)} ms   ratio ${(a / b).toFixed(2)}x (target ${target}x)`)
  }
  process.exitCode = ok ? 0 : 1
} finally {
  await app.close()
  await sim.stop()
  await keyring.stop()
  rmSync(home, { recursive: true, force: true })
}
