import { describe, expect, it } from 'vitest'
import { runSessionEndHooks } from '@core/session/lifecycle'
import { hasPendingAttachment, putPendingAttachment, takePendingAttachment } from './pendingComposeAttachments'

describe('pending compose attachments', () => {
  it('gives each put its own key and hands the file over once', () => {
    const file = new File(['x'], 'a.pdf', { type: 'application/pdf' })
    const first = putPendingAttachment(file)
    const second = putPendingAttachment(file)
    expect(first).not.toBe(second)
    expect([takePendingAttachment(first), takePendingAttachment(first), hasPendingAttachment(second)]).toEqual([file, null, true])
    expect([takePendingAttachment(undefined), takePendingAttachment('pending-unknown')]).toEqual([null, null])
  })

  it('drops what was never taken when the session ends', () => {
    const key = putPendingAttachment(new File(['y'], 'b.txt'))
    runSessionEndHooks()
    expect(takePendingAttachment(key)).toBeNull()
  })
})
