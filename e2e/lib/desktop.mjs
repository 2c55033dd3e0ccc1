// Starts the real executable under WebKitWebDriver with a home and data
// folders of its own, so tests never touch the user's files.
import { mkdtempSync, rmSync, writeFileSync, chmodSync, readdirSync, readFileSync } from 'node:fs'
import { execFileSync } from 'node:child_process'
import { isIP } from 'node:net'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterEach } from 'node:test'
import { Driver } from './webdriver.mjs'
import { countTest, mark, profiling, report } from './profile.mjs'

if (profiling) {
  afterEach(() => {
    mark('test body')
    countTest()
  })
}

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..')
export const binary = process.env.VASK_BINARY ?? path.join(repoRoot, 'build', 'vask-desktop')
export const distDir = path.join(repoRoot, 'dist-desktop')

// The X window of window `main`. Only shown windows count: without a panel
// the status-bar icon keeps an unmapped window of the same name. A window
// going away during the search makes xdotool fail (BadWindow), so it is
// asked again.
export function mainWindowId() {
  for (let attempt = 1; ; attempt++) {
    try {
      return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Vask$'], { stdio: ['ignore', 'pipe', 'pipe'] })
        .toString()
        .trim()
        .split('\n')[0]
    } catch (error) {
      if (attempt >= 5 || !/BadWindow/.test(String(error.stderr))) throw error
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 200)
    }
  }
}

// The program outlives a closed window, so a driver that goes away can leave
// it running: end every process started with this test's home.
async function endProgramsOf(home) {
  const mine = () =>
    readdirSync('/proc').filter((pid) => /^\d+$/.test(pid) && Number(pid) !== process.pid).filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(`HOME=${home}`)
      } catch {
        return false
      }
    })
  for (const signal of ['SIGTERM', 'SIGKILL']) {
    for (const pid of mine()) {
      try {
        process.kill(Number(pid), signal)
      } catch {}
    }
    for (let i = 0; i < 20 && mine().length; i++) await new Promise((r) => setTimeout(r, 100))
  }
}

// The web process may still be writing its caches for a moment after the
// program has gone.
async function removeWhenFree(dir) {
  for (let i = 0; i < 30; i++) {
    try {
      rmSync(dir, { recursive: true, force: true })
      return
    } catch {
      await new Promise((r) => setTimeout(r, 100))
    }
  }
}

// The system's certificate bundle with `caPath` added, seen only by the
// program (and its web processes) through a mount namespace of their own:
// the machine's trust store is left as it is. `hosts` ({name: address}) adds
// names to a hosts file the program sees in that namespace alone.
const SYSTEM_BUNDLE = '/etc/ssl/certs/ca-certificates.crt'
const HOSTS = /^[a-z0-9.-]+$/
function trustingStart(home, caPath, command, hosts = {}) {
  const bundle = path.join(home, 'ca-bundle.crt')
  writeFileSync(bundle, readFileSync(SYSTEM_BUNDLE, 'utf8') + '\n' + readFileSync(caPath, 'utf8'))
  const hostsFile = path.join(home, 'hosts')
  const entries = Object.entries(hosts)
  for (const [name, address] of entries) if (!HOSTS.test(name) || !isIP(address)) throw new Error(`not a host name and address: ${name} ${address}`)
  writeFileSync(hostsFile, readFileSync('/etc/hosts', 'utf8') + '\n' + entries.map(([name, address]) => `${address} ${name}\n`).join(''))
  const asRoot = process.getuid?.() === 0
  const unshare = asRoot ? 'unshare -m --propagation private' : 'unshare -r -m --propagation private'
  const mountHosts = entries.length ? `mount --bind "$1" /etc/hosts && shift && ` : 'shift && '
  return `${unshare} sh -c 'mount --bind "$0" ${SYSTEM_BUNDLE} && ${mountHosts}${command}' '${bundle}' '${hostsFile}' "$@"`
}

// `exitStatusFile`: the program's exit status is written there when it ends.
// `home`: a home of the caller's (kept on close), to start the program again
// with the same files. `trustCa`: a test CA the program trusts, besides the
// system's.
// `binary`: another build of the program to start. `hosts`: names the program
// resolves to the given addresses (with `trustCa`).
export async function launchDesktop({ env = {}, args = [], exitStatusFile, home: givenHome, trustCa, hosts, binary: program = binary } = {}) {
  const home = givenHome ?? mkdtempSync(path.join(tmpdir(), 'vask-e2e-'))
  // WebKitWebDriver passes its own environment on to the program it starts,
  // so a small wrapper gives the program its folders.
  const wrapper = path.join(home, 'vask-desktop-under-test')
  const vars = { HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache'), ...env }
  const exports = Object.entries(vars).map(([k, v]) => `export ${k}='${String(v).replaceAll("'", "'\\''")}'`)
  let start = exitStatusFile
    ? `'${program}' "$@"\necho $? > '${exitStatusFile}'\n`
    : `exec '${program}' "$@"\n`
  if (hosts && !trustCa) throw new Error('hosts needs trustCa')
  if (trustCa) start = `exec ${trustingStart(home, trustCa, `exec ${program} "$@"`, hosts)}\n`
  // The driver's inspector address names the program's application id.
  rmSync(path.join(home, 'inspector-server'), { force: true })
  const record = `[ -n "$WEBKIT_INSPECTOR_SERVER" ] && [ ! -e '${home}/inspector-server' ] && echo "$WEBKIT_INSPECTOR_SERVER" > '${home}/inspector-server'\n`
  writeFileSync(wrapper, `#!/bin/sh\n${exports.join('\n')}\n${record}${start}`)
  chmodSync(wrapper, 0o755)

  mark('test body')
  const driver = await Driver.start()
  mark('desktop: driver start')
  let session
  try {
    session = await driver.newSession(wrapper, ['--automation', ...args])
    mark('desktop: program start')
  } catch (e) {
    await driver.stop()
    await endProgramsOf(home)
    if (!givenHome) await removeWhenFree(home)
    throw e
  }
  return {
    driver,
    session,
    home,
    wrapper,
    env: vars,
    // What the driver gave the program; a later launch with the same value
    // reaches this instance.
    inspectorServer: () => readFileSync(path.join(home, 'inspector-server'), 'utf8').trim(),
    applicationId() {
      const port = this.inspectorServer().split(':').pop()
      return `app.vask.desktop.automation_${port}`
    },
    async close() {
      mark('test body')
      // A program that restarted itself has left its driver session behind.
      await driver.deleteSession(session).catch(() => {})
      await driver.stop()
      await endProgramsOf(home)
      if (!givenHome) await removeWhenFree(home)
      mark('desktop: close')
      // The file's last program to close prints the whole file's table.
      report(path.basename(process.argv[1] ?? 'file'))
    },
  }
}
