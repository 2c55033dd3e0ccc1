import { describe, expect, it } from 'vitest'
import { briefingEvent, extensionLabel, freshDraft, mergeDraft, readyToCommit, verdictOf } from './briefing'

describe('briefing', () => {
  const draft = (fields = {}) => mergeDraft(freshDraft('task'), fields)

  it.each([
    ['nothing yet', {}, { achievable: 'yes' }, false],
    ['no criterion', { objective: 'Ship' }, { achievable: 'yes' }, false],
    ['a blank criterion only', { objective: 'Ship', acceptance_criteria: ['  ', { text: '' }] }, { achievable: 'yes' }, false],
    ['a verdict of no', { objective: 'Ship', acceptance_criteria: ['Done'] }, { achievable: 'no' }, false],
    ['no verdict', { objective: 'Ship', acceptance_criteria: ['Done'] }, null, false],
    ['partly feasible', { objective: 'Ship', acceptance_criteria: [{ id: 1, text: 'Done' }] }, { achievable: 'partial' }, true],
    ['feasible', { objective: 'Ship', acceptance_criteria: ['Done'] }, { achievable: 'yes' }, true],
  ])('ready to commit with %s: %s', (_, fields, verdict, ready) => {
    expect(readyToCommit(draft(fields), verdictOf(verdict))).toBe(ready)
  })

  it('a team draft has its own fields, and a merge keeps what the answer leaves out', () => {
    expect(freshDraft('team')).toMatchObject({ members: [], methodology: null, initial_deliverable: '', max_rework_rounds: 3 })
    expect(mergeDraft(freshDraft('task'), { name: 'Report' })).toMatchObject({ name: 'Report', max_rework_rounds: 3, budget_usd: null })
    expect(mergeDraft(freshDraft('task'), 'nonsense')).toEqual(freshDraft('task'))
    expect(extensionLabel('ext_google_drive')).toBe('google drive')
  })

  it.each([
    [{ type: 'briefing_draft', draft: { name: 'A' } }, { draft: { name: 'A' } }],
    [{ type: 'briefing_feasibility', verdict: { achievable: 'no' } }, { verdict: { achievable: 'no' } }],
    [{ type: 'tool_result', tool: 'proposeBrief', result: { draft: { name: 'B' } } }, { draft: { name: 'B' } }],
    [{ type: 'tool_result', tool: 'assessFeasibility', result: { verdict: { achievable: 'yes' } } }, { verdict: { achievable: 'yes' } }],
    [{ type: 'tool_result', tool: 'assessFeasibility', result: { success: true } }, { reloadState: true }],
    [{ type: 'tool_result', tool: 'searchContacts', result: {} }, {}],
    [{ type: 'briefing_committed', project_id: 55 }, { committed: { task_id: null, project_id: 55, name: undefined } }],
    [{ type: 'content', content: 'Hi' }, { content: 'Hi' }],
    [{ type: 'finish' }, { finished: true }],
  ])('stream event %o', (event, changes) => {
    expect(briefingEvent(event)).toEqual(changes)
  })
})
