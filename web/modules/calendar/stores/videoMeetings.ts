// The user's video-meeting connections (Zoom, Microsoft Teams, Google Meet):
// their status, the provider sign-in address, meeting links and disconnects.
import { defineStore } from 'pinia'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { describeError } from '@core/logging/describeError'
import { onSessionEnd } from '@core/session/lifecycle'

export const PROVIDERS = ['zoom', 'teams', 'google_meet'] as const
export type Provider = (typeof PROVIDERS)[number]

export interface ProviderStatus {
  installed: boolean
  configured: boolean
  connected: boolean
  account_email: string | null
}

export const LOGOS: Record<Provider, string> = {
  zoom: '/img/extensions/zoom.svg',
  teams: '/img/extensions/teams.svg',
  google_meet: '/img/extensions/google-meet.svg',
}

export const providerLogo = (key: string) => LOGOS[key as Provider] ?? LOGOS.zoom

/** The provider of a panel tab: its data's `provider`, else the type less "native_", else Zoom. */
export function providerOfTab(tab: { type?: string; data?: Record<string, unknown> | null } | null | undefined): string {
  const given = tab?.data?.provider
  if (typeof given === 'string' && given) return given
  if (tab?.type?.startsWith('native_')) return tab.type.slice('native_'.length)
  return 'zoom'
}

/** The error code of a refused meeting request ("not_connected", "not_configured"), else null. */
export function meetingErrorCode(error: unknown): string | null {
  const code = (error as { response?: { data?: { code?: unknown } } } | null)?.response?.data?.code
  return typeof code === 'string' ? code : null
}

export const useVideoMeetingsStore = defineStore('videoMeetings', {
  state: () => ({
    status: {} as Partial<Record<Provider, ProviderStatus>>,
    loading: false,
    loaded: false,
    /** The last load failed; the event dialog then offers no provider. */
    failed: false,
  }),

  actions: {
    /** Loads the status unless a load is running; a failure keeps the last one. */
    async loadStatus(): Promise<boolean> {
      if (this.loading) return false
      this.loading = true
      try {
        const data = (await api.get('/video-meetings/status')).data?.data
        if (data && typeof data === 'object') this.status = data
        this.loaded = true
        this.failed = false
        return true
      } catch (error) {
        console.error('Failed to load video meeting status:', describeError(error))
        this.failed = true
        return false
      } finally {
        this.loading = false
      }
    },

    /** The provider's sign-in address. */
    async connectAddress(provider: string, returnUrl?: string): Promise<string | null> {
      const params = returnUrl ? { return_url: returnUrl } : {}
      const body = (await api.get(apiPath`/video-meetings/${provider}/connect`, { params })).data
      return typeof body?.redirect === 'string' ? body.redirect : null
    },

    async createLink(provider: string, meeting: { topic: string; start_at: string | null; end_at: string | null }): Promise<string> {
      const body = (await api.post(apiPath`/video-meetings/${provider}/create`, meeting)).data
      return String(body?.data?.join_url ?? '')
    },

    async disconnect(provider: string): Promise<void> {
      await api.delete(apiPath`/video-meetings/${provider}`)
    },
  },
})

onSessionEnd('videoMeetings', () => useVideoMeetingsStore().$reset())
