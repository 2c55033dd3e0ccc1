// What the agent team views share: the team and member records, a trailing
// timer that a view's unmount clears, and a relative time.
import { getCurrentInstance, onBeforeUnmount } from 'vue'

export interface TeamMember {
  id: number | string
  team_id?: number | string
  name: string
  role_title?: string | null
  is_lead?: boolean
  status?: string
  avatar_url?: string | null
  specializations?: string[]
  personality_traits?: string[]
  specialty?: string | null
  kits?: string[]
  data?: { role_prompt?: string; avatar_url?: string | null; specialty?: string; kits?: string[] } | null
}

export interface AgentTeam {
  id: number | string
  name: string
  status: string
  purpose?: string | null
  methodology?: string
  daily_budget_usd_cents?: number | null
  daily_budget_local?: number | null
  daily_spent_usd_cents?: number | null
  daily_spent_local?: number | null
  currency_symbol?: string | null
  budget_blocked?: boolean
  allowed_extensions?: string[]
  extended_mode?: boolean
  extension_members?: Record<string, string[]>
  members?: TeamMember[]
  member_states?: Record<string, { status?: string; task_type?: string | null }>
  boards_count?: number
  member_count?: number
  active_project_count?: number
  schedule_enabled?: boolean
  data?: { purpose?: string } | null
  meta?: { purpose?: string } | null
}

export const purposeOf = (team: Partial<AgentTeam> | null | undefined) => team?.purpose || team?.data?.purpose || team?.meta?.purpose || ''

/** A timer that restarts on every call and never fires after the view is gone. */
export function useTrailingTimer(ms: number) {
  let timer: ReturnType<typeof setTimeout> | null = null
  const cancel = () => {
    if (timer !== null) clearTimeout(timer)
    timer = null
  }
  if (getCurrentInstance()) onBeforeUnmount(cancel)
  return {
    schedule(run: () => void) {
      cancel()
      timer = setTimeout(() => {
        timer = null
        run()
      }, ms)
    },
    cancel,
  }
}

export const initials = (name: unknown) =>
  String(name ?? '')
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((w) => w[0]!.toUpperCase())
    .join('')

/** "Just now", then minutes, hours and days ago; `t` gives the texts. */
export function relativeTime(at: unknown, t: (key: string, values?: Record<string, unknown>) => string, now = Date.now()): string {
  const time = new Date(String(at ?? '')).getTime()
  if (Number.isNaN(time)) return ''
  const minutes = Math.floor((now - time) / 60_000)
  if (minutes < 1) return t('ext_agent_teams.justNow')
  if (minutes < 60) return t('ext_agent_teams.minutesAgo', { n: minutes })
  const hours = Math.floor(minutes / 60)
  if (hours < 24) return t('ext_agent_teams.hoursAgo', { n: hours })
  return t('ext_agent_teams.daysAgo', { n: Math.floor(hours / 24) })
}
