// Files dragged from another program onto the window, as a person does it:
// a small window of another process offers the files, the pointer presses on
// it, moves over the program's window and lets go.
import { spawn, execFileSync } from 'node:child_process'
import { createInterface } from 'node:readline'
import path from 'node:path'
import { pathToFileURL } from 'node:url'
import { repoRoot } from './desktop.mjs'
import { listenAll, heard } from './page.mjs'
import { waitFor } from './wait.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

export function windowGeometry(id) {
  const text = execFileSync('xdotool', ['getwindowgeometry', '--shell', id]).toString()
  const v = Object.fromEntries(text.trim().split('\n').map((l) => l.split('=')))
  return { x: Number(v.X), y: Number(v.Y), width: Number(v.WIDTH), height: Number(v.HEIGHT) }
}

export const centre = (g) => ({ x: g.x + Math.floor(g.width / 2), y: g.y + Math.floor(g.height / 2) })

// Another program's window at the top left, offering `uris` to drag.
async function dragSource(uris) {
  const child = spawn('/usr/bin/python3', [path.join(repoRoot, 'e2e/lib/drag_source.py'), '20', '20', ...uris], { stdio: ['ignore', 'pipe', 'inherit'] })
  const lines = createInterface({ input: child.stdout })
  await new Promise((resolve, reject) => {
    lines.on('line', (l) => l === 'ready' && resolve())
    child.once('exit', (code) => reject(new Error(`drag source ended with ${code}`)))
  })
  const id = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^drag source$']).toString().trim().split('\n')[0]
  return { at: centre(windowGeometry(id)), stop: () => child.kill() }
}

// Presses on the source, moves in small steps and releases over `to`.
async function drag(from, to) {
  execFileSync('xdotool', ['mousemove', String(from.x), String(from.y)])
  await sleep(200)
  execFileSync('xdotool', ['mousedown', '1'])
  for (let i = 1; i <= 20; i++) {
    execFileSync('xdotool', ['mousemove', String(Math.round(from.x + ((to.x - from.x) * i) / 20)), String(Math.round(from.y + ((to.y - from.y) * i) / 20))])
    await sleep(30)
  }
  for (let i = 0; i < 6; i++) {
    execFileSync('xdotool', ['mousemove_relative', '--', i % 2 ? '-1' : '1', '1'])
    await sleep(150)
  }
  execFileSync('xdotool', ['mouseup', '1'])
}

/** Drags the files to a screen point and waits until the page has heard the drop; answers its page position. */
export async function dropFilesAt(app, files, point) {
  await listenAll(app.session, ['window:drag-drop'])
  const source = await dragSource(files.map((f) => pathToFileURL(f).href))
  try {
    await drag(source.at, point)
    const events = await waitFor(async () => {
      const list = await heard(app.session)
      return list?.some(([name]) => name === 'window:drag-drop') && list
    }, 'the drop', 10000)
    return events.find(([name]) => name === 'window:drag-drop')[1].position
  } finally {
    source.stop()
  }
}
