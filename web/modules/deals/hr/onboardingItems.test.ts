import { describe, expect, it } from 'vitest'
import { templateItems } from './onboardingItems'

describe('onboarding template items', () => {
  it('keeps only items with a title, trimmed, with the days as a number or null', () => {
    expect(
      templateItems([
        { title: '  Laptop ', description: ' set up ', assignee_role: 'IT', due_days_offset: '0' },
        { title: '   ', description: 'no title' },
        { title: 'Tour', due_days_offset: '' },
        { title: 'Lunch', due_days_offset: 'soon' },
        { title: 'Badge', due_days_offset: 3 },
      ]),
    ).toEqual([
      { title: 'Laptop', description: 'set up', assignee_role: 'IT', due_days_offset: 0 },
      { title: 'Tour', description: '', assignee_role: '', due_days_offset: null },
      { title: 'Lunch', description: '', assignee_role: '', due_days_offset: null },
      { title: 'Badge', description: '', assignee_role: '', due_days_offset: 3 },
    ])
  })
})
