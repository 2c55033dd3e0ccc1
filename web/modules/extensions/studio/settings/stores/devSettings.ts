// The developer's settings: profile and language, password, the sign-in
// method and passkeys, the developer team and the tenant's test data. The
// authenticator's key and recovery codes never pass through here: the views
// hold them while they are shown.
import { defineStore } from 'pinia'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { globalClient, workspaceOrigin } from '@core/http/globalClient'
import { dataOf } from '@core/http/storeCalls'
import { apiErrorMessage } from '@core/http/apiErrors'
import { logApiError } from '@core/logging/logApiError'
import { useTenantStore } from '@core/stores/tenant'
import { isDesktop } from '@core/bridge/native'
import { onSessionEnd } from '@core/session/lifecycle'
import { developerBearer } from '../../stores/developerBearer'
import { useDeveloperAuthStore, type DeveloperUser } from '../../stores/developerAuth'
import { recordFrom, type Method, type SecurityRecord } from '@modules/settings/security/securityRules'

export interface TeamMember {
  id: number | string
  name: string
  email: string
  role: string
  is_current_user: boolean
}

export interface SeedEntry {
  extension_id: string
  seedable: boolean
  depends_on: string[]
  seeded: boolean
}

/** A failure as the view shows it: the server's words, else the fixed text. */
export interface Outcome {
  ok: boolean
  message?: string
}

type Translate = (key: string) => string

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)

function teamFrom(body: unknown): TeamMember[] {
  const list = dataOf(body)
  if (!Array.isArray(list)) return []
  return list.filter(isObject).map((m) => ({
    id: m.id as number | string,
    name: typeof m.name === 'string' ? m.name : '',
    email: typeof m.email === 'string' ? m.email : '',
    role: m.role === 'owner' ? 'owner' : 'developer',
    is_current_user: m.is_current_user === true,
  }))
}

function seedsFrom(body: unknown): SeedEntry[] {
  const list = isObject(body) ? (body.extensions ?? (isObject(body.data) ? body.data.extensions : undefined)) : undefined
  if (!Array.isArray(list)) return []
  return list
    .filter(isObject)
    .filter((s) => typeof s.extension_id === 'string')
    .map((s) => ({
      extension_id: s.extension_id as string,
      seedable: s.seedable === true,
      depends_on: Array.isArray(s.depends_on) ? s.depends_on.filter((d): d is string => typeof d === 'string') : [],
      seeded: s.seeded === true,
    }))
}

// The seeds go through the page's global client to the workspace's own
// origin; the bearer is named here since only the desktop binds that client.
function seedCall(method: 'get' | 'post', tail: string) {
  const origin = workspaceOrigin() ?? (isDesktop || typeof location === 'undefined' ? '' : location.origin)
  const token = developerBearer() ?? useTenantStore().token
  const headers = token && !workspaceOrigin() ? { Authorization: `Bearer ${token}` } : {}
  const url = `${origin}/api/developer/seeds${tail}`
  return method === 'get' ? globalClient.get(url, { headers }) : globalClient.post(url, null, { headers })
}

export const useDevSettingsStore = defineStore('devSettings', {
  state: () => ({
    security: null as SecurityRecord | null,
    team: [] as TeamMember[],
    seeds: [] as SeedEntry[],
    seedsLoaded: false,
    busySeed: null as string | null,
  }),
  getters: {
    currentMember: (state): TeamMember | null => state.team.find((m) => m.is_current_user) ?? null,
    canRevoke(): boolean {
      return this.currentMember?.role === 'owner'
    },
    anySeeded: (state) => state.seeds.some((s) => s.seeded),
  },
  actions: {
    async saveProfile(name: string, email: string, t: Translate): Promise<Outcome> {
      try {
        const answer = dataOf((await api.put('/developer/settings/profile', { name, email })).data)
        const auth = useDeveloperAuthStore()
        if (auth.user) {
          auth.user = { ...auth.user, ...(isObject(answer) ? (answer as Partial<DeveloperUser>) : {}), name, email }
          auth.persist()
        }
        return { ok: true }
      } catch (error) {
        logApiError('Failed to update profile:', error)
        return { ok: false, message: apiErrorMessage(error, t, 'devSettings.general.profileFailed') }
      }
    },

    async saveLanguage(language: string, t: Translate): Promise<Outcome> {
      try {
        await api.put('/developer/settings/profile', { language })
        const auth = useDeveloperAuthStore()
        auth.language = language
        if (auth.user) auth.user = { ...auth.user, language }
        auth.persist()
        return { ok: true }
      } catch (error) {
        logApiError('Failed to update language:', error)
        return { ok: false, message: apiErrorMessage(error, t, 'devSettings.general.languageFailed') }
      }
    },

    async changePassword(current: string, password: string, confirmation: string, t: Translate): Promise<Outcome> {
      try {
        await api.put('/developer/settings/password', { current_password: current, password, password_confirmation: confirmation })
        return { ok: true, message: t('devSettings.password.changed') }
      } catch (error) {
        logApiError('Failed to change password:', error)
        return { ok: false, message: apiErrorMessage(error, t, 'devSettings.password.failed') }
      }
    },

    async fetchSecurity() {
      try {
        this.security = recordFrom(dataOf((await api.get('/developer/settings/security')).data))
      } catch (error) {
        logApiError('Failed to load security settings:', error)
        this.security = null
      }
    },

    async setMethod(method: Method, t: Translate): Promise<Outcome> {
      try {
        await api.put('/developer/settings/security/method', { method })
        if (this.security) this.security.two_factor_method = method
        return { ok: true }
      } catch (error) {
        logApiError('Failed to change the sign-in method:', error)
        return { ok: false, message: apiErrorMessage(error, t, 'devSettings.security.methodFailed') }
      }
    },

    totpEnabled() {
      if (!this.security) return
      this.security.totp_enabled = true
      this.security.two_factor_method = 'totp'
    },

    async disableTotp(password: string, t: Translate): Promise<Outcome> {
      try {
        const answer = dataOf((await api.delete('/user/security/totp', { data: { password } })).data)
        const method = isObject(answer) && typeof answer.two_factor_method === 'string' ? answer.two_factor_method : 'email_otp'
        if (this.security) {
          this.security.totp_enabled = false
          this.security.two_factor_method = (['email_otp', 'totp', 'passkey'].includes(method) ? method : 'email_otp') as Method
        }
        return { ok: true }
      } catch (error) {
        logApiError('Failed to turn off the authenticator:', error)
        return { ok: false, message: apiErrorMessage(error, t, 'devSettings.security.disableFailed') }
      }
    },

    async renamePasskey(id: string | number, name: string, t: Translate): Promise<Outcome> {
      try {
        await api.put(apiPath`/passkeys/${id}`, { name })
        const key = this.security?.passkeys.find((p) => p.id === id)
        if (key) key.name = name
        return { ok: true }
      } catch (error) {
        logApiError('Failed to rename passkey:', error)
        return { ok: false, message: apiErrorMessage(error, t, 'devSettings.passkeys.failed') }
      }
    },

    async deletePasskey(id: string | number, t: Translate): Promise<Outcome> {
      try {
        await api.delete(apiPath`/passkeys/${id}`)
        const security = this.security
        if (security) {
          security.passkeys = security.passkeys.filter((p) => p.id !== id)
          security.passkeys_enabled = security.passkeys.length > 0
          if (security.passkeys.length === 0 && security.two_factor_method === 'passkey') {
            await api.put('/user/security/method', { method: 'email_otp' })
            security.two_factor_method = 'email_otp'
          }
        }
        return { ok: true }
      } catch (error) {
        logApiError('Failed to delete passkey:', error)
        return { ok: false, message: apiErrorMessage(error, t, 'devSettings.passkeys.failed') }
      }
    },

    async fetchTeam() {
      try {
        this.team = teamFrom((await api.get('/developer/settings/team')).data)
      } catch (error) {
        logApiError('Failed to load the developer team:', error)
        this.team = []
      }
    },

    async revokeMember(id: number | string, t: Translate): Promise<Outcome> {
      try {
        await api.delete(apiPath`/developer/settings/team/${id}`)
        this.team = this.team.filter((m) => m.id !== id)
        return { ok: true }
      } catch (error) {
        logApiError('Failed to revoke developer access:', error)
        return { ok: false, message: apiErrorMessage(error, t, 'devSettings.team.revokeFailed') }
      }
    },

    async fetchSeeds() {
      try {
        this.seeds = seedsFrom((await seedCall('get', '')).data)
      } catch (error) {
        logApiError('Failed to load seeds:', error)
        this.seeds = []
      } finally {
        this.seedsLoaded = true
      }
    },

    async seed(extensionId: string, t: Translate): Promise<Outcome> {
      this.busySeed = extensionId
      try {
        this.seeds = seedsFrom((await seedCall('post', apiPath`/${extensionId}`)).data)
        return { ok: true }
      } catch (error) {
        logApiError('Failed to seed:', error)
        return { ok: false, message: apiErrorMessage(error, t, 'devSettings.seeds.failed') }
      } finally {
        this.busySeed = null
      }
    },

    async resetSeeds(t: Translate): Promise<Outcome> {
      this.busySeed = 'reset'
      try {
        this.seeds = seedsFrom((await seedCall('post', '/reset')).data)
        return { ok: true }
      } catch (error) {
        logApiError('Failed to reset seeded data:', error)
        return { ok: false, message: apiErrorMessage(error, t, 'devSettings.seeds.resetFailed') }
      } finally {
        this.busySeed = null
      }
    },
  },
})

onSessionEnd('devSettings', () => useDevSettingsStore().$reset())
