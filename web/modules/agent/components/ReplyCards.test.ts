// The cards an agent asks with: "Always allow" only for administrators (the
// server decides either way), and a card answered once.
import { afterEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import { mergeExtensionMessages } from '@core/i18n'
import { mountView, type MountedView } from '@core/testing/mountView'
import { freshPinia } from '@core/testing/pinia'
import { useTenantStore } from '@core/stores/tenant'
import enUS from '../lang/en-US.json'
import { useAgentStore } from '../stores/agent'
import ReplyCards from './ReplyCards.vue'

mergeExtensionMessages(enUS)
let view: MountedView | null = null
afterEach(() => {
  view?.unmount()
  view = null
})

const buttons = (testId: string) => [...(view!.find(testId)?.querySelectorAll('button') ?? [])].map((b) => b.textContent!.trim())

async function cards(isAdmin: boolean) {
  const pinia = freshPinia()
  useTenantStore(pinia).$patch({ user: { id: 8, name: 'Sam', email: 'sam@acme.test', is_admin: isAdmin } as never })
  const agent = useAgentStore(pinia)
  agent.$patch({
    pendingAction: {
      id: 'pa-1',
      action: 'send_email',
      tool: 'sendEmail',
      summary: { heading: 'Send email', preview: { to: 'ada@x.test' } },
    },
    pendingEnable: { tool: 'deleteContact', label: 'Delete contact', risk: 'destructive', canEnable: true, message: '' },
  })
  view = await mountView(ReplyCards, {}, { pinia })
  return agent
}

describe('reply cards', () => {
  it.each([
    [true, ["Don't do that", 'Always allow', 'Go ahead'], ['Not now', 'Enable (ask first)', 'Always allow']],
    [false, ["Don't do that", 'Go ahead'], ['Not now', 'Enable (ask first)']],
  ])('an administrator (%s) is offered these buttons', async (isAdmin, confirm, blocked) => {
    await cards(isAdmin)
    expect(buttons('confirm-card')).toEqual(confirm)
    expect(buttons('blocked-card')).toEqual(blocked)
  })

  it('goes quiet after its first answer and wakes for the next action', async () => {
    const agent = await cards(true)
    agent.$patch({ currentAgentId: null })
    view!.find('confirm-reject')!.click()
    await nextTick()
    const disabled = () => [...view!.find('confirm-card')!.querySelectorAll('button')].map((b) => b.disabled)
    // with no chat to send to, the card stays: answered, so no second click counts
    expect(disabled()).toEqual([true, true, true])
    agent.pendingAction = { id: 'pa-2', action: 'send_email', tool: 'sendEmail', summary: {} }
    await nextTick()
    expect(disabled()).toEqual([false, false, false])
    expect(view!.text('confirm-heading')).toBe('Confirm Action')
  })
})
