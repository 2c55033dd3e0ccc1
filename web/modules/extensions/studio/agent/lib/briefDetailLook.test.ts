// The brief detail's pure parts: the plan summary escaped before its markup,
// the pipeline step of each status, the status chip's text with its fallback,
// and the two kinds of pause.
import { describe, expect, it } from 'vitest'
import { planSummaryMarkup } from './planSummaryMarkup'
import { pausedForCost, pipelineIndex, statusText } from './briefPipeline'

describe('the plan summary', () => {
  it.each([
    ['# Plan\n## Data\n### Jobs', '<h3>Plan</h3><h4>Data</h4><h5>Jobs</h5>'],
    ['Tracks **jobs** daily\nand notes', '<p>Tracks <strong>jobs</strong> daily<br>and notes</p>'],
    ['- List view\n- **Detail** view\n\nDone', '<ul><li>List view</li><li><strong>Detail</strong> view</li></ul><p>Done</p>'],
    ['#### Not a heading', '<p>#### Not a heading</p>'],
    ['<script>window.ran = 1</script>', '<p>&lt;script&gt;window.ran = 1&lt;/script&gt;</p>'],
    ['**<img src=x onerror="alert(1)">**', '<p><strong>&lt;img src=x onerror=&quot;alert(1)&quot;&gt;</strong></p>'],
    ["# A & B\n- it's <b>", '<h3>A &amp; B</h3><ul><li>it&#39;s &lt;b&gt;</li></ul>'],
  ])('%j becomes %s', (summary, markup) => {
    expect(planSummaryMarkup(summary)).toBe(markup)
  })
})

describe('the pipeline and the status chip', () => {
  it.each([
    ['drafting', 0],
    ['rejected', 0],
    ['planning', 1],
    ['plan_review', 2],
    ['approved', 3],
    ['build_paused', 3],
    ['ai_approved', 4],
    ['pending_publish', 4],
    ['deploying', 5],
    ['deployed', 6],
    ['archived', -1],
    [null, -1],
  ])('%s is on step %i', (status, index) => {
    expect(pipelineIndex(status)).toBe(index)
  })

  const label = (status: string) => `label:${status}`
  it.each([
    [{ status: 'plan_review' }, 'label:plan_review'],
    [{ status: 'plan_review', status_label: 'Waiting on you' }, 'Waiting on you'],
    [{ status: 'plan_review', status_label: ' ' }, 'label:plan_review'],
    [{ status: 'session_complete' }, 'session_complete'],
    [null, ''],
  ])('%j shows %j', (brief, text) => {
    expect(statusText(brief, label)).toBe(text)
  })

  it.each([
    [{ status_reason: 'cost_ceiling_exceeded:12.50' }, true],
    [{ status_reason: 'agent_error', cost_estimate: { cost_ceiling_exceeded: true } }, true],
    [{ status_reason: 'agent_error', cost_estimate: {} }, false],
    [{}, false],
  ])('%j paused for cost: %s', (brief, cost) => {
    expect(pausedForCost(brief)).toBe(cost)
  })
})
