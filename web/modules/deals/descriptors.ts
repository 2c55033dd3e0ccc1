// The two pipelines the one engine runs: sales deals and hiring candidates.
// A descriptor names the family's paths, channels, live tables, probability,
// texts, default stages and how a paste becomes a new record.
import { parseCandidatePaste, parseDealPaste } from './pasteParsers'
import { candidateStagesPayload, dealStagesPayload, type Stage } from './pipelineRules'

export interface DefaultStage {
  name: string
  color: string
  is_terminal?: boolean
}

export interface PipelineDescriptor {
  key: 'deals' | 'hiring'
  /** GET, POST; "/{id}", "/{id}/stages" below it. */
  pipelinesPath: string
  /** "/stage/{stage}", "/{id}", "/{id}/move" below it; POST creates. */
  recordsPath: string
  tenantChannel: string
  /** The realtime event names: "<prefix>.created", "<prefix>.updated", "<prefix>.deleted". */
  eventPrefix: string
  recordTab: string
  settingsTab: string
  /** Module live data: a change of these tables reloads the pipelines. */
  live: { module: string; tables: string[] } | null
  /** The texts' module key: "ext_deals" or "ext_hr". */
  texts: string
  probability(stage: Stage): number
  defaultStages: DefaultStage[]
  /** The body of the whole-list stage save. */
  stagesPayload(stages: Stage[]): { stages: Record<string, unknown>[] }
  /** Whether the family has a field schema of its own (deals). */
  hasFieldSchema: boolean
  /** The prefill of a new record from pasted text, or null. */
  parsePaste(text: string): Record<string, unknown> | null
}

const num = (v: unknown) => (Number.isFinite(Number(v)) ? Number(v) : 0)

export const DEALS: PipelineDescriptor = {
  key: 'deals',
  pipelinesPath: '/pipelines',
  recordsPath: '/deals',
  tenantChannel: 'deals',
  eventPrefix: 'deal',
  recordTab: 'deal',
  settingsTab: 'deal_settings',
  live: { module: 'ext_deals', tables: ['ext_deals_pipelines', 'ext_deals_stages'] },
  texts: 'ext_deals',
  probability: (stage) => num(stage.win_probability),
  defaultStages: [
    { name: 'Lead', color: '#2196F3' },
    { name: 'Qualified', color: '#00BCD4' },
    { name: 'Closed Won', color: '#4CAF50', is_terminal: true },
    { name: 'Closed Lost', color: '#F44336', is_terminal: true },
  ],
  stagesPayload: dealStagesPayload,
  hasFieldSchema: true,
  parsePaste: (text) => parseDealPaste(text) as Record<string, unknown> | null,
}

export const HIRING: PipelineDescriptor = {
  key: 'hiring',
  pipelinesPath: '/hr-pipelines',
  recordsPath: '/hr',
  tenantChannel: 'hiring_candidates',
  eventPrefix: 'hiring_candidate',
  recordTab: 'hiring_candidate',
  settingsTab: 'hiring_settings',
  live: null,
  texts: 'ext_hr',
  probability: (stage) => num(stage.data?.hire_probability),
  defaultStages: [
    { name: 'Application Received', color: '#2196F3' },
    { name: 'Phone Screen', color: '#00BCD4' },
    { name: 'Interview', color: '#4CAF50' },
    { name: 'Hired', color: '#4CAF50', is_terminal: true },
    { name: 'Rejected', color: '#F44336', is_terminal: true },
  ],
  stagesPayload: candidateStagesPayload,
  hasFieldSchema: false,
  parsePaste: (text) => parseCandidatePaste(text) as Record<string, unknown> | null,
}
