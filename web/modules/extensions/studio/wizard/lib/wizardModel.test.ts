import { describe, expect, it } from 'vitest'
import { reactive } from 'vue'
import { defaultFields, fieldsFromBrief, mergeRefresh, savePayload, type FieldKey, type WizardFields } from './wizardFields'
import { canSubmit, installStrategies, stepsFor, type WizardMode } from './wizardSteps'
import { MAX_ATTACHMENT_BYTES, pickAttachments } from './attachmentPick'
import { fillPlaceholders, readTerms } from './publicTerms'
import shipped from '../../../../../public/legal/public-extension-terms.json'

const with_ = (patch: Partial<WizardFields>): WizardFields => ({ ...defaultFields(), ...patch })
const doneSteps = (mode: WizardMode, fields: WizardFields, answered: FieldKey[] = []) =>
  stepsFor(mode)
    .filter((s) => s.done({ fields, answered: new Set(answered) }))
    .map((s) => s.id)

describe('the wizard steps', () => {
  it('has five basic steps and fourteen advanced ones', () => {
    expect(stepsFor('basic').map((s) => s.id)).toEqual([
      'basic_describe',
      'basic_features',
      'basic_appearance',
      'basic_distribution',
      'basic_review',
    ])
    expect(stepsFor('advanced')).toHaveLength(14)
  })

  it.each<[string, WizardMode, WizardFields, FieldKey[], string[]]>([
    ['fresh basic answers: only distribution', 'basic', defaultFields(), [], ['basic_distribution']],
    ['a blank description is not one', 'basic', with_({ what_it_does: '   ' }), [], ['basic_distribution']],
    ['a description', 'basic', with_({ what_it_does: 'Tracks vans' }), [], ['basic_describe', 'basic_distribution', 'basic_review']],
    ['an API needed', 'basic', with_({ needs_external_api: true }), [], ['basic_features', 'basic_distribution']],
    ['storage answered no', 'basic', defaultFields(), ['needs_data_storage'], ['basic_features', 'basic_distribution']],
    ['a default page type', 'basic', with_({ default_page_type: 'cards' }), [], ['basic_appearance', 'basic_distribution']],
    ['fresh advanced answers: only record types', 'advanced', defaultFields(), [], ['entities']],
    [
      'advanced answers filled in',
      'advanced',
      with_({
        attachments: [{ id: 1 }],
        what_it_does: 'x',
        audience: 'both',
        ecosystem_extensions: ['crm'],
        messaging_channels: ['email'],
        sidebar_icon: 'mdi-van',
        default_page_type: 'data_table',
      }),
      ['needs_external_api', 'needs_data_storage', 'command_palette'],
      [
        'files',
        'description',
        'audience',
        'external_api',
        'data_storage',
        'ecosystem',
        'messaging',
        'sidebar',
        'command_palette',
        'default_page',
        'entities',
      ],
    ],
  ])('%s', (_, mode, fields, answered, done) => {
    expect(doneSteps(mode, fields, answered)).toEqual(done)
  })

  it('submits only a brief with a description and a default page type', () => {
    const ready = with_({ what_it_does: 'x', default_page_type: 'custom' })
    expect(canSubmit(true, ready)).toBe(true)
    expect(canSubmit(false, ready)).toBe(false)
    expect(canSubmit(true, { ...ready, default_page_type: null })).toBe(false)
    expect(canSubmit(true, { ...ready, what_it_does: ' ' })).toBe(false)
  })

  it.each<[boolean, string | null, string[]]>([
    [true, null, ['auto_new', 'auto_all', 'library_only', 'sector_targeted']],
    [false, null, ['team_all', 'team_manual']],
    [false, 'team_manual', ['team_all', 'team_manual']],
    [false, 'auto_all', ['auto_all', 'team_all', 'team_manual']],
  ])('install strategies for a network user %s with %s saved', (network, saved, offered) => {
    expect(installStrategies(network, saved)).toEqual(offered)
  })
})

describe('the saved payload', () => {
  it.each<[string, Partial<WizardFields>, unknown]>([
    ['no storage', { needs_data_storage: false, byod_provider: 'airtable' }, null],
    [
      'storage in the developer’s own database',
      { needs_data_storage: true, byod_provider: 'supabase', data_description: 'Vans' },
      { type: 'byod', provider: 'supabase', description: 'Vans' },
    ],
    [
      'storage managed by the platform',
      { needs_data_storage: true, data_description: 'Jobs' },
      { type: 'vask_managed', provider: null, description: 'Jobs' },
    ],
  ])('data layer with %s', (_, patch, layer) => {
    expect(savePayload('Vans', with_(patch)).data_layer).toEqual(layer)
  })

  it('trims the name and leaves a blank one out, and carries the brief, ecosystem and strategy', () => {
    const fields = with_({ ecosystem_extensions: ['crm'], install_strategy: 'team_all', what_it_does: 'x' })
    const payload = savePayload('  Van Tracker ', fields)
    expect(payload).toMatchObject({ name: 'Van Tracker', ecosystem_extensions: ['crm'], install_strategy: 'team_all' })
    expect(payload.brief).toEqual(fields)
    expect(payload.brief).not.toBe(fields)
    expect('name' in savePayload('   ', fields)).toBe(false)
    expect(savePayload('', defaultFields()).install_strategy).toBeNull()
  })

  it('saves, loads and merges the reactive answers a view holds', () => {
    const live = reactive(with_({ what_it_does: 'x', entities: [{ name: 'Job' } as never] }))
    expect(savePayload('a', live).brief).toEqual(with_({ what_it_does: 'x', entities: [{ name: 'Job' } as never] }))
    expect(mergeRefresh(live, reactive(defaultFields()), reactive(with_({ audience: 'both' }))).fields.audience).toBe('both')
    expect(fieldsFromBrief(reactive({ brief: { entities: [{ name: 'Job' }] } })).fields.entities).toEqual([{ name: 'Job' }])
  })
})

describe('loading a brief', () => {
  it('takes the saved answers over the defaults, the description when none, and skips values of the wrong kind', () => {
    const { fields, given } = fieldsFromBrief({
      name: 'Vans',
      description: 'From the record',
      brief: { audience: 'external', show_in_sidebar: false, entities: 'broken', price_amount: 12 },
      attachments: [{ id: 3, name: 'a.pdf' }],
      install_strategy: 'team_manual',
    })
    expect(fields).toMatchObject({
      audience: 'external',
      show_in_sidebar: false,
      entities: [],
      price_amount: 12,
      what_it_does: 'From the record',
      attachments: [{ id: 3, name: 'a.pdf' }],
      install_strategy: 'team_manual',
      visibility: 'private',
    })
    expect([...given].sort()).toEqual(['attachments', 'audience', 'install_strategy', 'price_amount', 'show_in_sidebar'])
    expect(fieldsFromBrief({ description: 'old', brief: { what_it_does: 'new' } }).fields.what_it_does).toBe('new')
  })

  it('keeps answers typed since the last save when the same brief is refreshed, and takes the server for the rest', () => {
    const base = with_({ what_it_does: 'saved', audience: 'internal' })
    const local = { ...base, what_it_does: 'typing…' }
    const server = with_({ what_it_does: 'server', audience: 'both', default_page_type: 'cards' })
    const { fields, base: next } = mergeRefresh(local, base, server)
    expect(fields).toMatchObject({ what_it_does: 'typing…', audience: 'both', default_page_type: 'cards' })
    expect(next).toMatchObject({ what_it_does: 'saved', audience: 'both', default_page_type: 'cards' })
  })
})

describe('attachments of one pick', () => {
  const f = (name: string, size = 10, type = '') => ({ name, size, type })

  it('keeps the first five accepted files and reports every one left out', () => {
    const files = [
      f('1.pdf'),
      f('huge.pdf', MAX_ATTACHMENT_BYTES + 1),
      f('2.png', 1, 'image/png'),
      f('run.exe'),
      f('3.md'),
      f('4.csv'),
      f('5.xlsx'),
      f('6.json'),
    ]
    const { kept, skipped } = pickAttachments(files)
    expect(kept.map((x) => x.name)).toEqual(['1.pdf', '2.png', '3.md', '4.csv', '5.xlsx'])
    expect(skipped.map((s) => [s.file.name, s.reason])).toEqual([
      ['huge.pdf', 'too_large'],
      ['run.exe', 'type'],
      ['6.json', 'too_many'],
    ])
  })

  it('accepts exactly 10 MB and a known type without an extension', () => {
    expect(pickAttachments([f('edge.txt', MAX_ATTACHMENT_BYTES), f('scan', 5, 'application/pdf')]).kept).toHaveLength(2)
  })
})

describe('the publishing terms', () => {
  it('replaces every placeholder in every text', () => {
    const terms = readTerms({
      title: '{{COMPANY_NAME}} terms',
      version: '2',
      effective_date: '2026-01-01',
      preamble: 'Between you and {{LEGAL_ENTITY}} ({{COMPANY_NAME}}).',
      sections: [{ heading: '{{COMPANY_NAME}}', body: 'Law of {{JURISDICTION}}; again {{JURISDICTION}}.' }],
      governing_law: '{{JURISDICTION}}',
    })
    expect(terms).toEqual({
      title: 'Platform terms',
      version: '2',
      effective_date: '2026-01-01',
      preamble: 'Between you and Platform (Platform).',
      sections: [{ heading: 'Platform', body: 'Law of England and Wales; again England and Wales.' }],
      governing_law: 'England and Wales',
    })
    expect(readTerms({ title: 'x', sections: [] })).not.toHaveProperty('governing_law')
    expect(readTerms({ sections: [] })).toBeNull()
  })

  it('ships an asset in that shape whose placeholders all get filled', () => {
    const raw = structuredClone(shipped)
    const text = JSON.stringify(raw)
    for (const p of ['{{COMPANY_NAME}}', '{{LEGAL_ENTITY}}', '{{JURISDICTION}}']) expect(text).toContain(p)
    const terms = readTerms(raw)!
    expect(terms.sections.length).toBeGreaterThan(0)
    expect(JSON.stringify(terms)).not.toMatch(/\{\{/)
    expect(fillPlaceholders(raw.governing_law)).toContain('England and Wales')
  })
})
