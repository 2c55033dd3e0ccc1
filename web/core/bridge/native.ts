// The page's only door to the desktop host. The host defines its bridge object
// in window `main` before any page script runs; without it (a plain browser)
// no native call is ever made and each wrapper gives its fallback.

export interface NativeEvent<T = unknown> {
  event: string
  payload: T
  id: number
}

export interface HostBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>
  listen(event: string, handler: (e: NativeEvent) => void): Promise<number>
  unlisten(event: string, id: number): Promise<void>
}

export interface HostGlobalApi {
  core: { invoke: HostBridge['invoke'] }
  event: { listen: HostBridge['listen']; unlisten: HostBridge['unlisten'] }
}

declare global {
  interface Window {
    __VASK_BRIDGE__?: HostBridge
    __VASK__?: HostGlobalApi
    __VASK_OS__?: Readonly<Record<string, string>>
  }
}

export type Unlisten = () => void

function hostBridge(): HostBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__VASK_BRIDGE__
}

/** True inside the desktop shell; fixed once when the page loads. */
export const isDesktop: boolean = hostBridge() !== undefined

export class NotInDesktopError extends Error {
  constructor(cmd: string) {
    super(`${cmd} is only available in the desktop app`)
    this.name = 'NotInDesktopError'
  }
}

/** Calls a native command; rejects with the host's message string. */
export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const bridge = hostBridge()
  if (!isDesktop || !bridge) return Promise.reject(new NotInDesktopError(cmd))
  return bridge.invoke(cmd, args ?? {}) as Promise<T>
}

/**
 * Listens to a native event; resolves with the function that stops listening.
 * Outside the shell nothing is registered and the function does nothing.
 */
export async function listen<T = unknown>(event: string, handler: (e: NativeEvent<T>) => void): Promise<Unlisten> {
  const bridge = hostBridge()
  if (!isDesktop || !bridge) return () => {}
  const id = await bridge.listen(event, handler as (e: NativeEvent) => void)
  let active = true
  return () => {
    if (!active) return
    active = false
    bridge.unlisten(event, id).catch(() => {})
  }
}

/** The host's message for a failed command, whatever form the rejection took. */
export function nativeErrorMessage(error: unknown): string {
  if (typeof error === 'string') return error
  if (error instanceof Error) return error.message
  return String(error)
}

// --- own commands -----------------------------------------------------------

export interface FileEntry {
  name: string
  path: string
  is_dir: boolean
  size: number
  [field: string]: unknown
}

export interface CommandOutput {
  stdout: string
  stderr: string
  exit_code: number
}

export interface SystemInfo {
  os: string
  arch: string
  version: string
  [field: string]: unknown
}

export const readLocalFile = (path: string) => invoke<string>('read_local_file', { path })
export const listDirectory = (path: string) => invoke<FileEntry[]>('list_directory', { path })
export const getHomeDir = () => invoke<string>('get_home_dir')
export const getSystemInfo = () => invoke<SystemInfo>('get_system_info')

export const runCommand = (command: string, args: string[] = [], cwd: string | null = null) =>
  invoke<CommandOutput>('run_command', { command, args, cwd })

export const runCommandStream = (command: string, args: string[] = [], cwd: string | null = null) =>
  invoke<number>('run_command_stream', { command, args, cwd })

export const onShellStdout = (callback: (chunk: string) => void) => listen<string>('shell:stdout', (e) => callback(e.payload))
export const onShellStderr = (callback: (chunk: string) => void) => listen<string>('shell:stderr', (e) => callback(e.payload))
export const onShellExit = (callback: (code: number) => void) => listen<number>('shell:exit', (e) => callback(e.payload))

/** Shows or hides the menu bar; does nothing outside the shell and never throws. */
export async function setMenuVisible(visible: boolean): Promise<void> {
  if (!isDesktop) return
  try {
    await invoke('set_menu_visible', { visible })
  } catch (error) {
    console.warn('set_menu_visible failed', nativeErrorMessage(error))
  }
}

/**
 * Asked through the host's global API object, as the disk-image check always
 * is; false outside the shell or when the question fails.
 */
export async function runningFromDmg(): Promise<boolean> {
  const api = typeof window === 'undefined' ? undefined : window.__VASK__
  if (!isDesktop || !api) return false
  try {
    return (await api.core.invoke('running_from_dmg', {})) === true
  } catch {
    return false
  }
}

// --- credential storage -----------------------------------------------------

export const credentialGet = (account: string) => invoke<string | null>('credential_get', { account })
export const credentialSet = (account: string, secret: string) => invoke<null>('credential_set', { account, secret }).then(() => undefined)
export const credentialDelete = (account: string) => invoke<null>('credential_delete', { account }).then(() => undefined)

// --- shell services ---------------------------------------------------------

/** One file of the shell's key-value store service. */
export class ShellStore {
  constructor(readonly path: string) {}

  private call<T>(op: string, args: Record<string, unknown> = {}): Promise<T> {
    return invoke<T>(`plugin:store|${op}`, { path: this.path, ...args })
  }

  load(): Promise<void> {
    return this.call('load').then(() => undefined)
  }
  get<T = unknown>(key: string): Promise<T | null> {
    return this.call<T | null>('get', { key }).then((v) => (v === undefined ? null : v))
  }
  set(key: string, value: unknown): Promise<void> {
    return this.call('set', { key, value }).then(() => undefined)
  }
  delete(key: string): Promise<boolean> {
    return this.call<boolean>('delete', { key })
  }
  save(): Promise<void> {
    return this.call('save').then(() => undefined)
  }
}

export interface LogicalSize {
  width: number
  height: number
}

/** The calling window, which is always `main`. */
export const currentWindow = {
  setMinSize: (size: LogicalSize) => invoke('plugin:window|set_min_size', { ...size }).then(() => undefined),
  setSize: (size: LogicalSize) => invoke('plugin:window|set_size', { ...size }).then(() => undefined),
  center: () => invoke('plugin:window|center').then(() => undefined),
  setFocus: () => invoke('plugin:window|set_focus').then(() => undefined),
}

export interface DragDropPayload {
  paths?: string[]
  position?: { x: number; y: number }
}

/** Where the pointer is, in the page's logical pixels; absent when the host did not say. */
export type DragPosition = { x: number; y: number } | undefined

export type DragDropEvent =
  | { type: 'enter' | 'over'; paths: string[]; position?: DragPosition }
  | { type: 'drop'; paths: string[]; position?: DragPosition }
  | { type: 'leave' }

/** Drag-and-drop of files onto the window; resolves with one function that stops all four listeners. */
export async function onWindowDragDrop(handler: (e: DragDropEvent) => void): Promise<Unlisten> {
  const paths = (p: unknown) => (Array.isArray((p as DragDropPayload)?.paths) ? (p as DragDropPayload).paths! : [])
  const position = (p: unknown): DragPosition => {
    const at = (p as DragDropPayload)?.position
    return at && Number.isFinite(at.x) && Number.isFinite(at.y) ? { x: at.x, y: at.y } : undefined
  }
  const stops = await Promise.all([
    listen('window:drag-enter', (e) => handler({ type: 'enter', paths: paths(e.payload), position: position(e.payload) })),
    listen('window:drag-over', (e) => handler({ type: 'over', paths: paths(e.payload), position: position(e.payload) })),
    listen('window:drag-drop', (e) => handler({ type: 'drop', paths: paths(e.payload), position: position(e.payload) })),
    listen('window:drag-leave', () => handler({ type: 'leave' })),
  ])
  return () => stops.forEach((stop) => stop())
}

/** Hands an address to the system's handler. Outside the shell it opens a new browser tab. */
export async function openUrl(address: string): Promise<void> {
  if (!isDesktop) {
    window.open(address, '_blank', 'noopener,noreferrer')
    return
  }
  await invoke('plugin:shell|open', { path: address })
}

export const relaunch = () => invoke('plugin:process|restart').then(() => undefined)

/** The clipboard's text: from the host inside the shell (it reads for the main page only), else the browser's own. */
export const readClipboardText = (): Promise<string> =>
  isDesktop ? invoke<string>('plugin:clipboard-manager|read_text') : navigator.clipboard.readText()

export const notificationPermissionGranted = () =>
  isDesktop ? invoke<boolean>('plugin:notification|is_permission_granted') : Promise.resolve(false)
export const requestNotificationPermission = () => invoke<string>('plugin:notification|request_permission')
export const sendNotification = (notification: { title: string; body?: string; icon?: string; sound?: string }) =>
  invoke('plugin:notification|notify', { ...notification }).then(() => undefined)

export interface UpdateInfo {
  version: string
  body?: string | null
  date?: string | null
}

export type UpdateProgress =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished'; data?: unknown }

export const checkUpdate = () => invoke<UpdateInfo | null>('plugin:updater|check')

/** Downloads and installs the pending update, reporting the host's progress events. */
export async function downloadAndInstall(onProgress: (p: UpdateProgress) => void): Promise<void> {
  const stop = await listen<UpdateProgress>('updater://progress', (e) => onProgress(e.payload))
  try {
    await invoke('plugin:updater|download_and_install')
  } finally {
    stop()
  }
}

export const DEEP_LINK_EVENT = 'deep-link://new-url'

/** Deep links that reach the app; the payload is a list of addresses. */
export const onDeepLink = (handler: (urls: string[]) => void) =>
  listen<string[]>(DEEP_LINK_EVENT, (e) => handler(Array.isArray(e.payload) ? e.payload : []))
