// The wizard's steps in each studio mode and when each counts as done. A
// yes/no question counts as answered once it says yes, or once its answer
// was given (by the user or by the saved brief), since "no" is also the default.
import type { FieldKey, WizardFields } from './wizardFields'

export type WizardMode = 'basic' | 'advanced'

export interface StepState {
  fields: WizardFields
  answered: ReadonlySet<FieldKey>
}

export interface WizardStep {
  id: string
  fields: readonly (FieldKey | 'name' | 'summary')[]
  done: (state: StepState) => boolean
}

const filled = (text: string) => text.trim() !== ''
const answered = (key: FieldKey) => (s: StepState) => s.fields[key] === true || s.answered.has(key)
const described = (s: StepState) => filled(s.fields.what_it_does)
const hasPageType = (s: StepState) => s.fields.default_page_type !== null
const always = () => true
const never = () => false

export const WIZARD_STEPS: Readonly<Record<WizardMode, readonly WizardStep[]>> = {
  basic: [
    { id: 'basic_describe', fields: ['name', 'what_it_does', 'audience', 'attachments'], done: described },
    {
      id: 'basic_features',
      fields: [
        'needs_external_api',
        'external_api_name',
        'needs_data_storage',
        'data_description',
        'needs_messaging',
        'messaging_channels',
        'messaging_purposes',
        'ecosystem_extensions',
      ],
      done: (s) => answered('needs_external_api')(s) || answered('needs_data_storage')(s),
    },
    {
      id: 'basic_appearance',
      fields: [
        'show_in_sidebar',
        'sidebar_icon',
        'command_palette',
        'show_in_native_menu',
        'default_page_type',
        'default_page_description',
        'entities',
      ],
      done: hasPageType,
    },
    { id: 'basic_distribution', fields: ['install_strategy', 'visibility', 'monetize', 'pricing_model', 'price_amount'], done: always },
    { id: 'basic_review', fields: ['summary'], done: described },
  ],
  advanced: [
    { id: 'files', fields: ['name', 'attachments'], done: (s) => s.fields.attachments.length > 0 },
    { id: 'description', fields: ['what_it_does'], done: described },
    { id: 'audience', fields: ['audience'], done: (s) => s.fields.audience !== null },
    {
      id: 'external_api',
      fields: ['needs_external_api', 'external_api_name', 'has_api_credentials'],
      done: answered('needs_external_api'),
    },
    { id: 'data_storage', fields: ['needs_data_storage', 'data_description', 'byod_provider'], done: answered('needs_data_storage') },
    { id: 'ecosystem', fields: ['ecosystem_extensions'], done: (s) => s.fields.ecosystem_extensions.length > 0 },
    {
      id: 'messaging',
      fields: ['needs_messaging', 'messaging_channels', 'messaging_purposes'],
      done: (s) => s.fields.messaging_channels.length > 0,
    },
    {
      id: 'sidebar',
      fields: ['show_in_sidebar', 'sidebar_icon'],
      done: (s) => s.answered.has('show_in_sidebar') || filled(s.fields.sidebar_icon),
    },
    { id: 'command_palette', fields: ['command_palette'], done: answered('command_palette') },
    { id: 'default_page', fields: ['show_in_native_menu', 'default_page_type', 'default_page_description'], done: hasPageType },
    { id: 'entities', fields: ['entities'], done: always },
    { id: 'variables', fields: [], done: never },
    { id: 'visibility', fields: ['install_strategy', 'visibility'], done: never },
    { id: 'monetization', fields: ['monetize', 'pricing_model', 'price_amount'], done: never },
  ],
}

export const stepsFor = (mode: WizardMode): readonly WizardStep[] => WIZARD_STEPS[mode]

/** Whether the last step's "Submit for Planning" may run. */
export const canSubmit = (hasBrief: boolean, fields: WizardFields) =>
  hasBrief && filled(fields.what_it_does) && fields.default_page_type !== null

export const NETWORK_STRATEGIES = ['auto_new', 'auto_all', 'library_only', 'sector_targeted'] as const
export const TEAM_STRATEGIES = ['team_all', 'team_manual'] as const

/** The install strategies offered; a saved one outside the list comes first. */
export function installStrategies(networkUser: boolean, saved: string | null): string[] {
  const offered: string[] = networkUser ? [...NETWORK_STRATEGIES] : [...TEAM_STRATEGIES]
  return saved && !offered.includes(saved) ? [saved, ...offered] : offered
}
