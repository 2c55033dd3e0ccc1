// Screenshots of an X window every 100 ms, taken by a small helper from the
// moment the window is shown, to see what the user saw while the page was not
// yet scriptable.
import { execFileSync, spawn } from 'node:child_process'
import { fileURLToPath } from 'node:url'

const HELPER = fileURLToPath(new URL('./window_frames.py', import.meta.url))
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

function visibleWindow(name) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', name]).toString().trim().split('\n')[0] || null
  } catch {
    return null
  }
}

/**
 * Waits for a visible window named by `name` (a regular expression), then
 * records each screenshot's share of light pixels. `stop()` ends it and gives
 * the frames, oldest first: [{ at (ms since the first), light (0..1) }].
 */
export function watchWindowFrames(name) {
  const frames = []
  let stopped = false
  let helper = null
  const started = (async () => {
    while (!stopped) {
      const id = visibleWindow(name)
      if (id) {
        helper = spawn('/usr/bin/python3', [HELPER, id], { stdio: ['pipe', 'pipe', 'inherit'] })
        let rest = ''
        helper.stdout.on('data', (chunk) => {
          const lines = (rest + chunk).split('\n')
          rest = lines.pop()
          for (const line of lines) {
            const [at, light] = line.split(' ').map(Number)
            frames.push({ at, light })
          }
        })
        return
      }
      await sleep(20)
    }
  })()
  return {
    frames,
    async stop() {
      stopped = true
      await started
      if (helper) {
        const ended = new Promise((resolve) => helper.once('close', resolve))
        helper.stdin.end()
        await ended
      }
      return frames
    },
  }
}
