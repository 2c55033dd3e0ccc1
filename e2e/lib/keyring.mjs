// A real keyring (gnome-keyring's secret service) on the test's session bus,
// with files of its own apart from the program's home.
import { spawn, execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'

async function waitUntil(check, what) {
  for (let i = 0; i < 100; i++) {
    if (check()) return
    await new Promise((r) => setTimeout(r, 100))
  }
  throw new Error(`timed out waiting for ${what}`)
}

export async function startKeyring() {
  const home = mkdtempSync(path.join(tmpdir(), 'vask-keyring-'))
  const daemon = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data') },
    stdio: ['pipe', 'ignore', 'ignore'],
  })
  daemon.stdin.end('\n') // the empty password of a new login keyring
  // Asking the bus who owns the name starts nothing; a lookup this early would
  // make the bus start a keyring of its own in our daemon's place.
  await waitUntil(() => execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus',
    '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.secrets'])
    .toString().includes('boolean true'), 'the keyring')
  return {
    async stop() {
      daemon.kill()
      await new Promise((r) => (daemon.exitCode !== null ? r() : daemon.once('exit', r)))
      rmSync(home, { recursive: true, force: true })
    },
  }
}
