import { describe, expect, it } from 'vitest'
import { campaignData, dailyLimitWarning, formOf, missingForSave, saveRequests, type Campaign } from './campaignForm'
import { completeFilters, newFilter, previewParams, withField, type RecipientFilter } from './recipientQuery'

describe('recipient filters', () => {
  it('a new filter is a value filter from its first operator; a new field resets operator and value', () => {
    expect(newFilter()).toEqual({ field: 'value', op: 'gte', value: '' })
    expect(withField('created')).toEqual({ field: 'created', op: 'after', value: '' })
    expect(withField('has_email')).toEqual({ field: 'has_email' })
  })

  it.each<[string, RecipientFilter, RecipientFilter | null]>([
    ['a "has" filter goes without operator or value', { field: 'has_email', op: 'eq', value: 'x' }, { field: 'has_email' }],
    ['a value filter with an empty value is left out', { field: 'value', op: 'gte', value: '  ' }, null],
    ['a value filter goes as a number', { field: 'value', op: 'lte', value: '2500' }, { field: 'value', op: 'lte', value: 2500 }],
    ['a value that is no number is left out', { field: 'value', op: 'eq', value: '12k' }, null],
    ['an operator the field does not have is left out', { field: 'country', op: 'contains', value: 'GB' }, null],
    ['a created filter needs a date', { field: 'created', op: 'before', value: 'soon' }, null],
    ['a text filter is trimmed', { field: 'source', op: 'contains', value: ' web ' }, { field: 'source', op: 'contains', value: 'web' }],
  ])('%s', (_what, filter, sent) => {
    expect(completeFilters([filter])).toEqual(sent ? [sent] : [])
  })

  it('the preview asks with stages repeated and the complete filters as JSON text; nothing without a pipeline', () => {
    const filters: RecipientFilter[] = [{ field: 'has_email' }, { field: 'value', op: 'gte', value: '' }]
    expect(previewParams({ pipeline_id: 'p-1', stage_ids: ['s-1', 's-2'], filters })).toEqual({
      pipeline_id: 'p-1',
      stage_ids: ['s-1', 's-2'],
      filters: '[{"field":"has_email"}]',
    })
    expect(previewParams({ pipeline_id: 'p-1', stage_ids: [], filters: [newFilter()] })).toEqual({ pipeline_id: 'p-1' })
    expect(previewParams({ pipeline_id: null, stage_ids: [], filters })).toBeNull()
  })
})

describe('the outbox warning', () => {
  it.each([
    [250, 200, null, true],
    [250, 200, '  ', true],
    [250, 200, 'sales@acme.test', false],
    [200, 200, null, false],
    [250, null, null, false],
  ])('%s emailable, a limit of %s and sender %j warns: %s', (emailable, limit, sender, warns) => {
    expect(dailyLimitWarning(emailable, limit, sender)).toBe(warns)
  })
})

describe('saving a campaign', () => {
  const paused: Campaign = {
    id: 'c-9',
    name: 'Spring',
    status: 'paused',
    data: {
      body_type: 'text',
      text_template: 'Hi {{name}}',
      html_template: '<p>old</p>',
      subject_template: 'Hello',
      inbox_integration_id: 'in-1',
    },
  }

  it('keeps the chosen body type’s template only, and SES only with a sender', () => {
    const form = formOf(paused)
    expect(form.body).toBe('Hi {{name}}')
    form.useSes = true
    expect(campaignData(form)).toMatchObject({ text_template: 'Hi {{name}}', html_template: null, delivery: 'inbox', sender_email: null })
    form.settings.sender_email = ' out@acme.test '
    expect(campaignData(form)).toMatchObject({ delivery: 'ses', sender_email: 'out@acme.test' })
    // the defaults fill what the campaign did not save
    expect(form.settings.throttle).toEqual({ max_per_window: 50, window_minutes: 60, min_hours_between_same_deal: 48 })
  })

  it.each([
    ['a new campaign is posted with its start', null, true, [{ kind: 'create', body: { name: 'Spring', start: true } }]],
    [
      'a paused one is put and resumed',
      paused,
      true,
      [
        { kind: 'update', id: 'c-9' },
        { kind: 'action', id: 'c-9', action: 'resume' },
      ],
    ],
    ['a draft is put and started', { ...paused, status: 'draft' }, true, [{ kind: 'update' }, { kind: 'action', action: 'start' }]],
    ['without start it is only put', paused, false, [{ kind: 'update', body: { name: 'Spring' } }]],
  ])('%s', (_what, campaign, start, requests) => {
    const form = formOf(campaign as Campaign | null)
    form.name = ' Spring '
    expect(saveRequests(campaign as Campaign | null, form, start)).toMatchObject(requests)
  })

  it('names what a save still needs', () => {
    expect(missingForSave(formOf(null))).toEqual(['name', 'outbox', 'subject', 'body'])
    expect(missingForSave(formOf(paused))).toEqual([])
  })
})
