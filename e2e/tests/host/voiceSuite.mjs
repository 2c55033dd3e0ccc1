// What the live-voice window tests share: the voice test build signed in with
// a WAV tone as its microphone and a WAV file as its speaker, the chat panel
// open on an agent, and Chromium peer pages on a blank loopback origin.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:http'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { chromium } from 'playwright-core'
import { launchDesktop, repoRoot } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { registerHandlers } from '../../lib/desktop_handlers.mjs'
import { signInSaved } from '../../lib/saved_workspace.mjs'
import { CHROMIUM_ARGS, CHROMIUM_PATH } from '../../lib/chromium.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'
import { PHONE_SIGNALLING_HOSTS } from '../../../simulator/src/phone-signalling.mjs'

// where the voice test build calls
const VOICE_PORT = 18446
const STORE = `const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;`

// One second of a 440 Hz tone, 48 kHz mono 16-bit.
function toneWav(file) {
  const rate = 48000
  const data = Buffer.alloc(rate * 2)
  for (let i = 0; i < rate; i++) data.writeInt16LE(Math.round(Math.sin((2 * Math.PI * 440 * i) / rate) * 9000), i * 2)
  const header = Buffer.alloc(44)
  header.write('RIFF', 0)
  header.writeUInt32LE(36 + data.length, 4)
  header.write('WAVEfmt ', 8)
  header.writeUInt32LE(16, 16)
  header.writeUInt16LE(1, 20)
  header.writeUInt16LE(1, 22)
  header.writeUInt32LE(rate, 24)
  header.writeUInt32LE(rate * 2, 28)
  header.writeUInt16LE(2, 32)
  header.writeUInt16LE(16, 34)
  header.write('data', 36)
  header.writeUInt32LE(data.length, 40)
  writeFileSync(file, Buffer.concat([header, data]))
}

/**
 * The simulator and the signed-in voice test build; `stop` ends both. With
 * `phone`, the phone SDK's signalling host is the simulator's stand-in, on
 * loopback's https port as the program resolves it (in this test's network
 * alone); where that port is refused, the start fails with code EACCES.
 */
export async function startVoiceApp(prefix, { phone = false } = {}) {
  const keyring = await startKeyring()
  let sim
  try {
    sim = await startSimulator({ wsScheme: 'http', voicePort: VOICE_PORT, ...(phone && { phoneSignallingPort: 443 }) })
  } catch (error) {
    await keyring.stop()
    throw error
  }
  const acme = sim.workspaces[0]
  const grace = acme.users.find((u) => u.email === 'grace@acme.test')
  const home = mkdtempSync(path.join(tmpdir(), prefix))
  const mic = path.join(home, 'mic.wav')
  const speaker = path.join(home, 'speaker.wav')
  toneWav(mic)
  writeFileSync(path.join(home, 'browser.json'), JSON.stringify({ ca: sim.caPath }))
  const dirs = { data: path.join(home, 'data'), config: path.join(home, 'config') }
  const app = await launchDesktop({
    home,
    trustCa: sim.caPath,
    binary: path.join(repoRoot, 'build', 'vask-desktop-voice-test'),
    ...(phone && { hosts: Object.fromEntries(PHONE_SIGNALLING_HOSTS.map((name) => [name, '127.0.0.1'])) }),
    env: { XDG_DATA_HOME: dirs.data, XDG_CONFIG_HOME: dirs.config, VASK_TEST_MIC: mic, VASK_TEST_SPEAKER: speaker },
  })
  registerHandlers(app, dirs)
  await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")', { timeout: 20000 })
  await signInSaved(app, acme, grace)
  return {
    sim,
    app,
    home,
    speaker,
    async stop() {
      await app.close()
      await sim.stop()
      await keyring.stop()
      rmSync(home, { recursive: true, force: true })
    },
  }
}

/** The chat panel open, wide, on the agent whose call button is shown. */
export async function openChat(app) {
  const page = (script) => app.session.execute(script, [])
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="staff-frame"]\') && !document.querySelector(\'[data-testid="start-overlay"]\')', { timeout: 30000 })
  await page(`${STORE} const layout = pinia._s.get('frameLayout'); layout.setToggle('chat', true); layout.resize('chat', 'lg', 600); layout.resize('chat', 'md', 600); layout.resize('chat', 'xl', 600)`)
  await page(`${STORE} pinia._s.get('agent').selectAgent(301)`)
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="voice-start"]\') && !document.querySelector(\'[data-testid="chat-waking"]\')', { timeout: 20000 })
}

/**
 * Peer pages in Chromium: a fake microphone that beeps, loopback allowed for
 * peer connections (loopback http counts as a secure origin), and remote
 * audio played without a gesture.
 */
export function peerPages() {
  let browser
  let blank
  return {
    async open() {
      if (!browser) {
        browser = await chromium.launch({
          executablePath: CHROMIUM_PATH,
          headless: true,
          args: [...CHROMIUM_ARGS, '--allow-loopback-in-peer-connection', '--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream', '--autoplay-policy=no-user-gesture-required'],
        })
        blank = createServer((req, res) => res.writeHead(200, { 'content-type': 'text/html' }).end('<!doctype html><title>peer</title>'))
        await new Promise((resolve) => blank.listen(0, '127.0.0.1', resolve))
      }
      const peer = await browser.newPage()
      await peer.goto(`http://127.0.0.1:${blank.address().port}/`)
      return peer
    },
    async close() {
      await browser?.close()
      blank?.close()
    },
  }
}
