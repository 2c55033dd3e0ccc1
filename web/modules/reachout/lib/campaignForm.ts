// A reach-out campaign as the builder edits it, the settings it saves, the
// outbox warning and the requests a save makes.
import type { RecipientQuery } from './recipientQuery'
import { completeFilters } from './recipientQuery'

export type CampaignStatus = 'draft' | 'active' | 'paused' | 'completed' | 'cancelled'

export interface Throttle {
  max_per_window: number
  window_minutes: number
  min_hours_between_same_deal: number
}

export interface CampaignSettings {
  recipient_query: RecipientQuery
  inbox_integration_id: string | number | null
  sender_email: string | null
  delivery: 'inbox' | 'ses'
  body_type: 'html' | 'text'
  subject_template: string
  html_template: string | null
  text_template: string | null
  use_signature: boolean
  collateral_folder_ids: Array<string | number>
  calendar_ids: Array<string | number>
  dialer_enabled: boolean
  move_on_reply_stage_id: string | number | null
  throttle: Throttle
  next_action_default_days: number
  max_followups: number
}

export interface Campaign {
  id: string | number
  name?: string
  status?: CampaignStatus | string
  pause_detail?: string | null
  recipients_count?: number
  sent_count?: number
  reply_count?: number
  data?: Partial<CampaignSettings> | null
}

/** What the builder's fields hold: the settings plus the name, one body and the SES switch. */
export interface CampaignForm {
  name: string
  settings: CampaignSettings
  body: string
  useSes: boolean
}

export const defaultSettings = (): CampaignSettings => ({
  recipient_query: { pipeline_id: null, stage_ids: [], filters: [] },
  inbox_integration_id: null,
  sender_email: null,
  delivery: 'inbox',
  body_type: 'html',
  subject_template: '',
  html_template: null,
  text_template: null,
  use_signature: true,
  collateral_folder_ids: [],
  calendar_ids: [],
  dialer_enabled: false,
  move_on_reply_stage_id: null,
  throttle: { max_per_window: 50, window_minutes: 60, min_hours_between_same_deal: 48 },
  next_action_default_days: 3,
  max_followups: 2,
})

/** A campaign's settings over the defaults; a new campaign starts from the defaults alone. */
export function formOf(campaign: Campaign | null): CampaignForm {
  const base = defaultSettings()
  const data = campaign?.data ?? {}
  const settings: CampaignSettings = {
    ...base,
    ...data,
    recipient_query: { ...base.recipient_query, ...(data.recipient_query ?? {}) },
    throttle: { ...base.throttle, ...(data.throttle ?? {}) },
  } as CampaignSettings
  const body = (settings.body_type === 'text' ? settings.text_template : settings.html_template) ?? ''
  return { name: campaign?.name ?? '', settings, body, useSes: settings.delivery === 'ses' }
}

const senderOf = (form: CampaignForm) => (form.settings.sender_email ?? '').trim()

/** The settings saved: complete filters only, the chosen body type's template only, SES only with a sender. */
export function campaignData(form: CampaignForm): CampaignSettings {
  const { settings } = form
  const sender = senderOf(form)
  return {
    ...settings,
    recipient_query: { ...settings.recipient_query, filters: completeFilters(settings.recipient_query.filters) },
    sender_email: sender || null,
    delivery: form.useSes && sender ? 'ses' : 'inbox',
    html_template: settings.body_type === 'html' ? form.body : null,
    text_template: settings.body_type === 'text' ? form.body : null,
  }
}

/** Whether the outbox's daily limit is below the emailable deals while no verified sender is given. */
export function dailyLimitWarning(
  emailable: number | null | undefined,
  dailyLimit: number | null | undefined,
  senderEmail: string | null,
): boolean {
  if (typeof emailable !== 'number' || typeof dailyLimit !== 'number' || dailyLimit <= 0) return false
  return emailable > dailyLimit && (senderEmail ?? '').trim() === ''
}

/** What is still missing before a save: a name, an inbox or sender, a subject and a body. */
export function missingForSave(form: CampaignForm): string[] {
  const missing: string[] = []
  if (form.name.trim() === '') missing.push('name')
  if (form.settings.inbox_integration_id === null && senderOf(form) === '') missing.push('outbox')
  if (form.settings.subject_template.trim() === '') missing.push('subject')
  if (form.body.trim() === '') missing.push('body')
  return missing
}

export type SaveRequest =
  | { kind: 'create'; body: { name: string; data: CampaignSettings; start: boolean } }
  | { kind: 'update'; id: string | number; body: { name: string; data: CampaignSettings } }
  | { kind: 'action'; id: string | number; action: 'start' | 'resume' }

/** A new campaign is posted with its start; an existing one is put and then started, or resumed when it was paused. */
export function saveRequests(campaign: Campaign | null, form: CampaignForm, start: boolean): SaveRequest[] {
  const data = campaignData(form)
  const name = form.name.trim()
  if (!campaign) return [{ kind: 'create', body: { name, data, start } }]
  const requests: SaveRequest[] = [{ kind: 'update', id: campaign.id, body: { name, data } }]
  if (start) requests.push({ kind: 'action', id: campaign.id, action: campaign.status === 'paused' ? 'resume' : 'start' })
  return requests
}
