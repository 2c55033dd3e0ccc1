// The terminal view's line-mode shell: edits one line locally, keeps a
// history, and runs each line through the host's shell in the view's own
// current folder. The screen is anything that takes text.
import { nativeErrorMessage, type CommandOutput } from '../bridge/native'

export const SHELL = '/bin/zsh'
export const HISTORY_LIMIT = 200

// `cd` goes through the shell so the folder is resolved as the shell sees it;
// the target is an argument, never part of the command text.
export const CD_SCRIPT = 'cd -- "$1" && pwd'

const CYAN = '\x1b[36m'
const GREEN = '\x1b[32m'
const RED = '\x1b[31m'
const GREY = '\x1b[90m'
const RESET = '\x1b[0m'

export interface Screen {
  write(text: string): void
  clear(): void
}

export interface ShellHost {
  runCommand(command: string, args: string[], cwd: string | null): Promise<CommandOutput>
  runCommandStream(command: string, args: string[], cwd: string | null): Promise<unknown>
}

const crlf = (text: string) => text.replace(/\r?\n/g, '\r\n')

export class TerminalSession {
  cwd: string
  line = ''
  readonly history: string[] = []
  historyPos = -1
  private atLineStart = true

  constructor(
    private readonly screen: Screen,
    private readonly host: ShellHost,
    readonly home: string,
  ) {
    this.cwd = home
  }

  private write(text: string): void {
    if (text === '') return
    this.screen.write(text)
    this.atLineStart = text.endsWith('\n')
  }

  private newLineIfNeeded(): void {
    if (!this.atLineStart) this.write('\r\n')
  }

  /** The folder as the prompt shows it: the home folder is "~". */
  displayPath(path = this.cwd): string {
    const home = this.home.replace(/\/+$/, '')
    if (home && (path === home || path.startsWith(`${home}/`))) return `~${path.slice(home.length)}`
    return path
  }

  prompt(): void {
    this.write(` ${CYAN}${this.displayPath()}${RESET} ${GREEN}$${RESET} `)
  }

  start(): void {
    this.write(`${CYAN}VASK Desktop Terminal${RESET}\r\n`)
    this.write(`${GREY} ${this.home}${RESET}\r\n\r\n`)
    this.prompt()
  }

  clearScreen(): void {
    this.screen.clear()
    this.atLineStart = true
    this.prompt()
  }

  stdout(chunk: string): void {
    this.write(crlf(chunk))
  }

  stderr(chunk: string): void {
    this.write(`${RED} ${crlf(chunk)}${RESET}`)
    this.atLineStart = chunk.endsWith('\n')
  }

  exit(code: number): void {
    if (code !== 0) {
      this.newLineIfNeeded()
      this.write(`${GREY}exit ${code}${RESET}\r\n`)
    } else {
      this.newLineIfNeeded()
    }
    this.prompt()
  }

  private eraseLine(): void {
    if (this.line.length > 0) this.write('\b \b'.repeat(this.line.length))
    this.line = ''
  }

  private showLine(text: string): void {
    this.line = text
    this.write(text)
  }

  /** One chunk of keyboard input from the terminal. */
  input(data: string): void {
    switch (data) {
      case '\x7f':
        if (this.line.length > 0) {
          this.line = this.line.slice(0, -1)
          this.write('\b \b')
        }
        return
      case '\x1b[A':
        if (this.historyPos < this.history.length - 1) {
          this.eraseLine()
          this.historyPos++
          this.showLine(this.history[this.historyPos])
        }
        return
      case '\x1b[B':
        this.eraseLine()
        if (this.historyPos > 0) {
          this.historyPos--
          this.showLine(this.history[this.historyPos])
        } else {
          this.historyPos = -1
        }
        return
      case '\x03':
        this.write('^C\r\n')
        this.line = ''
        this.historyPos = -1
        this.prompt()
        return
      case '\x0c':
        this.line = ''
        this.clearScreen()
        return
    }
    // Other keys the line editor has no use for (left, right, function keys).
    if (data.startsWith('\x1b')) return
    // Typed or pasted text; a carriage return in a paste runs the line so far.
    for (const char of data) {
      if (char === '\r') {
        this.write('\r\n')
        const line = this.line
        this.line = ''
        this.historyPos = -1
        void this.runLine(line)
      } else if (char === '\t' || char >= ' ') {
        if (char === '\x7f') continue
        this.line += char
        this.write(char)
      }
    }
  }

  private remember(line: string): void {
    this.history.unshift(line)
    if (this.history.length > HISTORY_LIMIT) this.history.length = HISTORY_LIMIT
  }

  private expandHome(target: string): string {
    if (target === '~') return this.home
    if (target.startsWith('~/')) return `${this.home.replace(/\/+$/, '')}/${target.slice(2)}`
    return target
  }

  private async changeFolder(typed: string): Promise<void> {
    const target = this.expandHome(typed)
    try {
      const out = await this.host.runCommand(SHELL, ['-c', CD_SCRIPT, 'zsh', target], this.cwd)
      if (out.exit_code === 0) this.cwd = out.stdout.replace(/\r?\n$/, '')
      else this.write(`${RED}cd: no such directory: ${typed}${RESET}\r\n`)
    } catch (error) {
      this.write(`${RED}cd: ${nativeErrorMessage(error)}${RESET}\r\n`)
    }
    this.prompt()
  }

  async runLine(raw: string): Promise<void> {
    const line = raw.trim()
    if (line === '') {
      this.prompt()
      return
    }
    this.remember(line)
    if (line === 'cd' || line.startsWith('cd ')) {
      await this.changeFolder(line === 'cd' ? '~' : line.slice(3).trim() || '~')
      return
    }
    if (line === 'clear') {
      this.clearScreen()
      return
    }
    try {
      await this.host.runCommandStream(SHELL, ['-c', line], this.cwd)
    } catch (error) {
      this.write(`${RED} ${nativeErrorMessage(error)}${RESET}\r\n`)
      this.prompt()
    }
  }
}
