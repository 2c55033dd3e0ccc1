// The real window: its geometry, and the page and its files served from the
// packed asset table.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { createHash } from 'node:crypto'
import { readFileSync } from 'node:fs'
import { execFileSync } from 'node:child_process'
import path from 'node:path'
import { mainWindowId, launchDesktop, distDir } from '../../lib/desktop.mjs'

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
    done({ ok: r.ok, type: r.headers.get('content-type'), sha: hex })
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
  const cases = [
    { url: '/', file: 'index.html', type: 'text/html' },
    { url: '/settings', file: 'index.html', type: 'text/html' },
    { url: `/${script}`, file: script, type: 'text/javascript' },
    { url: `/${style}`, file: style, type: 'text/css' },
    { url: '/favicon.ico', file: 'favicon.ico', type: 'image/vnd.microsoft.icon' },
    // a missing script falls back to the start page, typed as what it is
    { url: '/assets/missing.js', file: 'index.html', type: 'text/html' },
  ]
  for (const c of cases) {
    const got = await app.session.executeAsync(FETCH, [c.url])
    assert.equal(got.error, undefined, `${c.url}: ${got.error}`)
    assert.equal(got.type, c.type, c.url)
    assert.equal(got.sha, sha256(dist(c.file)), c.url)
  }
  // The favicon and the icon in the images folder share one stored body.
  assert.equal(sha256(dist('favicon.ico')), sha256(dist('images/favicon-32x32.ico')))
})
