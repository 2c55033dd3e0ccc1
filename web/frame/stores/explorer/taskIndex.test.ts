import { describe, expect, it, vi } from 'vitest'
import { addArchivedTask, addTaskFile, insertTask, normaliseArchived, putTemplate, removeTask, statusListOf, updateTask } from './taskIndex'
import type { DisplayEntry, ExplorerIndex } from './types'

const task = (id: string, name: string, status: string, extra: Partial<DisplayEntry> = {}): DisplayEntry => ({
  id,
  display_name: name,
  sort_key: name.toLowerCase(),
  status,
  ...extra,
})

function seeded(paginated = false): ExplorerIndex {
  const running = task('t1', 'Audit', 'running')
  const done = task('t3', 'Import', 'completed')
  return {
    items: [running, done],
    count: paginated ? 40 : 2,
    paginated,
    draft_items: [task('t2', 'Draft newsletter', 'draft')],
    running_items: [{ ...running }],
    completed_items: [{ ...done }],
    cancelled_items: [],
    completed_count: 1,
  }
}

const ids = (list: unknown) => (list as DisplayEntry[]).map((t) => t.id)

describe('task status lists', () => {
  it.each([
    ['running', 'running_items'],
    ['queued', 'running_items'],
    ['paused', 'running_items'],
    ['completed', 'completed_items'],
    ['draft', 'draft_items'],
    ['failed', 'cancelled_items'],
    ['cancelled', 'cancelled_items'],
    ['archived', null],
  ])('a %s task sits in %s', (status, list) => {
    expect(statusListOf(status)).toBe(list)
  })

  it('a task moving from running to completed changes lists and raises the completed count', () => {
    const index = seeded()
    updateTask(index, task('t1', 'Audit', 'completed'))
    expect(ids(index.running_items)).toEqual([])
    expect(ids(index.completed_items)).toEqual(['t1', 't3'])
    expect(index.completed_count).toBe(2)
    expect(ids(index.items)).toEqual(['t1', 't3'])
    expect(index.count).toBe(2)
  })

  it('leaving completed lowers the count, never below zero', () => {
    const index = seeded()
    index.completed_count = 0
    updateTask(index, task('t3', 'Import', 'running'))
    expect(ids(index.running_items)).toEqual(['t3', 't1'])
    expect(index.completed_count).toBe(0)
  })

  it('an update with the same status merges in place', () => {
    const index = seeded()
    updateTask(index, task('t1', 'Audit invoices', 'running', { files_count: 4 }))
    expect(index.running_items).toEqual([expect.objectContaining({ id: 't1', display_name: 'Audit invoices', files_count: 4 })])
    expect(index.completed_count).toBe(1)
  })

  it('a draft never reaches the main list, and the count is the non-drafts', () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => {})
    const index = seeded()
    insertTask(index, task('t9', 'Another draft', 'draft'))
    expect(ids(index.items)).toEqual(['t1', 't3'])
    expect(ids(index.draft_items)).toEqual(['t9', 't2'])
    expect(index.count).toBe(2)
    expect(info).toHaveBeenCalledWith('Explorer: Skipping draft task insert (sidebar-only):', 't9')
  })

  it('starting a draft moves it into the main list in order; a paginated count grows by one', () => {
    const index = seeded(true)
    updateTask(index, task('t2', 'Draft newsletter', 'queued'))
    expect(ids(index.items)).toEqual(['t1', 't2', 't3'])
    expect(ids(index.draft_items)).toEqual([])
    expect(ids(index.running_items)).toEqual(['t2', 't1'])
    expect(index.count).toBe(41)
  })

  it('removal takes the task out of every list; a paginated count drops only for non-drafts', () => {
    const index = seeded(true)
    removeTask(index, 't2')
    expect(index.count).toBe(40)
    removeTask(index, 't3')
    expect(index.count).toBe(39)
    expect(ids(index.items)).toEqual(['t1'])
    expect([ids(index.draft_items), ids(index.completed_items)]).toEqual([[], []])
  })
})

describe('task files, templates and the archive', () => {
  it('a file is added once per id, in the main list and the status list', () => {
    const index = seeded()
    addTaskFile(index, 't1', { id: 'f1', name: 'a.csv' })
    addTaskFile(index, 't1', { id: 'f1', name: 'a.csv' })
    expect(index.items[0]).toMatchObject({ files: [{ id: 'f1' }], files_count: 1 })
    expect(index.running_items![0]).toMatchObject({ files: [{ id: 'f1' }], files_count: 1 })
  })

  it('templates keep a sorted list without duplicates, with a slug of the name', () => {
    const index = seeded()
    putTemplate(index, { id: 'b', display_name: 'Weekly   Report', created_at: '2025-01-01' })
    putTemplate(index, { id: 'a', display_name: 'Audit Pack', updated_at: '2025-02-02' })
    putTemplate(index, { id: 'b', display_name: 'Weekly Report v2' })
    expect(index.templates).toEqual([
      { id: 'a', name: 'Audit Pack', slug: 'audit-pack', updated_at: '2025-02-02' },
      { id: 'b', name: 'Weekly Report v2', slug: 'weekly-report-v2', updated_at: null },
    ])
  })

  it('the archive is read from either name and archived tasks replace older copies', () => {
    const fromServer: ExplorerIndex = { items: [], count: 0, archived_items: [task('x', 'Old', 'completed')] }
    normaliseArchived(fromServer)
    expect(ids(fromServer.archivedItems)).toEqual(['x'])
    const refreshed: ExplorerIndex = { items: [], count: 0 }
    normaliseArchived(refreshed, fromServer)
    expect(ids(refreshed.archivedItems)).toEqual(['x'])
    addArchivedTask(refreshed, task('x', 'Old', 'completed'))
    addArchivedTask(refreshed, task('y', 'Older', 'failed'))
    expect(refreshed.archivedItems!.map((t) => [t.id, t.status])).toEqual([
      ['x', 'archived'],
      ['y', 'archived'],
    ])
  })
})
