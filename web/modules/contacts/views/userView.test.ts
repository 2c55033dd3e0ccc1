// The user tab against the simulator: creating a client user with its
// one-time temporary password, and the account actions, confirmed first and
// stepped up with the authenticator where the server asks for it.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { getActivePinia } from 'pinia'
import { nextTick } from 'vue'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mountView, until } = await import('@core/testing/mountView')
const { useTabsStore } = await import('@frame/stores/tabs')
const { default: UserView } = await import('./UserView.vue')

const { sim, acme } = await simulatorSuite({ signIn: true })

afterEach(() => document.body.replaceChildren())

async function mountUser(id: string, tabData: Record<string, unknown> = {}) {
  const tabs = useTabsStore()
  tabs.openTab('user', id, tabData, { preview: false })
  const view = await mountView(UserView, { userId: id, tabData }, { pinia: getActivePinia() })
  return { tabs, view }
}
const fill = async (view: { root: HTMLElement }, testId: string, value: string) => {
  const input = document.querySelector<HTMLInputElement>(`[data-testid="${testId}"] input`)!
  input.value = value
  input.dispatchEvent(new Event('input'))
  await nextTick()
}
const posts = async (path: string) => (await requestsTo(sim, path)).filter((r) => r.method === 'POST')

describe('creating a user', () => {
  it('without an e-mail says "Email is required" and sends nothing', async () => {
    const { view } = await mountUser('new')
    await until(() => view.text('user-create') === 'Create user', 'the form with its texts')
    await fill(view, 'user-field-name', 'Nia')
    view.find('user-create')!.click()
    await until(() => view.root.textContent!.includes('Email is required'), 'the field error')
    expect(await posts('/api/users')).toEqual([])
  })

  it('shows the temporary password once, and it is gone after the dialog closes', async () => {
    const { tabs, view } = await mountUser('new')
    await until(() => view.find('user-create-form'), 'the form')
    await fill(view, 'user-field-name', 'Nia Client')
    await fill(view, 'user-field-email', 'nia@client.test')
    view.find('user-create')!.click()
    await until(() => view.find('user-temp-password'), 'the password dialog')
    const shown = document.querySelector<HTMLInputElement>('[data-testid="user-temp-password-value"] input')!.value
    expect(shown.length).toBeGreaterThanOrEqual(12)
    expect(view.text('user-note')).toBe('User created successfully')
    expect(tabs.activeTab).toMatchObject({ type: 'user', resource_id: '101', data: { name: 'Nia Client' } })
    expect(JSON.stringify(tabs.activeTab?.data)).not.toContain(shown)

    view.find('user-temp-password-close')!.click()
    await until(() => !document.querySelector('[data-testid="user-temp-password-value"]'), 'the dialog closed')
    expect(document.body.innerHTML).not.toContain(shown)
    expect(JSON.stringify(localStorage)).not.toContain(shown)
  })
})

describe('account actions', () => {
  it('a password reset asks first, refuses a wrong step-up code and resets with the right one', async () => {
    const { view } = await mountUser('21')
    await until(() => view.text('user-title') === 'Carl Customer', 'the user')
    view.find('user-reset-password')!.click()
    await until(() => view.find('user-confirm'), 'the question')
    expect(view.text('user-confirm')).toContain('Reset the password of Carl Customer?')
    view.find('user-confirm-cancel')!.click()
    await nextTick()
    expect(await posts('/api/users/21/reset-password')).toEqual([])

    view.find('user-reset-password')!.click()
    await until(() => view.find('user-confirm-ok'), 'the question again')
    view.find('user-confirm-ok')!.click()
    await until(() => view.find('step-up-dialog'), 'the step-up')
    await fill(view, 'step-up-code', acme.users[0].authenticatorCode === '000000' ? '111111' : '000000')
    view.find('step-up-verify')!.click()
    await until(() => view.text('step-up-dialog').includes('The code is not valid.'), 'the refusal')
    expect(await posts('/api/users/21/reset-password')).toHaveLength(1)

    await fill(view, 'step-up-code', acme.users[0].authenticatorCode)
    view.find('step-up-verify')!.click()
    await until(() => view.find('user-temp-password'), 'the new password')
    const sent = await posts('/api/users/21/reset-password')
    expect(sent.map((r) => r.status)).toEqual([422, 200])
    expect(typeof (sent[1].body as { step_up_token?: unknown }).step_up_token).toBe('string')
    expect(view.text('user-note')).toBe('Password reset successfully')
  })

  it('suspends after the question naming the user, and sends the reset e-mail without one', async () => {
    const { view } = await mountUser('21')
    await until(() => view.find('user-suspend'), 'the user')
    view.find('user-suspend')!.click()
    await until(() => view.find('user-confirm'), 'the question')
    expect(view.text('user-confirm')).toContain('Are you sure you want to suspend Carl Customer?')
    view.find('user-confirm-ok')!.click()
    await until(() => view.text('user-status') === 'Suspended', 'the suspension')
    expect(view.text('user-note')).toBe('User suspended')
    view.find('user-send-reset')!.click()
    await until(() => view.text('user-note') === 'Password reset email sent', 'the sent note')
    expect(view.find('user-confirm')).toBeNull()
  })
})
