import { describe, expect, it } from 'vitest'
import en from '../lang/en-US.json'
import {
  approvedMessage,
  auditIssuesMessage,
  auditPassed,
  firstZip,
  issueSummary,
  issueTexts,
  matchesFilter,
  pausedMessage,
  planSavable,
  stageName,
  statusColour,
  statusLabel,
  timelineEntries,
  uploadErrorText,
  uploadFailureText,
  type DashboardFilter,
  type Translate,
} from './briefTexts'

// The English catalogue with its placeholders filled, as the views see it.
const t: Translate = (key, values = {}) => {
  const text = key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown>)?.[part], en)
  if (typeof text !== 'string') throw new Error(`no text for ${key}`)
  return text.replace(/\{(\w+)\}/g, (_, name: string) => String(values[name]))
}

describe('upload outcome texts', () => {
  it.each([
    ['structure', ['x'], 'Bundle structure check failed. Fix the issues below. — x'],
    ['values', ['a', 'b', 'c', 'd', 'e'], 'Security scan flagged the bundle. See the details below. — a · b · c (+2)'],
    ['values', ['a', 'b', 'c'], 'Security scan flagged the bundle. See the details below. — a · b · c'],
    ['build', [], 'Upload failed. Try again.'],
    [null, [{ message: 'from an object' }, { issue: 'as issue' }, 7, ''], 'Upload failed. Try again. — from an object · as issue'],
  ])('stage %s with %j', (stage, issues, text) => {
    expect(uploadFailureText(t, { ok: false, verdict: 'fail', stage, issues })).toBe(text)
  })

  it.each([
    ['BAD_ZIP', 'Could not open the uploaded zip.'],
    ['EMPTY_ZIP', 'The zip contained no usable files.'],
    ['NO_BRIEF', 'No brief is linked to this extension.'],
    ['SOMETHING_ELSE', 'Upload failed. Try again.'],
    [null, 'Upload failed. Try again.'],
  ])('request failure %s', (code, text) => expect(uploadErrorText(t, code)).toBe(text))

  it('keeps the issue summary empty without issues and counts the rest', () => {
    expect(issueSummary([])).toBe('')
    expect(issueSummary(['1', '2', '3', '4'])).toBe('1 · 2 · 3 (+1)')
    expect(issueTexts('not a list')).toEqual([])
  })

  it('takes the first .zip of a dropped set, in any case, and nothing from a set of images', () => {
    const file = (name: string) => new File(['x'], name)
    expect(firstZip([file('a.png'), file('Build.ZIP'), file('b.zip')])?.name).toBe('Build.ZIP')
    expect(firstZip([file('a.png'), file('zip.png'), file('archive.zip.png')])).toBeNull()
    expect(firstZip([])).toBeNull()
  })
})

describe('texts for the agent', () => {
  it('lists the audit issues between the intro and the closing line', () => {
    expect(auditIssuesMessage(t, ['one', 'two'])).toBe(
      "My app bundle didn't pass Vask validation. Please fix these issues and send me a corrected .zip:\n\n- one\n- two\n\nOnce fixed, rebuild the bundle and hand it back to me.",
    )
  })

  it.each([
    [{ passed: true }, true],
    [{ passed: false, verdict: 'pass' }, true],
    [{ verdict: 'approved' }, true],
    [{ passed: false, verdict: 'fail' }, false],
    [null, false],
  ])('audit %j passed: %s', (audit, passed) => expect(auditPassed(audit)).toBe(passed))

  it('names the brief in the approval message, or says "the brief"', () => {
    expect(approvedMessage(t, { id: 72, name: 'Bundle Drop' })).toBe('I approved "Bundle Drop" (brief #72). Go ahead and build it.')
    expect(approvedMessage(t, { id: 9, name: '  ' })).toBe('I approved the brief (brief #9). Go ahead and build it.')
  })

  it('names the paused brief in parentheses only when it has a name', () => {
    expect(pausedMessage(t, { id: 74, name: 'Costly' })).toMatch(
      /^Brief #74 \("Costly"\) is paused — the last bundle didn't pass validation\. /,
    )
    expect(pausedMessage(t, { id: 74, name: '' })).toMatch(/^Brief #74 is paused — /)
  })
})

describe('status chips and stages', () => {
  it.each([
    ['drafting', 'info'],
    ['proposed', 'warning'],
    ['plan_review', 'warning'],
    ['building', 'primary'],
    ['deployed', 'success'],
    ['rejected', 'error'],
    ['archived', 'grey'],
    ['quantum_review', 'default'],
    [null, 'default'],
  ])('%s is %s', (status, colour) => expect(statusColour(status)).toBe(colour))

  it('labels by the record, else by the status, first letter in capitals', () => {
    expect(statusLabel({ status: 'ai_approved', status_label: 'aI approved' })).toBe('AI approved')
    expect(statusLabel({ status: 'quantum_review', status_label: null })).toBe('Quantum review')
    expect(stageName('bundle_refused')).toBe('Bundle Refused')
    expect(stageName('security__review_')).toBe('Security Review')
  })

  it('shows the last five of a long timeline until expanded', () => {
    const history = Array.from({ length: 7 }, (_, i) => ({ stage: `s${i}` }))
    const folded = timelineEntries(history, false)
    expect([folded.hidden, folded.shown.map((e) => e.stage)]).toEqual([2, ['s2', 's3', 's4', 's5', 's6']])
    expect(timelineEntries(history, true)).toEqual({ shown: history, hidden: 0 })
    expect(timelineEntries(history.slice(0, 5), false).hidden).toBe(0)
  })
})

describe('plans and filters', () => {
  it('saves a plan from 50 characters, not counting blanks at the ends', () => {
    expect(planSavable('p'.repeat(49))).toBe(false)
    expect(planSavable(`  ${'p'.repeat(49)}  `)).toBe(false)
    expect(planSavable('p'.repeat(50))).toBe(true)
  })

  it('sorts statuses into the dashboard filters', () => {
    const statuses = ['drafting', 'proposed', 'building', 'deployed', 'rejected', 'quantum_review']
    const of = (filter: DashboardFilter) => statuses.filter((status) => matchesFilter({ status }, filter))
    expect(of('all')).toEqual(statuses)
    expect(of('drafts')).toEqual(['drafting'])
    expect(of('in_progress')).toEqual(['proposed', 'building', 'quantum_review'])
    expect(of('deployed')).toEqual(['deployed'])
  })
})
