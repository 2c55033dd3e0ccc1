// The workspace's e-mail signature as the general section edits it: one
// record loaded once, each part saved through its own route.
import { reactive } from 'vue'
import { api } from '@core/http/api'
import { webAddress } from './generalRules'

export interface SignatureLogo {
  path: string
  url: string | null
}

/** Logos as paths or {path, url}; a picture is shown only from a web address. */
export function logosOf(value: unknown): SignatureLogo[] {
  if (!Array.isArray(value)) return []
  return value
    .map((logo) =>
      typeof logo === 'string' ? { path: logo, url: webAddress(logo) } : { path: String(logo?.path ?? ''), url: webAddress(logo?.url) },
    )
    .filter((logo) => logo.path !== '')
}

export function useSignature() {
  const state = reactive({ loaded: false, company_info: '', terms: '', template: '', logos: [] as SignatureLogo[] })
  const text = (value: unknown) => (typeof value === 'string' ? value : '')

  async function load(): Promise<void> {
    const answer = await api.get('/settings/signature')
    const data = (answer.data?.data ?? {}) as Record<string, unknown>
    Object.assign(state, {
      company_info: text(data.company_info),
      terms: text(data.terms),
      template: text(data.template),
      logos: logosOf(data.logos),
      loaded: true,
    })
  }

  return {
    state,
    load,
    async saveCompanyInfo(value: string) {
      await api.put('/settings/signature/company-info', { company_info: value })
      state.company_info = value
    },
    async saveTerms(value: string) {
      await api.put('/settings/signature/terms', { terms: value })
      state.terms = value
    },
    async saveTemplate(value: string) {
      await api.put('/settings/signature', { template: value })
      state.template = value
    },
    async generate(): Promise<string> {
      const answer = await api.post('/settings/signature/generate')
      state.template = text(answer.data?.template ?? answer.data?.data?.template)
      return state.template
    },
    async uploadLogo(file: File) {
      const form = new FormData()
      form.append('logo', file)
      const answer = await api.post('/settings/signature/upload-logo', form)
      state.logos = logosOf(answer.data?.logos ?? answer.data?.data?.logos)
    },
    async removeLogo(path: string) {
      const answer = await api.delete('/settings/signature/logo', { data: { path } })
      state.logos = logosOf(answer.data?.logos ?? answer.data?.data?.logos)
    },
  }
}

export type SignatureRecord = ReturnType<typeof useSignature>
