import { describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { useDepartmentsStore } = await import('./departments')
const { useTabsStore } = await import('@frame/stores/tabs')
const { runSessionEndHooks } = await import('@core/session/lifecycle')

const { sim, acme } = await simulatorSuite({ signIn: true })
const ada = () => acme.users.find((u) => u.email === 'ada@acme.test')!

const fault = (method: string, path: string, status: number, body?: Record<string, unknown>) =>
  sim.control('POST', '/control/faults', { method, path, status, count: 1, ...(body ? { body } : {}) })

describe('the departments store', () => {
  it('keeps rows without members, data and activity, pages from the answer, and filters by search', async () => {
    const departments = useDepartmentsStore()
    departments.pagination.perPage = 1
    await departments.fetchDepartments(2)
    expect(departments.filteredDepartments.map((d) => d.name)).toEqual(['Sales'])
    for (const heavy of ['members', 'data', 'activity']) expect(departments.departments[0]).not.toHaveProperty(heavy)
    expect(departments.pagination).toEqual({ currentPage: 2, lastPage: 2, perPage: 1, total: 2 })
    await departments.setSearch(' engin ')
    expect([departments.hasActiveFilters, departments.departments.map((d) => d.id)]).toEqual([true, ['dep-1']])
    expect((await requestsTo(sim, '/api/departments')).at(-1)?.query).toBe('?page=1&per_page=1&search=engin&filter%5Bis_active%5D=true')
    await departments.clearFilters()
    expect([departments.hasActiveFilters, departments.pagination.total]).toEqual([false, 2])
    await fault('GET', '/api/departments', 500)
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await departments.fetchDepartments()
    expect(departments.error).toBe('Failed to load departments')
  })

  it('creates with and without a tab, and updates the row, the current department and its tab', async () => {
    const departments = useDepartmentsStore()
    const tabs = useTabsStore()
    await departments.fetchDepartments()
    const made = await departments.createDepartment({ name: 'Support' })
    expect(tabs.activeTab).toMatchObject({ type: 'department', resource_id: made.id, data: { name: 'Support' } })
    expect([departments.departments[0].id, departments.pagination.total]).toEqual([made.id, 3])
    const quiet = await departments.createDepartmentRecord({ name: 'Legal' })
    expect(tabs.getTab('department', quiet.id)).toBeNull()

    await departments.fetchDepartment(made.id)
    const saved = await departments.updateDepartment(made.id, { description: 'Help desk', data: { floor: 2 } })
    expect(saved.description).toBe('Help desk')
    expect(departments.currentDepartmentData).toEqual({ floor: 2 })
    expect(departments.departments.find((d) => d.id === made.id)).toMatchObject({ description: 'Help desk' })
    expect(departments.departments.find((d) => d.id === made.id)).not.toHaveProperty('data')
    expect(tabs.getTab('department', made.id)?.data).toMatchObject({ description: 'Help desk' })
  })

  it.each([
    ['create', () => useDepartmentsStore().createDepartment({ name: '' }), 'Failed to create department'],
    ['update', () => useDepartmentsStore().updateDepartment('dep-1', { name: '' }), 'Failed to update department'],
    [
      'add a member twice',
      async () => {
        await useDepartmentsStore().addMember('dep-1', ada().id)
        return useDepartmentsStore().addMember('dep-1', ada().id)
      },
      'Failed to add member',
    ],
    ['remove a non-member', () => useDepartmentsStore().removeMember('dep-1', ada().id), 'Failed to remove member'],
  ])('a refused %s keeps its text and is passed on', async (_case, run, text) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await expect(run()).rejects.toBeTruthy()
    expect([useDepartmentsStore().error, useDepartmentsStore().saving]).toEqual([text, false])
  })

  it('takes the server’s own message of a failed change', async () => {
    await fault('PUT', '/api/departments/dep-2', 422, { error: { message: 'Department names must be unique' } })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await expect(useDepartmentsStore().updateDepartment('dep-2', { name: 'Engineering' })).rejects.toBeTruthy()
    expect(useDepartmentsStore().error).toBe('Department names must be unique')
  })

  it('members change the whole current department and its row', async () => {
    const departments = useDepartmentsStore()
    await departments.fetchDepartments()
    await departments.fetchDepartment('dep-2')
    await departments.addMember('dep-2', ada().id)
    expect(departments.currentMembers.map((m) => m.email)).toEqual(['ada@acme.test'])
    expect(departments.departments.find((d) => d.id === 'dep-2')?.members_count).toBe(1)
    await departments.removeMember('dep-2', ada().id)
    expect([departments.currentMembers, departments.departments.find((d) => d.id === 'dep-2')?.members_count]).toEqual([[], 0])
  })

  it('deleting marks it inactive and closes its tab; a failure answers false; an unknown one is not found', async () => {
    const departments = useDepartmentsStore()
    await departments.fetchDepartments()
    await departments.openDepartment('dep-1')
    expect(await departments.deleteDepartment('dep-1')).toBe(true)
    expect([departments.departments.find((d) => d.id === 'dep-1')?.is_active, departments.currentDepartment?.is_active]).toEqual([
      false,
      false,
    ])
    expect(useTabsStore().getTab('department', 'dep-1')).toBeNull()
    await fault('DELETE', '/api/departments/dep-2', 500)
    vi.spyOn(console, 'error').mockImplementation(() => {})
    expect(await departments.deleteDepartment('dep-2')).toBe(false)
    expect(departments.error).toBe('Failed to delete department')
    departments.clearError()
    expect(departments.error).toBeNull()
    await expect(departments.fetchDepartment('dep-99')).rejects.toMatchObject({ status: 404, isNotFound: true })
  })

  it('merges a pushed department into its row and the current one; a session end empties the store', async () => {
    const departments = useDepartmentsStore()
    await departments.fetchDepartments()
    await departments.fetchDepartment('dep-1')
    departments.handleDepartmentUpdate('dep-1', { id: 'dep-1', name: 'Platform', data: { pushed: true } })
    expect(departments.departments.find((d) => d.id === 'dep-1')).toMatchObject({ name: 'Platform' })
    expect(departments.departments.find((d) => d.id === 'dep-1')).not.toHaveProperty('data')
    expect(departments.currentDepartment).toMatchObject({ name: 'Platform', data: { pushed: true } })
    expect(departments.currentActivity).toEqual([])
    runSessionEndHooks()
    expect([departments.departments, departments.currentDepartment]).toEqual([[], null])
  })
})
