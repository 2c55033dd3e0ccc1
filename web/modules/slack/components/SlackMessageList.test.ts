// The message list as drawn: a member's run of messages within five minutes
// under one header.
import { describe, expect, it } from 'vitest'
import { mountView } from '@core/testing/mountView'
import SlackMessageList from './SlackMessageList.vue'

describe('the message list', () => {
  it('draws one header for messages of one member 299 s apart, and another 301 s later', async () => {
    const base = Math.floor(Date.now() / 1000) - 3600
    const stamps = [base, base + 299, base + 600].map((s) => `${s}.000010`)
    const messages = stamps.map((ts, i) => ({ ts, user_id: 'U0CARL', user_name: 'carl', text: `step ${i}` }))
    const view = await mountView(SlackMessageList, { messages, connectionId: 'sc-1' })
    const headers = stamps.map(
      (ts) => view.root.querySelectorAll(`[data-testid="slack-message"][data-ts="${ts}"] [data-testid="slack-message-header"]`).length,
    )
    expect(headers).toEqual([1, 0, 1])
    view.unmount()
  })
})
