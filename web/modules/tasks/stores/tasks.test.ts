import { beforeEach, describe, expect, it } from 'vitest'
import { freshPinia } from '../../../core/testing/pinia'
import { useTasksStore } from './tasks'

beforeEach(() => {
  freshPinia()
})

const t = (id: string, status: string, created_at = '2025-03-01T10:00:00Z', name = id) => ({ id, display_name: name, status, created_at })

describe('the task list from the index', () => {
  it('takes the drafts first, in the order received, then the items; a second index replaces the list', () => {
    const tasks = useTasksStore()
    tasks.initFromIndex({
      items: [t('b', 'running'), t('a', 'completed')],
      draft_items: [t('d2', 'draft'), t('d1', 'draft')],
      count: 2,
      indexed_at: '2025-03-02',
    })
    expect(tasks.tasks.map((x) => x.id)).toEqual(['d2', 'd1', 'b', 'a'])
    expect(tasks.indexedAt).toBe('2025-03-02')
    tasks.initFromIndex({ items: [t('z', 'queued')], count: 1 })
    expect(tasks.tasks.map((x) => x.id)).toEqual(['z'])
    tasks.initFromIndex(null)
    expect(tasks.tasks.map((x) => x.id)).toEqual(['z'])
  })

  it('groups by status, newest first, and the sidebar leaves out unpinned tasks only', () => {
    const tasks = useTasksStore()
    tasks.initFromIndex({
      items: [
        t('r1', 'running', '2025-01-01'),
        t('q1', 'queued', '2025-02-01'),
        t('p1', 'paused'),
        t('c1', 'completed', '2025-01-05'),
        t('f1', 'failed', '2025-01-06'),
        t('x1', 'cancelled'),
      ],
      draft_items: [t('d1', 'draft')],
      count: 6,
    })
    expect(tasks.inProgressTasks.map((x) => x.id)).toEqual(['q1', 'r1'])
    expect(tasks.pausedTasks.map((x) => x.id)).toEqual(['p1'])
    expect(tasks.completedTasks.map((x) => x.id)).toEqual(['x1', 'f1', 'c1'])
    tasks.unpinTaskFromSidebar('f1')
    tasks.unpinTaskFromSidebar('f1')
    tasks.unpinTaskFromSidebar('d1')
    expect(tasks.sidebarUnpinnedTaskIds).toEqual(['f1', 'd1'])
    expect(tasks.completedTasksForSidebar.map((x) => x.id)).toEqual(['x1', 'c1'])
    expect(tasks.draftTasksForSidebar).toEqual([])
    expect(tasks.completedTasks.map((x) => x.id)).toContain('f1')
    expect(tasks.draftTasks.map((x) => x.id)).toEqual(['d1'])
  })
})

describe('list maintenance', () => {
  it('inserts by sort key, merges updates, and an archived update removes the task and the current task', () => {
    const tasks = useTasksStore()
    tasks.initFromIndex({ items: [t('a', 'running', undefined, 'Alpha'), t('c', 'running', undefined, 'Charlie')], count: 2 })
    tasks.insertTask({ id: 'b', display_name: 'Bravo', status: 'draft' })
    expect(tasks.tasks.map((x) => x.id)).toEqual(['a', 'b', 'c'])
    tasks.currentTask = { id: 'c', display_name: 'Charlie', status: 'running' }
    tasks.updateTaskFromEvent({ id: 'c', display_name: 'Charlie', status: 'paused' })
    expect([tasks.tasks[2].status, tasks.currentTask.status, tasks.canResumeCurrentTask]).toEqual(['paused', 'paused', true])
    tasks.updateTaskFromEvent({ id: 'nope', status: 'running' })
    expect(tasks.tasks).toHaveLength(3)
    tasks.updateTaskFromEvent({ id: 'c', status: 'archived' })
    expect(tasks.tasks.map((x) => x.id)).toEqual(['a', 'b'])
    expect(tasks.currentTask).toBeNull()
  })

  it('a file added twice raises the count once', () => {
    const tasks = useTasksStore()
    tasks.initFromIndex({ items: [t('a', 'running')], count: 1 })
    tasks.addFileToTask('a', { id: 'f1', name: 'out.csv' })
    tasks.addFileToTask('a', { id: 'f1', name: 'out.csv' })
    expect(tasks.tasks[0]).toMatchObject({ files: [{ id: 'f1' }], files_count: 1 })
  })

  it('does not subscribe without a realtime client or after a refusal', () => {
    const tasks = useTasksStore()
    expect(tasks.subscribeToUpdates()).toBe(false)
    tasks.permissionDenied = true
    expect(tasks.subscribeToUpdates()).toBe(false)
  })
})
