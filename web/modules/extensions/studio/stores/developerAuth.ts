// Sign-in of the developer portal. The bearer is a secret: it lives in memory
// and, in the desktop, in the host's credential storage; local storage keeps
// only the developer, the tenant, the language and the preferences.
import { defineStore } from 'pinia'
import { isAxiosError } from 'axios'
import { api } from '@core/http/api'
import { globalClient } from '@core/http/globalClient'
import { dataOf, listOf } from '@core/http/storeCalls'
import { errorPayload } from '@core/http/serverError'
import { logApiError } from '@core/logging/logApiError'
import { credentialDelete, credentialGet, credentialSet, isDesktop } from '@core/bridge/native'
import { listenPrivate } from '@core/realtime/echo'
import { describeError } from '@core/logging/describeError'
import { setDeveloperBearer } from './developerBearer'

export const DEVELOPER_AUTH_KEY = 'developer-auth'
export const DEVELOPER_CREDENTIAL = 'portal:developer'
export const FORCE_LOGOUT_KEY = 'force_logout_message'
const DEFAULT_LANGUAGE = 'en-US'

export interface DeveloperUser {
  id: number | string
  name: string
  email: string
  developer_user?: boolean
  tenant_id?: string | number | null
  language?: string | null
}

export interface Tenant {
  id: string | number
  name?: string
  [field: string]: unknown
}

export interface AuthResult {
  success: boolean
  message?: string
  error?: string
  errors?: Record<string, string[]>
  requires2fa?: boolean
  twoFactorMethod?: string
  pendingToken?: string
  cooldownRemaining?: number
  expired?: boolean
  extensions?: unknown[]
}

interface Saved {
  user: DeveloperUser | null
  activeTenant: string | number | null
  language: string
  preferences: Record<string, unknown>
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)
const text = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null)

// An older page may have written the token into the saved state: it never stays.
function dropStoredToken(saved: Record<string, unknown>): void {
  if (!('token' in saved)) return
  delete saved.token
  localStorage.setItem(DEVELOPER_AUTH_KEY, JSON.stringify(saved))
}

function readSaved(): Partial<Saved> {
  try {
    const raw = localStorage.getItem(DEVELOPER_AUTH_KEY)
    if (!raw) return {}
    const saved = JSON.parse(raw) as unknown
    if (!isObject(saved)) throw new Error('not an object')
    dropStoredToken(saved)
    return {
      user: isObject(saved.user) ? (saved.user as unknown as DeveloperUser) : null,
      activeTenant: typeof saved.activeTenant === 'string' || typeof saved.activeTenant === 'number' ? saved.activeTenant : null,
      language: text(saved.language) ?? DEFAULT_LANGUAGE,
      preferences: isObject(saved.preferences) ? saved.preferences : {},
    }
  } catch {
    localStorage.removeItem(DEVELOPER_AUTH_KEY)
    return {}
  }
}

const messageOf = (error: unknown): string | null => text(errorPayload(error)?.message)

let stopForceLogout: (() => void) | null = null
// Listening starts a moment after a second-factor sign-in. A sign-out cancels
// it, so nothing of a finished sign-in runs later.
export const LISTEN_AFTER_TWO_FACTOR_MS = 100
let listenSoon: ReturnType<typeof setTimeout> | null = null

function cancelListenSoon(): void {
  if (listenSoon !== null) clearTimeout(listenSoon)
  listenSoon = null
}

export const useDeveloperAuthStore = defineStore('developerAuth', {
  state: () => {
    const saved = readSaved()
    return {
      token: null as string | null,
      user: (saved.user ?? null) as DeveloperUser | null,
      activeTenant: (saved.activeTenant ?? null) as string | number | null,
      tenants: [] as Tenant[],
      language: saved.language ?? DEFAULT_LANGUAGE,
      loading: false,
      preferences: (saved.preferences ?? {}) as Record<string, unknown>,
    }
  },
  getters: {
    isAuthorised: (state) => Boolean(state.token),
    isDeveloper: (state) => Boolean(state.user?.developer_user),
    activeTenantId: (state) => state.activeTenant ?? state.user?.tenant_id ?? null,
    currentLanguage: (state) => (state.user?.language || state.language || DEFAULT_LANGUAGE).replaceAll('_', '-'),
  },
  actions: {
    persist() {
      const saved: Saved = { user: this.user, activeTenant: this.activeTenant, language: this.language, preferences: this.preferences }
      localStorage.setItem(DEVELOPER_AUTH_KEY, JSON.stringify(saved))
    },

    async keep(token: string, user: DeveloperUser | null) {
      this.token = token
      this.user = user
      setDeveloperBearer(token)
      this.persist()
      if (isDesktop) {
        await credentialSet(DEVELOPER_CREDENTIAL, token).catch((error) =>
          console.error('Failed to keep the developer sign-in:', describeError(error)),
        )
      }
    },

    async clear() {
      this.token = null
      this.user = null
      this.activeTenant = null
      this.tenants = []
      setDeveloperBearer(null)
      cancelListenSoon()
      stopForceLogout?.()
      stopForceLogout = null
      this.persist()
      if (isDesktop) await credentialDelete(DEVELOPER_CREDENTIAL).catch(() => {})
    },

    hearForceLogout() {
      const id = this.user?.id
      cancelListenSoon()
      stopForceLogout?.()
      stopForceLogout = null
      if (id === undefined || id === null) return
      stopForceLogout = listenPrivate(`central-user.${id}`, '.force.logout', (event) => {
        if (event.portal !== 'developer-token') return
        sessionStorage.setItem(FORCE_LOGOUT_KEY, text(event.message) ?? 'You have been signed in from another browser.')
        void this.clear()
      })
    },

    async login(email: string, password: string): Promise<AuthResult> {
      this.loading = true
      try {
        const body = ((await api.post('/login', { email, password })).data ?? {}) as Record<string, unknown>
        if (body.requires_2fa) {
          return {
            success: false,
            requires2fa: true,
            twoFactorMethod: text(body.two_factor_method) ?? undefined,
            pendingToken: text(body.pending_token) ?? undefined,
            cooldownRemaining: typeof body.cooldown_remaining === 'number' ? body.cooldown_remaining : 60,
            message: text(body.message) ?? undefined,
          }
        }
        const token = text(body.token)
        if (!token) return { success: false, message: 'Login failed.' }
        await this.keep(token, (body.user as DeveloperUser) ?? null)
        return { success: true }
      } catch (error) {
        return { success: false, message: messageOf(error) ?? 'Login failed.' }
      } finally {
        this.loading = false
      }
    },

    async verifyTwoFactor(pendingToken: string, code: string): Promise<AuthResult> {
      try {
        const body = ((await api.post('/login/verify-2fa', { pending_token: pendingToken, code })).data ?? {}) as Record<string, unknown>
        const token = text(body.token)
        if (!token) return { success: false, message: 'Invalid verification code.' }
        await this.keep(token, (body.user as DeveloperUser) ?? null)
        cancelListenSoon()
        listenSoon = setTimeout(() => this.hearForceLogout(), LISTEN_AFTER_TWO_FACTOR_MS)
        return { success: true }
      } catch (error) {
        return { success: false, message: messageOf(error) ?? 'Invalid verification code.' }
      }
    },

    async resendTwoFactorCode(pendingToken: string): Promise<AuthResult> {
      try {
        const body = (await api.post('/login/resend-2fa', { pending_token: pendingToken })).data ?? {}
        return { success: true, message: text(body.message) ?? undefined }
      } catch (error) {
        const expired = isAxiosError(error) && error.response?.status === 401
        return { success: false, message: messageOf(error) ?? 'Failed to resend code.', ...(expired ? { expired: true } : {}) }
      }
    },

    async signup(name: string, email: string, password: string, confirmation: string): Promise<AuthResult> {
      try {
        const body = (await api.post('/developer/signup', { name, email, password, password_confirmation: confirmation })).data ?? {}
        const token = text(body.token)
        if (token) await this.keep(token, body.user ?? null)
        return { success: Boolean(token), ...(token ? {} : { message: 'Signup failed.' }) }
      } catch (error) {
        const errors = errorPayload(error)?.errors
        return {
          success: false,
          message: messageOf(error) ?? 'Signup failed.',
          ...(isObject(errors) ? { errors: errors as AuthResult['errors'] } : {}),
        }
      }
    },

    async verifyEmail(code: string): Promise<AuthResult> {
      try {
        const body = (await api.post('/developer/verify-email', { code })).data ?? {}
        if (isObject(body.user)) {
          this.user = body.user as unknown as DeveloperUser
          this.persist()
        }
        return { success: true }
      } catch (error) {
        return { success: false, message: messageOf(error) ?? 'Invalid verification code.' }
      }
    },

    async plainCall(path: string, payload: Record<string, unknown> | undefined, failure: string): Promise<AuthResult> {
      try {
        const body = (await api.post(path, payload)).data ?? {}
        return { success: true, message: text(body.message) ?? undefined }
      } catch (error) {
        const errors = errorPayload(error)?.errors
        return {
          success: false,
          message: messageOf(error) ?? failure,
          ...(isObject(errors) ? { errors: errors as AuthResult['errors'] } : {}),
        }
      }
    },

    resendVerification() {
      return this.plainCall('/developer/resend-verification', undefined, 'Failed to resend code.')
    },
    forgotPassword(email: string) {
      return this.plainCall('/developer/forgot-password', { email }, 'Failed to send reset code.')
    },
    resetPassword(email: string, code: string, password: string, confirmation: string) {
      return this.plainCall(
        '/developer/reset-password',
        { email, code, password, password_confirmation: confirmation },
        'Failed to reset password.',
      )
    },

    async exchangeSocialToken(token: string): Promise<AuthResult> {
      try {
        const body = (await api.post('/auth/social/exchange', { token })).data ?? {}
        const bearer = text(body.token)
        if (!bearer) return { success: false, message: 'Social login failed.' }
        await this.keep(bearer, body.user ?? null)
        return { success: true }
      } catch (error) {
        return { success: false, message: messageOf(error) ?? 'Social login failed.' }
      }
    },

    async logout() {
      // at once: a slow answer would otherwise let the listening begin meanwhile
      cancelListenSoon()
      if (this.token) await api.post('/logout').catch(() => {})
      await this.clear()
    },

    async fetchInit() {
      try {
        const body = (await api.get('/developer/init')).data ?? {}
        const data = isObject(body.data) ? body.data : body
        if (isObject(data.user)) this.user = data.user as unknown as DeveloperUser
        this.tenants = listOf<Tenant>(data.tenants)
        this.activeTenant = this.user?.tenant_id ?? null
        if (text(data.language)) this.language = data.language as string
        this.persist()
        return data
      } catch (error) {
        logApiError('Failed to load the developer account:', error)
        return null
      }
    },

    async switchTenant(tenantId: string | number): Promise<AuthResult> {
      try {
        const body = (await api.post('/developer/switch-tenant', { tenant_id: tenantId })).data ?? {}
        this.activeTenant = tenantId
        if (this.user) this.user = { ...this.user, tenant_id: tenantId }
        this.persist()
        return { success: true, extensions: listOf(dataOf<Record<string, unknown>>(body).extensions ?? body.extensions) }
      } catch (error) {
        return { success: false, message: messageOf(error) ?? 'Failed to switch tenant.' }
      }
    },

    /** A token from credential storage (desktop) or the one in memory: the header, and the force-logout channel. */
    async restoreSession() {
      // a token an older page wrote since this store was made goes now
      readSaved()
      if (!this.token && isDesktop) {
        this.token = await credentialGet(DEVELOPER_CREDENTIAL).catch(() => null)
      }
      if (!this.token) return
      setDeveloperBearer(this.token)
      this.hearForceLogout()
    },

    async detectLanguage() {
      const chosen = [this.user?.language, this.language].some((l) => l && l !== DEFAULT_LANGUAGE)
      if (chosen) return
      try {
        const answer = await globalClient.get('/api/language/detect')
        const language = text(answer.data?.language)
        if (language) {
          this.language = language
          this.persist()
        }
      } catch (error) {
        logApiError('Failed to detect the language:', error, 'warn')
      }
    },

    async fetchPreferences() {
      try {
        const data = dataOf<unknown>((await api.get('/developer/preferences')).data)
        this.preferences = isObject(data) ? data : {}
      } catch {
        this.preferences = {}
      }
      this.persist()
    },

    async updatePreference(key: string, value: unknown) {
      this.preferences = { ...this.preferences, [key]: value }
      this.persist()
      try {
        await api.put('/developer/preferences', { data: { [key]: value } })
      } catch (error) {
        logApiError('Failed to save a developer preference:', error)
      }
    },
  },
})
