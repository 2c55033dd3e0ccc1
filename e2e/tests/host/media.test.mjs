// Capture devices in the real window: the page of window `main` may ask for
// the microphone (this machine has none, so the engine answers that no device
// fits, never a refusal), and WebKit can record the format the chat uploads.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { launchDesktop } from '../../lib/desktop.mjs'

let app

before(async () => {
  app = await launchDesktop()
  await app.session.waitFor('return document.readyState === "complete" && !!document.querySelector("#app *")')
})

after(async () => {
  await app?.close()
})

const CAPTURE = `
  const [constraints, done] = arguments
  navigator.mediaDevices.getUserMedia(constraints).then(
    (stream) => { stream.getTracks().forEach((t) => t.stop()); done('granted') },
    (error) => done(error.name))`

test("main's page may ask for the microphone", async () => {
  assert.equal(await app.session.execute('return typeof navigator.mediaDevices?.getUserMedia'), 'function')
  const audio = await app.session.executeAsync(CAPTURE, [{ audio: true }])
  assert.ok(['granted', 'NotFoundError', 'OverconstrainedError'].includes(audio), `the microphone request answered ${audio}`)
})

test('the recorder takes "audio/mp4"', async () => {
  assert.equal(await app.session.execute('return MediaRecorder.isTypeSupported("audio/mp4")'), true)
})
