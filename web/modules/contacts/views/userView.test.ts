// The user tab against the simulator: creating a client user with its
// one-time temporary password, and the account actions, confirmed first and
// stepped up with the authenticator where the server asks for it.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mountView, until } = await import('@core/testing/mountView')
const { useTabsStore } = await import('@frame/stores/tabs')
const { signInTo } = await import('@core/testing/session')
const { api } = await import('@core/http/api')
const { vuetifySelect } = await import('@core/testing/vuetifySelect')
const { dropOn } = await import('./dropForTest')
const { default: UserView } = await import('./UserView.vue')

const suite = await simulatorSuite({ signIn: true })
const { sim, acme } = suite

afterEach(() => document.body.replaceChildren())

async function mountUser(id: string, tabData: Record<string, unknown> = {}) {
  const tabs = useTabsStore(suite.pinia)
  tabs.openTab('user', id, tabData, { preview: false })
  const view = await mountView(UserView, { userId: id, tabData }, { pinia: suite.pinia })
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

const requests = async (path: string, method: string) => (await requestsTo(sim, path)).filter((r) => r.method === method)
const fillArea = async (testId: string, value: string) => {
  const input = document.querySelector<HTMLTextAreaElement>(`[data-testid="${testId}"] textarea`)!
  input.value = value
  input.dispatchEvent(new Event('input'))
  await nextTick()
}
describe('custom data', () => {
  it('a new user starts from the schema’s unlocked fields with their defaults', async () => {
    const { view } = await mountUser('new')
    await until(() => view.find('user-new-employee_number'), 'the schema’s fields')
    expect(view.find('user-new-payroll_id')).toBeNull()
    await fill(view, 'user-field-name', 'Nia Client')
    await fill(view, 'user-field-email', 'nia@client.test')
    await fill(view, 'user-new-employee_number', 'E-7')
    view.find('user-create')!.click()
    await until(() => view.find('user-temp-password'), 'the created user')
    expect((await posts('/api/users'))[0].body).toMatchObject({ data: { employee_number: 'E-7', newsletter: false } })
  })

  it('shows the schema’s fields, then other keys, never the hidden ones, and saves the whole map', async () => {
    await api.put('/users/21/data', { data: { newsletter: true, shoe_size: 42, sections: { x: 1 }, auto_recharge: true } })
    const { view } = await mountUser('21')
    await until(() => view.find('user-data-row-shoe_size'), 'the custom data')
    const rows = [...view.root.querySelectorAll('[data-testid^="user-data-row-"]')].map((r) => r.getAttribute('data-testid'))
    expect(rows).toEqual(['user-data-row-employee_number', 'user-data-row-newsletter', 'user-data-row-shoe_size'])

    view.find('user-data-edit')!.click()
    await until(() => view.find('user-data-form'), 'the form')
    await fill(view, 'user-data-field-employee_number', 'E-21')
    view.find('user-data-save')!.click()
    await until(() => view.text('user-data-note') === 'Saved', 'the saved note')
    const [saved] = await requests('/api/users/21/data', 'PUT').then((all) => all.slice(-1))
    // Untouched values keep their type, hidden keys ride along.
    expect(saved.body).toEqual({
      data: { newsletter: true, shoe_size: 42, sections: { x: 1 }, auto_recharge: true, employee_number: 'E-21' },
    })
    expect(view.text('user-data-row-employee_number')).toContain('E-21')
  })
})

describe('profile sections', () => {
  it('an administrator sees the sensitive one; a preset fills key and label; a key with "/" reaches its own route', async () => {
    const { view } = await mountUser('7', { isTeamMember: true })
    await until(() => view.find('user-section-medical'), 'the sensitive section')
    view.find('user-section-add')!.click()
    await until(() => document.querySelector('[data-testid="user-section-preset"]'), 'the dialog')
    await vuetifySelect('user-section-preset').chooseTitle('Hobbies')
    expect(document.querySelector<HTMLInputElement>('[data-testid="user-section-label"] input')!.value).toBe('Hobbies')
    document.querySelector<HTMLElement>('[data-testid="user-section-save"]')!.click()
    await until(() => document.querySelector('[data-testid="user-section-error"]'), 'content is required')
    expect(await requests('/api/team/7/sections', 'PUT')).toEqual([])
    await fillArea('user-section-content', 'Climbing')
    document.querySelector<HTMLElement>('[data-testid="user-section-save"]')!.click()
    await until(() => view.find('user-section-hobbies'), 'the new section')

    view.find('user-section-add')!.click()
    await until(() => document.querySelector('[data-testid="user-section-key"] input'), 'the dialog again')
    await fill(view, 'user-section-key', 'a/b')
    await fill(view, 'user-section-label', 'Slashed')
    await fillArea('user-section-content', 'ok')
    document.querySelector<HTMLElement>('[data-testid="user-section-save"]')!.click()
    await until(() => view.find('user-section-a/b'), 'the slashed section')
    view.find('user-section-a/b')!.querySelector<HTMLElement>('[data-testid="user-section-remove"]')!.click()
    await until(() => document.querySelector('[data-testid="user-section-confirm-ok"]'), 'the question')
    document.querySelector<HTMLElement>('[data-testid="user-section-confirm-ok"]')!.click()
    await until(() => !view.find('user-section-a/b'), 'the removal')
    const [removed] = await requests('/api/team/7/sections/a%2Fb', 'DELETE')
    expect(removed.status).toBe(200)
  })

  it('carl sees no sensitive section and may not mark one', async () => {
    await signInTo(
      sim,
      acme,
      acme.users.find((u) => u.email === 'carl@acme.test'),
    )
    const { view } = await mountUser('7', { isTeamMember: true })
    await until(() => view.find('user-section-travel_preferences'), 'the plain section')
    expect(view.find('user-section-medical')).toBeNull()
    expect(document.body.textContent).not.toContain('Penicillin')
    view.find('user-section-add')!.click()
    await until(() => document.querySelector('[data-testid="user-section-dialog"]'), 'the dialog')
    expect(document.querySelector('[data-testid="user-section-sensitive"]')).toBeNull()
  })
})

describe('transfers and mail', () => {
  it('hands the accounts to another user for all four roles by default and says how many', async () => {
    await api.put('/contacts/1', { account_manager_id: 8 })
    const { view } = await mountUser('8')
    await until(() => view.find('user-transfer'), 'the user')
    view.find('user-transfer')!.click()
    await until(() => document.querySelector('[data-testid="user-transfer-dialog"]'), 'the dialog')
    const to = vuetifySelect('user-transfer-to')
    await until(() => to.titles().includes('Mia Member'), 'the users to choose from')
    expect(to.titles()).not.toContain('Sam Staff')
    await to.chooseTitle('Mia Member')
    document.querySelector<HTMLElement>('[data-testid="user-transfer-submit"]')!.click()
    await until(() => view.text('user-note') === 'Transferred 1 accounts.', 'the count')
    const [sent] = await posts('/api/contacts/transfer-accounts')
    expect(sent.body).toEqual({
      from_user_id: 8,
      to_user_id: 31,
      roles: ['owner', 'account_manager', 'sales_manager', 'operations_manager'],
      effective_from: null,
      reason: null,
    })
  })

  it('"Send Email" opens a compose tab to the user', async () => {
    const { tabs, view } = await mountUser('21')
    await until(() => view.find('user-send-email'), 'the user')
    view.find('user-send-email')!.click()
    expect(String(tabs.activeTab?.resource_id)).toMatch(/^compose-to-21-\d+$/)
    expect(tabs.activeTab?.data).toMatchObject({ prefill: { to: ['carl@acme.test'] } })
  })
})

describe('drops and links', () => {
  it('a document folder links nothing; a document is attached, a contact linked once, a group account joined', async () => {
    const { tabs, view } = await mountUser('21')
    await until(() => view.find('user-links'), 'the links')
    const zone = view.find('user-links')!
    dropOn(zone, 'document', { id: 'd-1', name: 'Contracts', type: 'folder', parentId: null })
    dropOn(zone, 'file', { id: 'ff-1', name: 'Scans', type: 'folder', parentId: null })
    dropOn(zone, 'document', { id: 'd-2', name: 'Policies', type: 'document_folder', parentId: null })
    dropOn(zone, 'file', { id: 'ff-2', name: 'Photos', type: 'file_folder', parentId: null })
    await new Promise((r) => setTimeout(r, 100))
    expect(await posts('/api/entity-attachments')).toEqual([])

    dropOn(zone, 'document', { id: 'd-5', name: 'Summary', type: 'document', parentId: null })
    await until(
      () =>
        view.find('user-attachments')!.querySelectorAll('.v-list-item').length === 1 && !view.text('user-attachments').includes('None yet'),
      'the attachment',
    )
    expect((await posts('/api/entity-attachments'))[0].body).toEqual({
      entity_type: 'user',
      entity_id: '21',
      attachable_type: 'document',
      attachable_id: 'd-5',
    })

    dropOn(zone, 'contact', { id: '2', type: 'contact', name: 'Brightwater Ltd' })
    await until(() => view.text('user-linked-contacts').includes('Brightwater Ltd'), 'the linked contact')
    dropOn(zone, 'contact', { id: '2', type: 'contact', name: 'Brightwater Ltd' })
    await until(() => view.text('user-links-note') === 'This contact is already linked to this user', 'the note')
    expect(await posts('/api/users/21/contacts')).toHaveLength(1)

    dropOn(zone, 'groupAccount', { id: 'ga-1', name: 'Northwind Group' })
    await until(() => view.text('user-linked-accounts').includes('Northwind Group'), 'the group account')
    expect((await posts('/api/group-accounts/ga-1/users'))[0].body).toEqual({ user_id: 21 })

    view.find('user-linked-contacts')!.querySelector<HTMLElement>('.v-list-item')!.click()
    expect(tabs.activeTab).toMatchObject({ type: 'contact', resource_id: '2' })
  })
})
