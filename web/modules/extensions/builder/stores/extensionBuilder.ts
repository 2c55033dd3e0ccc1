// The page's client of the workspace's AI extension builder: the list of
// builds and the calls one build's dialog makes. Ids always go through
// `apiPath`, whatever record or event they came from.
import { defineStore } from 'pinia'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf, listOf, reading } from '@core/http/storeCalls'
import { onSessionEnd } from '@core/session/lifecycle'
import type { McpTool } from '../lib/mcpTools'

export type BuildId = number | string

export interface ChatEntry {
  role: 'user' | 'assistant' | string
  content: string
  timestamp?: string | null
  meta?: { type?: string } | null
}

export interface StageEntry {
  stage: string
  at: string
}

export interface Build {
  id: BuildId
  name: string
  description?: string | null
  extension_type?: string
  version?: string | null
  icon_url?: string | null
  status: string
  status_reason?: string | null
  has_plan?: boolean
  audit_passed?: boolean
  extension_id?: string | null
  brief?: Record<string, unknown> | null
  plan_chat?: ChatEntry[] | null
  plan_user?: { summary?: string | null } | null
  plan_summary?: string | null
  plan_tech?: string | null
  stage_history?: StageEntry[] | null
  cost_estimate?: { post_build_revisions?: number } | null
  security_audit?: { passed?: boolean; run_at?: string | null; total_audit_rounds?: number; correction_attempt?: number } | null
  created_at?: string | null
  updated_at?: string | null
  [field: string]: unknown
}

export interface Estimate {
  total_estimate_local: number
  currency_symbol: string
}

export interface AuditAnswer {
  data?: Build
  audit?: Build['security_audit']
  auto_fixing?: boolean
  message?: string
}

export interface BugFix {
  id: BuildId
  brief_id?: BuildId | null
  extension_name?: string | null
  icon_url?: string | null
  description?: string | null
  reason?: string | null
  reason_key?: string | null
  error?: string | null
  status: string
  created_by?: string | { name?: string | null } | null
  cost_usd_cents?: number | null
  created_at?: string | null
  completed_at?: string | null
}

/** What the wizard sends: the build's name, description and type, and the brief. */
export interface BriefPayload {
  name: string
  description: string
  extension_type: string
  brief: Record<string, unknown>
}

const base = (id: BuildId) => apiPath`/extension-builder/${id}`

// Counts ended sessions: a list that comes back after its session ended is
// the last user's and is dropped.
let sessionsEnded = 0

export const useExtensionBuilderStore = defineStore('extensionBuilder', {
  state: () => ({
    builds: [] as Build[],
    loaded: false,
    loading: false,
  }),
  actions: {
    async fetchBuilds(): Promise<Build[]> {
      const session = sessionsEnded
      this.loading = true
      try {
        const answer = await reading('load builds', () => api.get('/extension-builder'))
        if (session !== sessionsEnded) return []
        this.builds = listOf<Build>(dataOf(answer.data))
        this.loaded = true
        return this.builds
      } finally {
        if (session === sessionsEnded) this.loading = false
      }
    },

    async fetchBugFixes(page: number): Promise<{ fixes: BugFix[]; total: number; lastPage: number }> {
      const answer = await reading('load bug fixes', () => api.get('/extension-builder/bug-fixes', { params: { page, per_page: 25 } }))
      const body = (answer.data ?? {}) as { data?: unknown; meta?: { total?: unknown; last_page?: unknown } }
      return { fixes: listOf<BugFix>(body.data), total: Number(body.meta?.total ?? 0), lastPage: Number(body.meta?.last_page ?? 1) }
    },

    /** A new brief (a draft or a finished one); its id. */
    async createBrief(payload: BriefPayload): Promise<BuildId> {
      const id = dataOf<{ id?: BuildId }>((await api.post('/extension-builder', payload)).data)?.id
      if (id === undefined || id === null) throw new Error('The new brief has no id.')
      return id
    },

    async saveBrief(id: BuildId, payload: BriefPayload | { brief: Record<string, unknown> }): Promise<void> {
      await api.put(base(id), payload)
    },

    /** Sends a picture as the build's icon; the answer's record. */
    async uploadIcon(id: BuildId, file: File): Promise<Build | null> {
      const form = new FormData()
      form.append('icon', file)
      return dataOf<Build>((await api.post(`${base(id)}/icon`, form)).data) ?? null
    },

    async uploadFiles(id: BuildId, files: File[]): Promise<void> {
      const form = new FormData()
      for (const file of files) form.append('files[]', file)
      await api.post(`${base(id)}/files`, form)
    },

    /** Lets the AI draw the build's icon; the new icon's address. */
    async generateIcon(id: BuildId, feedback?: string): Promise<string | null> {
      const drawn = dataOf<{ icon_url?: unknown; brief?: { icon_url?: unknown } | null }>(
        (await api.post(`${base(id)}/generate-icon`, feedback ? { feedback } : {})).data,
      )
      const url = drawn?.brief?.icon_url ?? drawn?.icon_url
      return typeof url === 'string' && url ? url : null
    },

    /** Keeps the list's copy of a build in step with the dialog's. */
    remember(build: Build): void {
      const at = this.builds.findIndex((b) => String(b.id) === String(build.id))
      if (at >= 0) this.builds.splice(at, 1, { ...this.builds[at], ...build })
    },

    /** A build just made: first in the list. */
    prepend(build: Build): void {
      this.builds = [build, ...this.builds.filter((b) => String(b.id) !== String(build.id))]
    },

    async getBuild(id: BuildId): Promise<Build> {
      return dataOf<Build>((await api.get(base(id))).data)
    },

    async getFiles(id: BuildId): Promise<Record<string, string>> {
      const files = dataOf<unknown>((await api.get(`${base(id)}/files`)).data)
      return files && typeof files === 'object' && !Array.isArray(files) ? (files as Record<string, string>) : {}
    },

    async getEstimate(id: BuildId): Promise<Estimate | null> {
      const estimate = dataOf<Partial<Estimate> | null>((await api.get(`${base(id)}/estimate`)).data)
      const total = Number(estimate?.total_estimate_local)
      return Number.isFinite(total) ? { total_estimate_local: total, currency_symbol: String(estimate?.currency_symbol ?? '') } : null
    },

    /** One of the build's actions (submit, approve, deploy, …); the answer's record. */
    async act(id: BuildId, action: string, body?: unknown): Promise<Build | null> {
      const answer = await api.post(`${base(id)}/${encodeURIComponent(action)}`, body)
      const build = (answer.data as { data?: Build } | null)?.data
      return build && typeof build === 'object' ? build : null
    },

    async revisionFee(id: BuildId): Promise<{ display: string; revisions_remaining: number }> {
      const fee = dataOf<{ display?: unknown; revisions_remaining?: unknown }>((await api.get(`${base(id)}/revision-fee`)).data)
      return { display: String(fee?.display ?? ''), revisions_remaining: Number(fee?.revisions_remaining ?? 0) }
    },

    async nextVersion(id: BuildId): Promise<{ current_version: string; next_version: string } | null> {
      const next = dataOf<{ current_version?: unknown; next_version?: unknown } | null>((await api.get(`${base(id)}/next-version`)).data)
      if (typeof next?.next_version !== 'string' || !next.next_version) return null
      return { current_version: String(next.current_version ?? ''), next_version: next.next_version }
    },

    async getMcpTools(id: BuildId): Promise<McpTool[]> {
      return listOf<McpTool>(dataOf((await api.get(`${base(id)}/mcp-tools`)).data))
    },

    async audit(id: BuildId): Promise<AuditAnswer> {
      return ((await api.post(`${base(id)}/audit`)).data ?? {}) as AuditAnswer
    },
  },
})

onSessionEnd('extensionBuilder', () => {
  sessionsEnded++
  useExtensionBuilderStore().$reset()
})
