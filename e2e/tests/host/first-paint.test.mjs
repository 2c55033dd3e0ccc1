// What the user sees from the program's start: the window is dark from its
// first frame until the connect screen, never the toolkit's light grey or the
// view's white.
import { test, after } from 'node:test'
import assert from 'node:assert/strict'
import { launchDesktop } from '../../lib/desktop.mjs'
import { watchWindowFrames } from '../../lib/screenshots.mjs'

let app

after(async () => {
  await app?.close()
})

test('screenshots every 100 ms from start show no light frame before the connect screen', async () => {
  const watch = watchWindowFrames('^Vask$')
  try {
    app = await launchDesktop()
    await app.session.waitFor('return !!document.querySelector("[data-testid=workspace-connect]")', { timeout: 30000 })
  } finally {
    await watch.stop()
  }
  const { frames } = watch
  assert.ok(frames.length >= 3, `only ${frames.length} screenshots before the connect screen`)
  const light = frames.filter((f) => f.light > 0.5)
  assert.deepEqual(light.map((f) => `${f.at} ms: ${f.light}`), [], `${light.length} of ${frames.length} frames were light`)
})
