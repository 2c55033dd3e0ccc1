// An in-memory stand-in for the desktop host's bridge, following the host's
// contract: JSON in and out, failures as message strings, events to every
// listener as {event, payload, id}. For unit tests only.
import type { HostBridge, NativeEvent } from '../bridge/native'

export interface HostCall {
  cmd: string
  args: Record<string, unknown>
}

type Command = (args: Record<string, unknown>, host: FakeHost) => unknown

export class FakeHost {
  readonly calls: HostCall[] = []
  /** The platform's credential storage: workspace id to token. */
  readonly keyring = new Map<string, string>()
  /** Store files as last saved to disk. */
  readonly savedFiles = new Map<string, Record<string, unknown>>()
  /** Commands that answer with this message instead of running. */
  readonly failing = new Map<string, string>()
  private readonly openFiles = new Map<string, Record<string, unknown>>()
  private readonly listeners = new Map<number, { event: string; handler: (e: NativeEvent) => void }>()
  private nextId = 1
  private readonly commands: Record<string, Command>

  constructor(overrides: Record<string, Command> = {}) {
    const file = (args: Record<string, unknown>) => {
      const path = String(args.path)
      const open = this.openFiles.get(path)
      if (!open) throw `store ${path} is not loaded`
      return open
    }
    this.commands = {
      get_system_info: () => ({ os: 'linux', arch: 'x86_64', version: '0.5.65' }),
      running_from_dmg: () => false,
      set_menu_visible: () => null,
      credential_get: ({ account }) => this.keyring.get(String(account)) ?? null,
      credential_set: ({ account, secret }) => {
        this.keyring.set(String(account), String(secret))
        return null
      },
      credential_delete: ({ account }) => {
        this.keyring.delete(String(account))
        return null
      },
      'plugin:store|load': ({ path }) => {
        this.openFiles.set(String(path), structuredClone(this.savedFiles.get(String(path)) ?? {}))
        return null
      },
      'plugin:store|get': (args) => file(args)[String(args.key)] ?? null,
      'plugin:store|set': (args) => {
        file(args)[String(args.key)] = args.value
        return null
      },
      'plugin:store|delete': (args) => {
        const open = file(args)
        const had = String(args.key) in open
        delete open[String(args.key)]
        return had
      },
      'plugin:store|save': (args) => {
        this.savedFiles.set(String(args.path), structuredClone(file(args)))
        return null
      },
      'plugin:window|set_min_size': () => null,
      'plugin:window|set_size': () => null,
      'plugin:window|center': () => null,
      'plugin:window|set_focus': () => null,
      'plugin:shell|open': () => null,
      'plugin:process|restart': () => null,
      'plugin:updater|check': () => null,
      'plugin:updater|download_and_install': () => null,
      ...overrides,
    }
  }

  readonly bridge: HostBridge = {
    invoke: async (cmd, args = {}) => {
      const plain = JSON.parse(JSON.stringify(args)) as Record<string, unknown>
      this.calls.push({ cmd, args: plain })
      const failure = this.failing.get(cmd)
      if (failure !== undefined) throw failure
      const command = this.commands[cmd]
      if (!command) throw `Command ${cmd} not allowed by ACL`
      const answer = await command(plain, this)
      return answer === undefined ? null : JSON.parse(JSON.stringify(answer))
    },
    listen: async (event, handler) => {
      const id = this.nextId++
      this.listeners.set(id, { event, handler })
      return id
    },
    unlisten: async (_event, id) => {
      this.listeners.delete(id)
    },
  }

  /** Emits a native event to every listener of it, as the host does. */
  emit(event: string, payload: unknown): void {
    for (const [id, listener] of [...this.listeners]) {
      if (listener.event === event) listener.handler({ event, payload: JSON.parse(JSON.stringify(payload)), id })
    }
  }

  listenerCount(event: string): number {
    return [...this.listeners.values()].filter((l) => l.event === event).length
  }

  callsOf(cmd: string): Record<string, unknown>[] {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args)
  }

  commandNames(): string[] {
    return this.calls.map((c) => c.cmd)
  }

  /** Puts the bridge objects where the host puts them, before page modules load. */
  install(): this {
    window.__VASK_BRIDGE__ = this.bridge
    window.__VASK__ = {
      core: { invoke: this.bridge.invoke },
      event: { listen: this.bridge.listen, unlisten: this.bridge.unlisten },
    }
    window.__VASK_OS__ = Object.freeze({ platform: 'linux', family: 'unix', arch: 'x86_64', version: '12', eol: '\n', exeExtension: '' })
    return this
  }

  static uninstall(): void {
    delete window.__VASK_BRIDGE__
    delete window.__VASK__
    delete window.__VASK_OS__
  }
}
