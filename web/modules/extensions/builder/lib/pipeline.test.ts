import { describe, expect, it } from 'vitest'
import { pipelineStates, pipelineStep } from './pipeline'

describe('the build pipeline', () => {
  it.each([
    ['approved', false, 'building'],
    ['build_paused', false, 'building'],
    ['session_complete', false, 'security_review'],
    ['rejected', false, 'security_review'],
    ['security_review', false, 'deploying'],
    ['security_review', true, 'security_review'],
    ['planning', false, 'planning'],
    ['deployed', false, 'deployed'],
  ])('%s (audit running: %s) shows as %s', (status, audit, step) => {
    expect(pipelineStep(status, audit)).toBe(step)
  })

  it('marks the steps before the current one done and the later ones pending', () => {
    expect(pipelineStates('approved', false).map((s) => s.state)).toEqual([
      'done',
      'done',
      'done',
      'active',
      'pending',
      'pending',
      'pending',
    ])
    expect(pipelineStates('something_new', false).every((s) => s.state === 'pending')).toBe(true)
  })
})
