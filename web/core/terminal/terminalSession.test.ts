import { describe, expect, it, vi } from 'vitest'
import type { CommandOutput } from '../bridge/native'
import { CD_SCRIPT, HISTORY_LIMIT, SHELL, TerminalSession, type ShellHost } from './terminalSession'

const HOME = '/home/ada'
// eslint-disable-next-line no-control-regex
const plain = (text: string) => text.replace(/\x1b\[[0-9;]*m/g, '')

function session(host: Partial<ShellHost> = {}) {
  const screen = { text: '', clears: 0, write: (t: string) => void (screen.text += t), clear: () => void screen.clears++ }
  const calls: Array<{ command: string; args: string[]; cwd: string | null; stream: boolean }> = []
  const shell: ShellHost = {
    runCommand: vi.fn(async (command, args, cwd) => {
      calls.push({ command, args, cwd, stream: false })
      return host.runCommand ? host.runCommand(command, args, cwd) : { stdout: '', stderr: '', exit_code: 0 }
    }),
    runCommandStream: vi.fn(async (command, args, cwd) => {
      calls.push({ command, args, cwd, stream: true })
      return host.runCommandStream ? host.runCommandStream(command, args, cwd) : 4242
    }),
  }
  const term = new TerminalSession(screen, shell, HOME)
  return { term, screen, calls, shown: () => plain(screen.text) }
}

/** A shell that resolves `cd` the way zsh does for a few known folders. */
const folders: Record<string, string> = {
  [HOME]: HOME,
  [`${HOME}/projects`]: `${HOME}/projects`,
  [`${HOME}/a"b$(touch pwned)`]: `${HOME}/a"b$(touch pwned)`,
  '/tmp': '/tmp',
}
async function resolveCd(_command: string, args: string[], cwd: string | null): Promise<CommandOutput> {
  const target = args[3]
  const path = target.startsWith('/') ? target : `${cwd}/${target}`
  return path in folders ? { stdout: `${folders[path]}\n`, stderr: '', exit_code: 0 } : { stdout: '', stderr: 'no such file', exit_code: 1 }
}

describe('terminal session', () => {
  it('starts with the banner, the home folder and a prompt that shows home as ~', () => {
    const { term, shown } = session()
    term.start()
    expect(shown()).toBe(`VASK Desktop Terminal\r\n ${HOME}\r\n\r\n ~ $ `)
    expect(term.displayPath('/home/adam')).toBe('/home/adam')
    expect(term.displayPath(`${HOME}/x`)).toBe('~/x')
  })

  it('runs a typed line through zsh -c in the current folder and prompts again at its exit', async () => {
    const { term, calls, shown, screen } = session()
    term.input('echo hel')
    term.input('lo\r')
    await vi.waitFor(() => expect(calls).toHaveLength(1))
    expect(calls[0]).toEqual({ command: SHELL, args: ['-c', 'echo hello'], cwd: HOME, stream: true })
    screen.text = ''
    term.stdout('hello\nworld\n')
    term.exit(0)
    expect(shown()).toBe('hello\r\nworld\r\n ~ $ ')
  })

  it('shows standard error in red and a non-zero exit on its own line', () => {
    const { term, screen } = session()
    term.stderr('ls: nope\n')
    term.stdout('partial')
    term.exit(2)
    expect(screen.text).toBe('\x1b[31m ls: nope\r\n\x1b[0mpartial\r\n\x1b[90mexit 2\x1b[0m\r\n \x1b[36m~\x1b[0m \x1b[32m$\x1b[0m ')
  })

  it('a failing call writes its message in red and prompts again', async () => {
    const { term, shown } = session({
      runCommandStream: async () => {
        throw 'run_command_stream: /bin/zsh: No such file or directory'
      },
    })
    await term.runLine('ls')
    expect(shown()).toBe(' run_command_stream: /bin/zsh: No such file or directory\r\n ~ $ ')
  })

  it.each([
    // line, the target passed, the folder after
    ['cd', HOME, HOME],
    ['cd ~', HOME, HOME],
    ['cd ~/projects', `${HOME}/projects`, `${HOME}/projects`],
    ['cd /tmp', '/tmp', '/tmp'],
    ['cd   projects  ', 'projects', `${HOME}/projects`],
    ['cd a"b$(touch pwned)', 'a"b$(touch pwned)', `${HOME}/a"b$(touch pwned)`],
  ])('%j resolves through the shell with the target as an argument', async (line, passed, after) => {
    const { term, calls } = session({ runCommand: resolveCd })
    await term.runLine(line)
    expect(calls).toEqual([{ command: SHELL, args: ['-c', CD_SCRIPT, 'zsh', passed], cwd: HOME, stream: false }])
    expect(term.cwd).toBe(after)
  })

  it('keeps the folder and names the target as typed when it does not exist', async () => {
    const { term, shown } = session({ runCommand: resolveCd })
    await term.runLine('cd ~/missing')
    expect(term.cwd).toBe(HOME)
    expect(shown()).toBe('cd: no such directory: ~/missing\r\n ~ $ ')
  })

  it('runs later lines in the folder a cd moved to', async () => {
    const { term, calls } = session({ runCommand: resolveCd })
    await term.runLine('cd /tmp')
    await term.runLine('pwd')
    expect(calls[1]).toEqual({ command: SHELL, args: ['-c', 'pwd'], cwd: '/tmp', stream: true })
  })

  it('writes a failed cd call’s message', async () => {
    const { term, shown } = session({
      runCommand: async () => {
        throw 'run_command: permission denied'
      },
    })
    await term.runLine('cd /root')
    expect(shown()).toBe('cd: run_command: permission denied\r\n ~ $ ')
  })

  it('clear, Ctrl+L and an empty line prompt again without running anything', async () => {
    const { term, calls, screen, shown } = session()
    await term.runLine('   ')
    expect(shown()).toBe(' ~ $ ')
    await term.runLine('clear')
    term.input('ab')
    term.input('\x0c')
    expect(screen.clears).toBe(2)
    expect(term.line).toBe('')
    expect(calls).toEqual([])
  })

  it('edits the line: delete, Ctrl+C, tabs kept, other control keys dropped', () => {
    const { term, screen, calls } = session()
    term.input('ls\t-la')
    term.input('\x7f')
    expect(term.line).toBe('ls\t-l')
    term.input('\x1b[C')
    term.input('\x01')
    expect(term.line).toBe('ls\t-l')
    screen.text = ''
    term.input('\x03')
    expect(plain(screen.text)).toBe('^C\r\n ~ $ ')
    expect(term.line).toBe('')
    term.input('\x7f')
    expect(screen.text.endsWith('$\x1b[0m ')).toBe(true)
    expect(calls).toEqual([])
  })

  it('walks the history with the arrow keys, newest first', async () => {
    const { term } = session()
    term.input('\x1b[A') // nothing yet
    expect([term.line, term.historyPos]).toEqual(['', -1])
    for (const line of ['one', 'two', 'three']) await term.runLine(line)
    term.input('\x1b[A')
    term.input('\x1b[A')
    expect(term.line).toBe('two')
    term.input('\x1b[A')
    term.input('\x1b[A')
    expect(term.line).toBe('one')
    term.input('\x1b[B')
    expect(term.line).toBe('two')
    term.input('\x1b[B')
    term.input('\x1b[B')
    expect([term.line, term.historyPos]).toEqual(['', -1])
  })

  it('keeps the newest 200 lines', async () => {
    const { term } = session()
    for (let i = 1; i <= HISTORY_LIMIT + 1; i++) await term.runLine(`echo ${i}`)
    expect(term.history).toHaveLength(HISTORY_LIMIT)
    expect(term.history[0]).toBe('echo 201')
    expect(term.history.at(-1)).toBe('echo 2')
  })
})
