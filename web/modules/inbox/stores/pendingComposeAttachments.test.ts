import { describe, expect, it } from 'vitest'
import { runSessionEndHooks } from '@core/session/lifecycle'
import { hasPendingAttachment, stashComposeAttachments, takeComposeAttachment } from './pendingComposeAttachments'

describe('pending compose attachments', () => {
  it('gives each put its own key and hands the file over once', () => {
    const file = new File(['x'], 'a.pdf', { type: 'application/pdf' })
    const first = stashComposeAttachments(file)
    const second = stashComposeAttachments(file)
    expect(first).not.toBe(second)
    expect(first).toMatch(/^pca_[0-9a-z]+_[0-9a-z]{6}$/)
    expect([takeComposeAttachment(first), takeComposeAttachment(first), hasPendingAttachment(second)]).toEqual([file, null, true])
    expect([takeComposeAttachment(undefined), takeComposeAttachment('pending-unknown')]).toEqual([null, null])
  })

  it('drops what was never taken when the session ends', () => {
    const key = stashComposeAttachments(new File(['y'], 'b.txt'))
    runSessionEndHooks()
    expect(takeComposeAttachment(key)).toBeNull()
  })
})
