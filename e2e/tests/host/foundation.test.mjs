// The real window: its geometry, and the page and its files served from the
// packed asset table.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { createHash } from 'node:crypto'
import { readFileSync } from 'node:fs'
import { execFileSync } from 'node:child_process'
import { createServer } from 'node:http'
import path from 'node:path'
import { mainWindowId, launchDesktop, distDir } from '../../lib/desktop.mjs'
import { logLines } from '../../lib/agent_browser.mjs'
import { waitFor } from '../../lib/wait.mjs'

let app

before(async () => {
  app = await launchDesktop()
  await app.session.waitFor('return document.readyState === "complete" && !!document.querySelector("#app *")')
})

after(async () => {
  await app?.close()
})

const sha256 = (buf) => createHash('sha256').update(buf).digest('hex')
const dist = (rel) => readFileSync(path.join(distDir, rel))

// Fetches a path from the page and reports its status, type and digest.
const FETCH = `
  const [url, done] = arguments
  fetch(url).then(async (r) => {
    const body = await r.arrayBuffer()
    const digest = await crypto.subtle.digest('SHA-256', body)
    const hex = Array.from(new Uint8Array(digest)).map((b) => b.toString(16).padStart(2, '0')).join('')
    done({ ok: r.ok, type: r.headers.get('content-type'), csp: r.headers.get('content-security-policy'), sha: hex })
  }, (e) => done({ error: String(e) }))
`

test('window main opens at 540 x 700 with the page from the packed assets', async () => {
  const size = await app.session.execute('return [window.innerWidth, window.innerHeight]')
  assert.deepEqual(size, [540, 700])
  assert.match(await app.session.url(), /^vask-app:\/\/app\//)
  assert.equal(await app.session.title(), 'Vask')
})

test('window main cannot be made smaller than 400 x 500', async () => {
  const id = mainWindowId()
  execFileSync('xdotool', ['windowsize', id, '200', '200'])
  await app.session.waitFor('return window.innerWidth !== 540')
  const [w, h] = await app.session.execute('return [window.innerWidth, window.innerHeight]')
  assert.ok(w >= 400 && h >= 500, `shrank to ${w} x ${h}`)
  execFileSync('xdotool', ['windowsize', id, '540', '700'])
})

test('page requests are answered with the packed bytes and their types', async () => {
  const html = dist('index.html').toString()
  const script = html.match(/src="\.?\/(assets\/[^"]+\.js)"/)[1]
  const style = html.match(/href="\.?\/(assets\/[^"]+\.css)"/)[1]
  // Pages of the app may only be the top document: never framed.
  const page = "frame-ancestors 'none'"
  const cases = [
    { url: '/', file: 'index.html', type: 'text/html', csp: page },
    { url: '/settings', file: 'index.html', type: 'text/html', csp: page },
    { url: `/${script}`, file: script, type: 'text/javascript', csp: null },
    { url: `/${style}`, file: style, type: 'text/css', csp: null },
    { url: '/favicon.ico', file: 'favicon.ico', type: 'image/vnd.microsoft.icon', csp: null },
    // a missing script falls back to the start page, typed as what it is
    { url: '/assets/missing.js', file: 'index.html', type: 'text/html', csp: page },
  ]
  for (const c of cases) {
    const got = await app.session.executeAsync(FETCH, [c.url])
    assert.equal(got.error, undefined, `${c.url}: ${got.error}`)
    assert.equal(got.type, c.type, c.url)
    assert.equal(got.csp, c.csp, c.url)
    assert.equal(got.sha, sha256(dist(c.file)), c.url)
  }
  // The favicon and the icon in the images folder share one stored body.
  assert.equal(sha256(dist('favicon.ico')), sha256(dist('images/favicon-32x32.ico')))
})

test("the app's page does not load inside a cross-origin frame of window main", async () => {
  // An outside page framed by main frames the app in turn: were it to load,
  // that nested copy would be same-origin with main.
  const server = createServer((req, res) => {
    res.setHeader('Content-Type', 'text/html')
    res.end('<iframe src="vask-app://app/index.html"></iframe>')
  })
  await new Promise((r) => server.listen(0, '127.0.0.1', r))
  const refusals = () => logLines(app).filter((l) => l.includes("refused one of the program's own pages in a frame")).length
  const before = refusals()
  try {
    await app.session.executeAsync(`const [url, done] = arguments
      const f = document.createElement('iframe'); f.onload = () => done(); f.src = url; document.body.appendChild(f)`,
    [`http://127.0.0.1:${server.address().port}/`])
    await waitFor(() => refusals() > before, 'the refusal of the nested page')
    const inner = await app.session.execute(`try {
        const d = frames[0].frames[0].document
        return { url: d.URL, app: !!d.querySelector('#app') }
      } catch (err) {
        return { refused: err.name }
      }`)
    assert.notEqual(inner.app, true, `the app loaded in the nested frame: ${JSON.stringify(inner)}`)
  } finally {
    server.closeAllConnections()
    server.close()
    await app.session.execute('document.querySelectorAll("iframe").forEach((f) => f.remove())')
  }
  // Main's own page is untouched.
  assert.ok(await app.session.execute('return !!document.querySelector("#app *") && !!window.__VASK_BRIDGE__'))
})
