// The saved workspaces, the active one and its token, and the window's two
// sizes. Tokens are secrets: they live in the host's credential storage and,
// for the active workspace only, in memory; never in the store file.
import { defineStore } from 'pinia'
import {
  credentialDelete,
  credentialGet,
  credentialSet,
  currentWindow,
  getSystemInfo,
  isDesktop,
  nativeErrorMessage,
  ShellStore,
  type LogicalSize,
  type SystemInfo,
} from '../bridge/native'
import {
  bindWorkspace,
  globalClient,
  hasWorkspaceToken,
  installTokenRefresh,
  setWorkspaceToken,
  unbindWorkspace,
} from '../http/globalClient'
import { cleanDomain, recordAddress } from '../connect/domain'
import { lockedDomainOf, readTenantConfig } from '../config/tenantConfig'
import { clearSectorBranding, keepSectorBrandingFor } from '../branding/sectorCache'
import { describeError } from '../logging/describeError'
import { reloadPage } from '../page'
import { useTenantStore } from './tenant'

export interface WorkspaceRecord {
  id: string
  domain: string
  name: string
  protocol: string
  addedAt: number
  /** Older records name the workspace by tenant and host instead of a domain. */
  tenant?: string
  host?: string
}

export interface ActiveWorkspace extends WorkspaceRecord {
  token: string
}

export const STORE_FILE = 'workspaces.json'
export const VALIDATE_TIMEOUT_MS = 8000

export const WINDOW_SIZES: Record<'compact' | 'large', { min: LogicalSize; size: LogicalSize }> = {
  compact: { min: { width: 400, height: 500 }, size: { width: 540, height: 700 } },
  large: { min: { width: 1024, height: 680 }, size: { width: 1440, height: 900 } },
}

const BRANDING_KEYS = ['wvo-layout-tenant']

const file = new ShellStore(STORE_FILE)

/** The store file, opened before each use; every change is saved at once, so nothing unsaved is lost. */
async function storeFile(): Promise<ShellStore> {
  await file.load()
  return file
}

/** A JSON copy: store state is reactive and must cross the bridge as plain data. */
const plain = <T>(value: T): T => JSON.parse(JSON.stringify(value))

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value)

function isRecord(value: unknown): value is WorkspaceRecord {
  return isObject(value) && typeof value.id === 'string' && value.id !== ''
}

async function saveLastActive(id: string): Promise<void> {
  if (!isDesktop) return
  try {
    const store = await storeFile()
    await store.set('lastActiveWorkspace', id)
    await store.save()
  } catch (error) {
    console.error('Failed to save lastActiveWorkspace:', nativeErrorMessage(error))
  }
}

/**
 * Moves a `tokens` map left in the store file by an older version into the
 * credential storage. Entries that cannot be moved stay for the next start;
 * the others leave the file at once.
 */
async function migrateTokens(store: ShellStore): Promise<void> {
  const tokens = await store.get('tokens')
  if (!isObject(tokens)) return
  const kept: Record<string, string> = {}
  for (const [id, token] of Object.entries(tokens)) {
    if (typeof token !== 'string' || token === '') continue
    try {
      await credentialSet(id, token)
    } catch (error) {
      console.error('Failed to move a saved token into the credential storage:', id, nativeErrorMessage(error))
      kept[id] = token
    }
  }
  if (Object.keys(kept).length > 0) await store.set('tokens', kept)
  else await store.delete('tokens')
  await store.save()
}

interface DesktopState {
  workspaces: WorkspaceRecord[]
  activeWorkspace: ActiveWorkspace | null
  isBooting: boolean
  systemInfo: SystemInfo | null
  language: string
  /** The workspace whose session this page has started; another one needs a fresh page. */
  sessionWorkspaceId: string | null
}

export const useDesktopStore = defineStore('desktop', {
  state: (): DesktopState => ({
    workspaces: [],
    activeWorkspace: null,
    isBooting: true,
    systemInfo: null,
    language: 'en-US',
    sessionWorkspaceId: null,
  }),

  getters: {
    isConnected: (state) => state.activeWorkspace !== null,
  },

  actions: {
    async boot() {
      try {
        // Independent reads: the first screen waits for the slowest, not their sum.
        const [info, locked, store] = await Promise.all([
          isDesktop ? getSystemInfo() : null,
          readTenantConfig().then(lockedDomainOf, () => null),
          isDesktop ? storeFile() : null,
        ])
        if (!isDesktop || !store) return
        this.systemInfo = info
        await migrateTokens(store)
        const [saved, last] = await Promise.all([store.get('workspaces'), store.get('lastActiveWorkspace')])
        if (Array.isArray(saved)) this.workspaces = saved.filter(isRecord)
        if (typeof last !== 'string' || last === '') return
        if (locked !== null && last.toLowerCase() !== locked) return
        await this.connectWorkspace(last)
        if (await this.validateConnection()) await this.expandWindow()
        else await this.disconnect()
      } catch (error) {
        console.error('Desktop boot error:', describeError(error))
      } finally {
        this.isBooting = false
      }
    },

    async addWorkspace({ domain, token, name }: { domain: string; token: string; name?: string | null }) {
      const id = cleanDomain(domain)
      if (id === null) throw new Error(`Not a workspace address: ${domain}`)
      const record: WorkspaceRecord = { id, domain: id, name: name || id, protocol: 'https', addedAt: Date.now() }
      const at = this.workspaces.findIndex((w) => w.id.toLowerCase() === id)
      if (at >= 0) this.workspaces.splice(at, 1, record)
      else this.workspaces.push(record)

      if (isDesktop) {
        try {
          const store = await storeFile()
          await store.set('workspaces', plain(this.workspaces))
          await credentialSet(id, token)
          await store.save()
        } catch (error) {
          console.error('Store save failed:', nativeErrorMessage(error))
        }
      }
      try {
        await this.connectWorkspace(id, token)
      } catch (error) {
        console.error('connectWorkspace failed:', nativeErrorMessage(error))
        throw error
      }
      await this.expandWindow()
    },

    async connectWorkspace(id: string, token?: string | null) {
      const record = this.workspaces.find((w) => w.id === id)
      if (!record) throw new Error(`Workspace not found: ${id}`)
      const secret = token || (isDesktop ? await credentialGet(id) : null)
      if (!secret) throw new Error('No auth token found — please reconnect')
      const domain = cleanDomain(recordAddress(record))
      if (domain === null) throw new Error(`Not a workspace address: ${id}`)

      if (this.sessionWorkspaceId !== null && this.sessionWorkspaceId !== id) {
        // Another workspace's session has run in this page; its user, channels
        // and stores must not meet the new workspace, so start a fresh page.
        await saveLastActive(id)
        keepSectorBrandingFor(id)
        reloadPage()
        return
      }

      keepSectorBrandingFor(id)
      this.activeWorkspace = { ...record, token: secret }
      const protocol = record.protocol === 'http' ? 'http' : 'https'
      bindWorkspace(id, `${protocol}://${domain}`, secret)
      installTokenRefresh(id, {
        onRefreshed: (workspaceId, newToken) => this.refreshToken(workspaceId, newToken),
        onFailed: () => {
          void this.disconnect()
          // The token is dead: a running session ends as on any other lost sign-in.
          const tenant = useTenantStore()
          if (tenant.isAuthorised) tenant.logout()
        },
      })
      await saveLastActive(id)
    },

    /** Marks the workspace whose signed-in session this page runs. */
    beginSession(id: string) {
      this.sessionWorkspaceId = id
    },

    async disconnect() {
      this.activeWorkspace = null
      unbindWorkspace()
      await this.compactWindow()
    },

    async signOut() {
      if (hasWorkspaceToken()) {
        try {
          await globalClient.post('/api/logout')
        } catch {
          // signed out locally all the same
        }
      }
      // A refused refresh disconnects before the session ends: the session's workspace still signs out.
      const activeId = this.activeWorkspace?.id ?? this.sessionWorkspaceId
      if (activeId && isDesktop) {
        try {
          await credentialDelete(activeId)
          const store = await storeFile()
          try {
            await store.delete('lastActiveWorkspace')
          } catch {
            // the save below still drops the token
          }
          await store.save()
        } catch (error) {
          console.error('signOut: token clear failed', nativeErrorMessage(error))
        }
      }
      clearSectorBranding()
      for (const key of BRANDING_KEYS) localStorage.removeItem(key)
      await this.disconnect()
      reloadPage()
    },

    async removeWorkspace(id: string) {
      const wasActive = this.activeWorkspace?.id === id
      this.workspaces = this.workspaces.filter((w) => w.id !== id)
      if (isDesktop) {
        const store = await storeFile()
        await store.set('workspaces', plain(this.workspaces))
        await credentialDelete(id)
        await store.save()
      }
      if (wasActive) void this.disconnect()
    },

    async refreshToken(id: string, token: string) {
      if (isDesktop) {
        try {
          await credentialSet(id, token)
        } catch (error) {
          console.error('Failed to persist refreshed token:', nativeErrorMessage(error))
        }
      }
      if (this.activeWorkspace?.id === id) {
        this.activeWorkspace.token = token
        setWorkspaceToken(token)
        useTenantStore().setToken(token)
      }
    },

    async validateConnection(): Promise<boolean> {
      if (!this.activeWorkspace) return false
      try {
        await globalClient.get('/api/user', { timeout: VALIDATE_TIMEOUT_MS })
        return true
      } catch {
        return false
      }
    },

    expandWindow() {
      return resizeWindow(WINDOW_SIZES.large)
    },

    compactWindow() {
      return resizeWindow(WINDOW_SIZES.compact)
    },
  },

  persist: { key: 'desktop', pick: ['language'] },
})

async function resizeWindow({ min, size }: { min: LogicalSize; size: LogicalSize }): Promise<void> {
  if (!isDesktop) return
  try {
    await currentWindow.setMinSize(min)
    await currentWindow.setSize(size)
    await currentWindow.center()
  } catch (error) {
    console.error('Window resize failed:', nativeErrorMessage(error))
  }
}
