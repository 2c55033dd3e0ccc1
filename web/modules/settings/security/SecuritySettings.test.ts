// The security section against the simulator, for what the staff window does
// not reach: a member's voice PIN, kept masked until asked, and its unlock.
import { describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { signInTo } = await import('@core/testing/session')
const { mergeExtensionMessages } = await import('@core/i18n')
const { mountView, until } = await import('@core/testing/mountView')
const english = (await import('../lang/en-US.json')).default
const SecuritySettings = (await import('./SecuritySettings.vue')).default

const suite = await simulatorSuite()
const { sim, acme } = suite
const who = (email: string) => acme.users.find((u) => u.email === email)!

async function mountAs(email: string) {
  await signInTo(sim, acme, who(email))
  mergeExtensionMessages(english)
  const view = await mountView(SecuritySettings, {}, { pinia: suite.pinia! })
  await until(() => view.find('security-method'), 'the record loaded')
  return view
}

describe('the voice block', () => {
  it('shows a member the PIN masked until the eye is clicked, and unlocks a locked PIN', async () => {
    await sim.control('PATCH', '/control/workspaces/acme/security/users/31', { voice: { voice_pin_locked_at: '2026-01-05T09:00:00Z' } })
    const view = await mountAs('mia@acme.test')
    expect(view.text('voice-account')).toBe('VA-031')
    expect(view.text('voice-pin')).toBe('••••••••')
    expect(document.body.textContent).not.toContain('4821')
    view.find('voice-pin-reveal')!.click()
    await nextTick()
    expect(view.text('voice-pin')).toBe('4821')
    expect(view.text('voice-locked')).toContain('Too many incorrect PIN attempts. Unlock to restore voice authentication.')
    view.find('voice-unlock')!.click()
    await until(() => !view.find('voice-locked'), 'the notice gone')
    expect(await requestsTo(sim, '/api/user/security/voice-unlock')).toHaveLength(1)
    view.unmount()
  })

  it('is not shown to an administrator', async () => {
    const view = await mountAs('ada@acme.test')
    expect(view.find('security-voice')).toBeNull()
    view.unmount()
  })

  it('reads "—" for a member without a voice identity', async () => {
    const view = await mountAs('sam@acme.test')
    expect(view.text('voice-account')).toBe('—')
    view.unmount()
  })
})

describe('loading', () => {
  it('asks for the screen lock beside the security record, not after it', async () => {
    await signInTo(sim, acme, who('ada@acme.test'))
    mergeExtensionMessages(english)
    const before = (await requestsTo(sim, '/api/tenant/security-settings')).length
    const view = await mountView(SecuritySettings, {}, { pinia: suite.pinia! })
    // Nothing has answered yet: the record's skeleton shows while the lock block waits on its own request.
    expect(view.find('security-loading')).not.toBeNull()
    expect(view.find('screen-lock')).not.toBeNull()
    await until(() => view.find('security-method'), 'the record loaded')
    expect(await requestsTo(sim, '/api/tenant/security-settings')).toHaveLength(before + 1)
    view.unmount()
  })
})
