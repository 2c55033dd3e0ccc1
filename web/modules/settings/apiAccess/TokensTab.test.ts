// The tokens tab against the simulator as a member without admin rights, whom
// the staff window does not reach: only the member's own token can be revoked.
import { describe, expect, it } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { signInTo } = await import('@core/testing/session')
const { mergeExtensionMessages } = await import('@core/i18n')
const { mountView, until } = await import('@core/testing/mountView')
const english = (await import('../lang/en-US.json')).default
const TokensTab = (await import('./TokensTab.vue')).default

const suite = await simulatorSuite()
const { sim, acme } = suite

describe('token rows', () => {
  it.each([
    ['mia@acme.test', ['Mia script']],
    ['ada@acme.test', ['Zapier', 'Claude Desktop', 'Mia script']],
  ])('%s may revoke %j', async (email, revocable) => {
    await signInTo(
      sim,
      acme,
      acme.users.find((u) => u.email === email)!,
    )
    mergeExtensionMessages(english)
    const view = await mountView(TokensTab, {}, { pinia: suite.pinia! })
    await until(() => document.querySelectorAll('[data-testid="token-row"]').length === 3, 'the tokens listed')
    const rows = [...document.querySelectorAll('[data-testid="token-row"]')]
    expect(
      rows
        .filter((r) => r.querySelector('[data-testid="token-revoke"]'))
        .map((r) => r.querySelector('[data-testid="token-name"]')!.textContent!.trim()),
    ).toEqual(revocable)
    view.unmount()
  })
})
