// What the brief tab and the dashboard show of a brief, apart from the views:
// status chips, copy texts for the user's agent, upload outcomes and the
// timeline. Texts come in through a translate function so the lang files
// stay the one source.
import type { BriefSummary } from '../../stores/extensionStudio'

export type Translate = (key: string, values?: Record<string, unknown>) => string

const STATUS_COLOURS: Record<string, string> = {
  drafting: 'info',
  proposed: 'warning',
  planning: 'warning',
  plan_review: 'warning',
  approved: 'primary',
  building: 'primary',
  deployed: 'success',
  rejected: 'error',
  archived: 'grey',
}

/** The chip colour of a status; statuses the studio does not know get the plain chip. */
export const statusColour = (status: string | null | undefined): string => STATUS_COLOURS[status ?? ''] ?? 'default'

const capitalise = (text: string) => (text ? text.charAt(0).toUpperCase() + text.slice(1) : text)

/** The record's label, else the status with blanks for "_", its first letter in capitals. */
export function statusLabel(brief: Pick<BriefSummary, 'status' | 'status_label'>): string {
  const label = typeof brief.status_label === 'string' && brief.status_label ? brief.status_label : (brief.status ?? '').replace(/_/g, ' ')
  return capitalise(label)
}

/** A stage name with "_" as blanks and each word capitalised. */
export const stageName = (stage: string): string =>
  String(stage ?? '')
    .split('_')
    .filter(Boolean)
    .map(capitalise)
    .join(' ')

export const TIMELINE_SHOWN = 5

export interface StageEntry {
  stage: string
  note?: string | null
  at?: string | null
}

/** The entries shown and how many earlier ones are folded away. */
export function timelineEntries(history: StageEntry[], expanded: boolean): { shown: StageEntry[]; hidden: number } {
  if (expanded || history.length <= TIMELINE_SHOWN) return { shown: history, hidden: 0 }
  return { shown: history.slice(-TIMELINE_SHOWN), hidden: history.length - TIMELINE_SHOWN }
}

export interface SecurityAudit {
  passed?: boolean | null
  verdict?: string | null
  issues?: unknown
}

export const auditPassed = (audit: SecurityAudit | null | undefined): boolean =>
  !!audit && (audit.passed === true || audit.verdict === 'pass' || audit.verdict === 'approved')

/** Issues as lines of text; objects give their message. */
export function issueTexts(issues: unknown): string[] {
  if (!Array.isArray(issues)) return []
  return issues
    .map((issue) => {
      if (typeof issue === 'string') return issue
      if (issue && typeof issue === 'object') {
        const { message, issue: text } = issue as { message?: unknown; issue?: unknown }
        if (typeof message === 'string') return message
        if (typeof text === 'string') return text
      }
      return ''
    })
    .filter((line) => line.trim() !== '')
}

/** The text the user hands to the app builder for a failed audit. */
export function auditIssuesMessage(t: Translate, issues: string[]): string {
  return [t('devBriefs.audit.intro'), '', ...issues.map((issue) => `- ${issue}`), '', t('devBriefs.audit.outro')].join('\n')
}

const briefName = (brief: Pick<BriefSummary, 'name'>) => (typeof brief.name === 'string' ? brief.name.trim() : '')

export function approvedMessage(t: Translate, brief: Pick<BriefSummary, 'id' | 'name'>): string {
  const name = briefName(brief)
  return t('devBriefs.approved.message', { name: name ? `"${name}"` : t('devBriefs.approved.theBrief'), id: String(brief.id) })
}

export function pausedMessage(t: Translate, brief: Pick<BriefSummary, 'id' | 'name'>): string {
  const name = briefName(brief)
  return t('devBriefs.paused.message', { id: String(brief.id), name: name ? ` ("${name}")` : '' })
}

export interface UploadAnswer {
  ok?: boolean
  verdict?: string | null
  version?: string | null
  issues?: unknown
  stage?: string | null
}

export const uploadPassed = (answer: UploadAnswer): boolean => answer.ok === true || answer.verdict === 'pass'

/** The first three issues joined, and how many more there are. */
export function issueSummary(issues: string[]): string {
  if (issues.length === 0) return ''
  const head = issues.slice(0, 3).join(' · ')
  return issues.length > 3 ? `${head} (+${issues.length - 3})` : head
}

/** A refused bundle's text by the check that refused it, with its first issues. */
export function uploadFailureText(t: Translate, answer: UploadAnswer): string {
  const key =
    answer.stage === 'structure'
      ? 'devBriefs.drop.structureFailed'
      : answer.stage === 'values'
        ? 'devBriefs.drop.valuesFailed'
        : 'devBriefs.drop.failed'
  const summary = issueSummary(issueTexts(answer.issues))
  return summary ? `${t(key)} — ${summary}` : t(key)
}

const CODE_KEYS: Record<string, string> = {
  BAD_ZIP: 'devBriefs.drop.badZip',
  EMPTY_ZIP: 'devBriefs.drop.emptyZip',
  NO_BRIEF: 'devBriefs.drop.noBrief',
}

/** A failed upload request's text by its error code. */
export const uploadErrorText = (t: Translate, code: unknown): string =>
  t(typeof code === 'string' && CODE_KEYS[code] ? CODE_KEYS[code] : 'devBriefs.drop.failed')

/** The size of a bundle in KB, one decimal. */
export const sizeInKb = (bytes: number): string => (Math.max(0, bytes) / 1024).toFixed(1)

/** The first ".zip" file of a dropped or picked set. */
export const firstZip = (files: readonly File[]): File | null => files.find((f) => /\.zip$/i.test(f.name)) ?? null

export const PLAN_MIN_LENGTH = 50

/** The plan text can be saved from 50 characters on, blanks at the ends not counted. */
export const planSavable = (plan: string): boolean => plan.trim().length >= PLAN_MIN_LENGTH

export type DashboardFilter = 'all' | 'drafts' | 'in_progress' | 'deployed'

const NOT_IN_PROGRESS = ['drafting', 'deployed', 'rejected']

export function matchesFilter(brief: Pick<BriefSummary, 'status'>, filter: DashboardFilter): boolean {
  switch (filter) {
    case 'drafts':
      return brief.status === 'drafting'
    case 'in_progress':
      return !NOT_IN_PROGRESS.includes(brief.status)
    case 'deployed':
      return brief.status === 'deployed'
    default:
      return true
  }
}
