// The department tab's linked contacts and members against the simulator.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mountView, until } = await import('@core/testing/mountView')
const { useTabsStore } = await import('@frame/stores/tabs')
const { api } = await import('@core/http/api')
const { dropOn } = await import('./dropForTest')
const { default: DepartmentView } = await import('./DepartmentView.vue')

const suite = await simulatorSuite({ signIn: true })
const { sim } = suite

afterEach(() => document.body.replaceChildren())

async function mountDepartment(id: string) {
  useTabsStore(suite.pinia).openTab('department', id, { name: 'Engineering' }, { preview: false })
  const view = await mountView(DepartmentView, { departmentId: id, tabData: { name: 'Engineering' } }, { pinia: suite.pinia })
  await until(() => view.find('department-title'), 'the department')
  return view
}
const shownContacts = (root: HTMLElement) =>
  [...root.querySelectorAll('[data-testid^="linked-contact-"]')].map((el) => el.getAttribute('data-testid')!.replace('linked-contact-', ''))

describe('linked contacts', () => {
  it('page by 15; unlinking the only contact on page 2 shows page 1', async () => {
    await sim.control('POST', '/control/workspaces/acme/seed', { contacts: { count: 10 } })
    const ids = ((await api.get('/contacts', { params: { per_page: 16 } })).data as { data: Array<{ id: string }> }).data.map((c) => c.id)
    for (const id of ids) await api.post('/departments/dep-1/contacts', { contact_id: id })
    const view = await mountDepartment('dep-1')
    await until(() => shownContacts(view.root).length === 15, 'the first page')
    view.find('department-contact-pages')!.querySelector<HTMLElement>('button[aria-label*="2"]')!.click()
    await until(() => shownContacts(view.root).length === 1, 'the second page')
    const last = shownContacts(view.root)[0]
    view.find(`unlink-contact-${last}`)!.click()
    await until(() => shownContacts(view.root).length === 15, 'page 1 again')
    const gets = (await requestsTo(sim, '/api/departments/dep-1/contacts')).filter((r) => r.method === 'GET')
    expect(new URLSearchParams(String(gets.at(-1)!.query)).get('page')).toBe('1')
    expect(view.find('department-contact-pages')).toBeNull()
  })

  it('a contact dropped twice is linked once, its name shown, the second drop silent', async () => {
    const view = await mountDepartment('dep-2')
    const zone = view.find('department-view')!
    dropOn(zone, 'contact', { id: '3', type: 'contact', name: 'Cobalt Freight', display_name: 'Cobalt Freight' })
    await until(() => view.text('department-linked').includes('Cobalt Freight'), 'the linked note')
    await until(() => shownContacts(view.root).includes('3'), 'the linked contact')
    dropOn(zone, 'contact', { id: '3', type: 'contact', name: 'Cobalt Freight', display_name: 'Cobalt Freight' })
    await vi.waitFor(async () =>
      expect((await requestsTo(sim, '/api/departments/dep-2/contacts')).filter((r) => r.method === 'POST').map((r) => r.status)).toEqual([
        200, 409,
      ]),
    )
    expect(view.root.querySelector('.v-alert--type-error, [type="error"]')).toBeNull()
  })
})

describe('members', () => {
  it('a dropped team member joins once and can be removed', async () => {
    const view = await mountDepartment('dep-2')
    const zone = view.find('department-view')!
    dropOn(zone, 'teamMember', { id: 8, name: 'Sam Staff' })
    await until(() => view.find('department-member-8'), 'the new member')
    dropOn(zone, 'teamMember', { id: 8, name: 'Sam Staff' })
    await new Promise((r) => setTimeout(r, 100))
    expect((await requestsTo(sim, '/api/departments/dep-2/members')).filter((r) => r.method === 'POST')).toHaveLength(1)
    view.find('department-member-8')!.querySelector<HTMLElement>('[data-testid="department-member-remove"]')!.click()
    await until(() => !view.find('department-member-8'), 'the member gone')
  })
})

const typeInto = (input: HTMLInputElement, value: string) => {
  input.value = value
  input.dispatchEvent(new Event('input', { bubbles: true }))
}
const department = async (id: string) => (await api.get(`/departments/${id}`)).data.data as Record<string, unknown>

describe('a new department', () => {
  it('starts in the form; its first save creates it once, turns the tab into it, and later saves update it', async () => {
    const tabs = useTabsStore(suite.pinia)
    tabs.openTab('department', 'new', { name: 'Design', isNew: true }, { preview: false })
    const view = await mountView(DepartmentView, { departmentId: 'new', tabData: { name: 'Design' } }, { pinia: suite.pinia })
    await until(() => view.find('department-field-name'), 'the form')
    expect(view.text('department-title')).toBe('Design')
    expect(view.find('department-actions')).toBeNull()
    typeInto(view.find('department-field-name')!.querySelector('input')!, 'Design Studio')
    await until(async () => (await requestsTo(sim, '/api/departments')).some((r) => r.method === 'POST'), 'the create')
    const tab = tabs.tabs.find((t) => t.type === 'department' && t.data?.name === 'Design Studio')
    await until(() => tab?.resource_id !== 'new', 'the promoted tab')
    typeInto(view.find('department-field-name')!.querySelector('input')!, 'Design Studio North')
    await until(async () => (await requestsTo(sim, `/api/departments/${tab!.resource_id}`)).some((r) => r.method === 'PUT'), 'the update')
    expect((await requestsTo(sim, '/api/departments')).filter((r) => r.method === 'POST')).toHaveLength(1)
    expect((await department(tab!.resource_id)).name).toBe('Design Studio North')
  })
})

describe('the header', () => {
  // Browsers tag their form data; the test DOM's lacks the tag axios looks for.
  Object.defineProperty(FormData.prototype, Symbol.toStringTag, { value: 'FormData', configurable: true })
  // Each case edits the name or the description in place and ends the edit one way.
  const cases = [
    { what: 'Enter saves a new name', key: 'name', typed: 'Platform', end: 'Enter', saved: { name: 'Platform' } },
    {
      what: 'leaving the field saves a description',
      key: 'description',
      typed: 'Builds the product',
      end: 'blur',
      saved: { description: 'Builds the product' },
    },
    { what: 'Escape puts the name back', key: 'name', typed: 'Nope', end: 'Escape', saved: null },
    { what: 'an unchanged name sends nothing', key: 'name', typed: 'Engineering', end: 'Enter', saved: null },
    { what: 'a blank name sends nothing', key: 'name', typed: '   ', end: 'Enter', saved: null },
  ] as const
  for (const c of cases) {
    it(c.what, async () => {
      const view = await mountDepartment('dep-1')
      const shown = c.key === 'name' ? 'department-title' : 'department-description'
      const before = view.text(shown)
      view.find(shown)!.click()
      await until(() => view.find(`department-${c.key}-input`), 'the input')
      const input = view.find(`department-${c.key}-input`)!.querySelector('input')!
      typeInto(input, c.typed)
      if (c.end === 'blur') input.dispatchEvent(new FocusEvent('blur'))
      else input.dispatchEvent(new KeyboardEvent('keydown', { key: c.end, bubbles: true }))
      await until(() => view.find(shown), 'the edit ended')
      const puts = async () => (await requestsTo(sim, '/api/departments/dep-1')).filter((r) => r.method === 'PUT').map((r) => r.body)
      if (c.saved) {
        await until(async () => (await puts()).length === 1, 'the save')
        expect(await puts()).toEqual([c.saved])
        await until(() => view.text(shown) === Object.values(c.saved)[0], 'the saved text')
      } else {
        await new Promise((r) => setTimeout(r, 100))
        expect(await puts()).toEqual([])
        expect(view.text(shown)).toBe(before)
      }
    })
  }

  it('a picture is uploaded and shown, and removing it brings the initials back', async () => {
    const view = await mountDepartment('dep-2')
    expect(view.find('department-avatar-image')).toBeNull()
    const input = view.find('department-avatar-input') as HTMLInputElement
    const png = new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])], 'team.png', { type: 'image/png' })
    Object.defineProperty(input, 'files', { value: [png], configurable: true })
    input.dispatchEvent(new Event('change'))
    await until(() => view.find('department-avatar-image'), 'the picture')
    const uploads = (await requestsTo(sim, '/api/departments/dep-2/avatar')).filter((r) => r.method === 'POST')
    expect(uploads.map((r) => r.status)).toEqual([200])
    expect((await department('dep-2')).avatar_url).toMatch(/\/media\/departments\/dep-2-\d+\.png$/)
    view.find('department-avatar-menu')!.click()
    await until(() => view.find('department-avatar-remove'), 'the menu')
    view.find('department-avatar-remove')!.click()
    await until(() => !view.find('department-avatar-image'), 'the initials again')
    expect((await department('dep-2')).avatar_url).toBeNull()
  })

  it('a picture the server refuses leaves the initials and says so', async () => {
    const view = await mountDepartment('dep-2')
    const input = view.find('department-avatar-input') as HTMLInputElement
    Object.defineProperty(input, 'files', { value: [new File(['GIF89a'], 'team.gif', { type: 'image/gif' })], configurable: true })
    input.dispatchEvent(new Event('change'))
    await until(() => view.find('department-action-error'), 'the error')
    expect(view.find('department-avatar-image')).toBeNull()
  })

  it('mark inactive asks first, saves is_active false and closes the tab', async () => {
    const { useConfirmDialog } = await import('@frame/dialogs/useConfirmDialog')
    const tabs = useTabsStore(suite.pinia)
    const view = await mountDepartment('dep-2')
    view.find('department-actions')!.click()
    await until(() => view.find('department-mark-inactive'), 'the menu')
    view.find('department-mark-inactive')!.click()
    await until(() => useConfirmDialog().visible.value, 'the confirmation')
    useConfirmDialog().accept()
    await until(() => !tabs.getTab('department', 'dep-2'), 'the tab closed')
    expect((await requestsTo(sim, '/api/departments/dep-2')).filter((r) => r.method === 'PUT').map((r) => r.body)).toEqual([
      { is_active: false },
    ])
  })
})

describe('attachments', () => {
  it('a dropped document or file is attached, a folder is not, and an attachment can be unlinked', async () => {
    const view = await mountDepartment('dep-2')
    const zone = view.find('department-view')!
    const rows = () => view.find('department-attachments')!.querySelectorAll('[data-testid="attachment-row"]')
    dropOn(zone, 'document', { id: 'doc-77', type: 'document', name: 'Handbook' })
    await until(() => rows().length === 1, 'the attached document')
    // the explorer's folders travel as these kinds too
    dropOn(zone, 'file', { id: 'fld-1', type: 'file_folder', name: 'Archive' })
    dropOn(zone, 'document', { id: 'dfl-1', type: 'document_folder', name: 'Policies' })
    dropOn(zone, 'file', { id: 'file-9', type: 'file', name: 'Plan.pdf' })
    await until(() => rows().length === 2, 'the attached file')
    const posted = (await requestsTo(sim, '/api/entity-attachments')).filter((r) => r.method === 'POST').map((r) => r.body)
    expect(posted).toEqual([
      { entity_type: 'department', entity_id: 'dep-2', attachable_type: 'document', attachable_id: 'doc-77' },
      { entity_type: 'department', entity_id: 'dep-2', attachable_type: 'file', attachable_id: 'file-9' },
    ])
    rows()[0].querySelector<HTMLElement>('[data-testid="attachment-unlink"]')!.click()
    await until(() => rows().length === 1, 'one left')
    const left = (await api.get('/entity-attachments/department/dep-2')).data.data as Array<{ attachable_id: string }>
    expect(left.map((a) => a.attachable_id)).toEqual(['file-9'])
  })
})
