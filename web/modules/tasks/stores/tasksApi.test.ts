import { beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../../../core/testing/fakeHost'
import { requestsTo } from '../../../core/testing/simulator'

vi.mock('../../../core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('../../../core/testing/simulatorSuite')
const { api } = await import('../../../core/http/api')
const { useTasksStore } = await import('./tasks')

const { sim } = await simulatorSuite({ signIn: true })

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'log').mockImplementation(() => {})
})

const fault = (method: string, path: string, status: number, body?: Record<string, unknown>) =>
  sim.control('POST', '/control/faults', { method, path, status, count: 1, ...(body ? { body } : {}) })

const lastBody = async (path: string) => (await requestsTo(sim, path)).at(-1)?.body

describe('loading one task', () => {
  it('takes the full record as the current task', async () => {
    const tasks = useTasksStore()
    const task = await tasks.fetchTask('t-3')
    expect(task).toMatchObject({ id: 't-3', name: 'Import price list', files_count: 2 })
    expect([tasks.currentTaskId, tasks.currentTask?.id, tasks.loading, tasks.error]).toEqual(['t-3', 't-3', false, null])
  })

  it.each([
    ['a refusal marks permission denied and stops the subscription', 403, { permissionDenied: true, error: null }],
    ['any other failure says the task did not load', 500, { permissionDenied: false, error: 'Failed to load task' }],
  ])('%s', async (_case, status, state) => {
    await fault('GET', '/api/tasks/t-1', status)
    const tasks = useTasksStore()
    await expect(tasks.fetchTask('t-1')).rejects.toMatchObject({ status })
    expect({ permissionDenied: tasks.permissionDenied, error: tasks.error }).toEqual(state)
    expect(tasks.loading).toBe(false)
    expect(console.error).toHaveBeenCalledWith('Failed to fetch task:', expect.anything())
    if (state.permissionDenied) {
      expect(tasks.subscribeToUpdates()).toBe(false)
      expect(console.log).toHaveBeenCalledWith('Tasks: Permission denied, not subscribing to channels')
    }
  })
})

describe('starting a task', () => {
  it.each([
    ['no tools and no token send an empty body', [], null, {}],
    ['approved tools alone', ['send_email'], null, { approved_tools: ['send_email'] }],
    ['a step-up token alone', [], 'tok', { step_up_token: '[redacted]' }],
  ])('%s', async (_case, tools, token, body) => {
    await useTasksStore()
      .startTask('t-2', tools, token)
      .catch(() => null)
    expect(await lastBody('/api/tasks/t-2/start')).toEqual(body)
  })

  it('is refused until the gated tools are approved and the step-up is given, then queues the current task', async () => {
    const tasks = useTasksStore()
    await tasks.fetchTask('t-2')
    const gated = await tasks.getGatedTools('t-2')
    expect(gated.data.gated_tools).toEqual(['send_email'])
    await expect(tasks.startTask('t-2')).rejects.toMatchObject({ status: 422, response: { data: { error: { code: 'UNAPPROVED_TOOLS' } } } })
    await expect(tasks.startTask('t-2', ['send_email'])).rejects.toMatchObject({ response: { data: { requires_step_up: true } } })
    expect(console.error).toHaveBeenCalledWith('Failed to start task:', expect.anything())
    const { data } = await api.post('/user/security/step-up', { code: sim.workspaces[0].users[0].authenticatorCode })
    const started = await tasks.startTask('t-2', ['send_email'], data.step_up_token)
    expect(started.status).toBe('queued')
    expect(tasks.currentTask?.status).toBe('queued')
    expect(tasks.canPauseCurrentTask).toBe(true)
  })
})

describe('changing a task', () => {
  it('state actions answer the record and replace only the current task', async () => {
    const tasks = useTasksStore()
    await tasks.fetchTask('t-1')
    expect((await tasks.pauseTask('t-1')).status).toBe('paused')
    expect(tasks.currentTask?.status).toBe('paused')
    expect((await tasks.resumeTask('t-1')).status).toBe('queued')
    // another task's answer leaves the current one alone
    expect((await tasks.completeTask('t-5')).status).toBe('completed')
    expect(tasks.currentTask?.id).toBe('t-1')
    expect((await tasks.stopTask('t-1')).status).toBe('cancelled')
    expect((await tasks.archiveTask('t-1')).status).toBe('archived')
    await expect(tasks.pauseTask('t-4')).rejects.toMatchObject({ status: 422 })
    expect(console.error).toHaveBeenCalledWith('Failed to pause task:', expect.anything())
  })

  it('updates the markdown with the saving mark, and other changes as given', async () => {
    const tasks = useTasksStore()
    await tasks.fetchTask('t-1')
    const saving = tasks.updateTaskMarkdown('t-1', '# Plan')
    expect(tasks.saving).toBe(true)
    await saving
    expect([tasks.saving, tasks.currentTask?.markdown]).toEqual([false, '# Plan'])
    expect(await lastBody('/api/tasks/t-1')).toEqual({ markdown: '# Plan' })
    await tasks.updateTask('t-1', { meta: { limits: { max_cost_usd: 3 } } })
    expect(tasks.currentTask?.meta).toEqual({ limits: { max_cost_usd: 3 } })
  })

  it('creates, steers, shares and deletes; a delete clears the current task and the list entry', async () => {
    const tasks = useTasksStore()
    const created = await tasks.createTask({ name: 'Check invoices' })
    expect(created).toMatchObject({ name: 'Check invoices', status: 'draft' })
    tasks.insertTask({ id: created.id, display_name: 'Check invoices', status: 'draft' })
    await tasks.fetchTask(created.id)
    expect(await tasks.steerTask(created.id, 'Only March')).toMatchObject({ accepted: true })
    expect(await lastBody(`/api/tasks/${created.id}/steer`)).toEqual({ instructions: 'Only March' })
    const shared = await tasks.shareTask(created.id, { share_with_everyone: false, user_ids: [12] })
    expect(shared.shared_with).toEqual([{ id: 12, name: 'Grace Owner', email: 'grace@acme.test' }])
    expect(tasks.currentTask?.shared_with).toHaveLength(1)
    await tasks.deleteTask(created.id)
    expect([tasks.currentTask, tasks.tasks.some((t) => t.id === created.id)]).toEqual([null, false])
    await expect(tasks.fetchTask(created.id)).rejects.toMatchObject({ status: 404 })
  })

  it('a refused create says so; a refused share is passed on without a log line', async () => {
    const tasks = useTasksStore()
    await expect(tasks.createTask({ name: '  ' })).rejects.toMatchObject({ status: 422 })
    expect(tasks.error).toBe('Failed to create task')
    tasks.clearError()
    vi.mocked(console.error).mockClear()
    await fault('POST', '/api/tasks/t-1/share', 500)
    await expect(tasks.shareTask('t-1', { share_with_everyone: true, user_ids: [] })).rejects.toMatchObject({ status: 500 })
    expect(console.error).not.toHaveBeenCalled()
  })

  it('finds people to share with, by search or all', async () => {
    const tasks = useTasksStore()
    const everyone = (await tasks.fetchShareableUsers()).map((u) => u.email)
    expect(everyone).toEqual(expect.arrayContaining(['grace@acme.test', 'carl@acme.test']))
    expect(everyone).not.toContain('ada@acme.test')
    expect((await tasks.fetchShareableUsers('carl')).map((u) => u.id)).toEqual([21])
    const [all, one] = (await requestsTo(sim, '/api/tasks/shareable-users')).map((r) => r.query)
    expect([all, one]).toEqual(['', '?search=carl'])
  })
})

describe('templates', () => {
  it('a task made from a template enters the list once, with its name as key', async () => {
    const tasks = useTasksStore()
    tasks.initFromIndex({
      items: [
        { id: 'a', display_name: 'Alpha', status: 'running' },
        { id: 'z', display_name: 'Zulu', status: 'running' },
      ],
      count: 2,
    })
    const task = await tasks.createTaskFromTemplate('tpl-1')
    expect(await lastBody('/api/tasks')).toEqual({ template_id: 'tpl-1' })
    expect(tasks.tasks.map((t) => t.display_name)).toEqual(['Alpha', 'Weekly Report', 'Zulu'])
    expect(tasks.tasks[1]).toMatchObject({ id: task.id, sort_key: 'weekly report', status: 'draft', is_template: false })
    // the channel's own announcement of the same task adds no second entry
    tasks.initFromIndex({ items: [...tasks.tasks], count: 3 })
    await fault('POST', '/api/tasks', 200, { data: { id: task.id, name: 'Weekly Report', status: 'draft' } })
    await tasks.createTaskFromTemplate('tpl-1')
    expect(tasks.tasks.filter((t) => t.id === task.id)).toHaveLength(1)
  })

  it('saves a task as a template, and logs a refusal with its own prefix', async () => {
    const tasks = useTasksStore()
    expect(await tasks.saveAsTemplate('t-3', 'Price import')).toMatchObject({ name: 'Price import', is_template: true })
    await expect(tasks.saveAsTemplate('t-3', ' ')).rejects.toMatchObject({ status: 422 })
    expect(console.error).toHaveBeenCalledWith('Failed to save template:', expect.anything())
    await expect(tasks.createTaskFromTemplate('nope')).rejects.toMatchObject({ status: 404 })
    expect(console.error).toHaveBeenCalledWith('Failed to create task from template:', expect.anything())
  })
})

describe('pages of tasks', () => {
  it('asks with the given filters and passes the page on', async () => {
    const tasks = useTasksStore()
    const page = await tasks.fetchTasksPaginated(1, 2, '', 'running')
    expect(page.data.map((t) => t.id)).toEqual(['t-1'])
    expect(page.meta).toEqual({ current_page: 1, last_page: 1, per_page: 2, total: 1 })
    const second = await tasks.fetchTasksPaginated(2, 2, 'rep')
    expect(second.data.map((t) => t.display_name)).toEqual([])
    expect(second.meta).toMatchObject({ current_page: 2, last_page: 1, total: 1 })
    expect((await requestsTo(sim, '/api/tasks')).map((r) => r.query)).toEqual([
      '?page=1&per_page=2&filter%5Bstatus%5D=running',
      '?page=2&per_page=2&search=rep',
    ])
  })

  it('an answer without meta is one page of all its rows', async () => {
    const page = await useTasksStore().fetchTasksPaginated(3, 10, '', null, { templates: true })
    expect((await requestsTo(sim, '/api/tasks')).at(-1)?.query).toBe('?page=3&per_page=10&is_template=true')
    expect(page.data.map((t) => t.id)).toEqual(['tpl-1'])
    expect(page.meta).toEqual({ current_page: 3, last_page: 1, per_page: 10, total: 1 })
  })

  it('a refused page marks permission denied', async () => {
    await fault('GET', '/api/tasks', 403)
    const tasks = useTasksStore()
    await expect(tasks.fetchTasksPaginated()).rejects.toMatchObject({ status: 403 })
    expect(tasks.permissionDenied).toBe(true)
    expect(console.error).toHaveBeenCalledWith('Failed to fetch paginated tasks:', expect.anything())
  })
})
