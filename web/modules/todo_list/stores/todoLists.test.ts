import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { createTodoEditor, useTodoListsStore, SAVE_DELAY_MS } = await import('./todoLists')

// Grace: her lists and her channel
const { sim, acme } = await simulatorSuite({ signIn: false })
const { signInTo } = await import('@core/testing/session')

beforeEach(async () => {
  await signInTo(sim, acme, acme.users[1])
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

// Each editor a test opens is closed with it, its save note's timer with it.
const editors: ReturnType<typeof createTodoEditor>[] = []
const openEditor = (...args: Parameters<typeof createTodoEditor>) => {
  const editor = createTodoEditor(...args)
  editors.push(editor)
  return editor
}
afterEach(() => editors.splice(0).forEach((editor) => editor.dispose()))

const sends = async (method: string, path: string) => (await requestsTo(sim, path)).filter((r) => r.method === method)
const pause = (ms: number) => new Promise((r) => setTimeout(r, ms))

describe('the lists', () => {
  it('loads every list, newest update first', async () => {
    const lists = await useTodoListsStore().fetchLists()
    expect(lists.map((l) => [l.id, l.done_count, l.item_count])).toEqual([
      ['td-1', 1, 3],
      ['td-2', 0, 0],
    ])
    expect((await requestsTo(sim, '/api/todo-lists'))[0].query).toBe('?all=true&sort=-updated_at')
  })
})

describe('saving a new list', () => {
  it('never posts a list with a blank name, whatever items are added, not even on close', async () => {
    const editor = openEditor()
    editor.startNew('New List')
    editor.state.name = '   '
    editor.addItem('Passport')
    editor.addItem('Tickets')
    await pause(SAVE_DELAY_MS + 150)
    await editor.flush()
    expect(await sends('POST', '/api/todo-lists')).toEqual([])
  })

  it('posts at the first change with a name, hands over the new id, then puts; an unchanged list sends nothing', async () => {
    const created = vi.fn()
    const editor = openEditor({ onCreated: created })
    editor.startNew('Trip')
    expect(editor.addItem('  ')).toBe(false)
    editor.addItem('Passport')
    await vi.waitFor(() => expect(editor.state.note).toBe('saved'), { timeout: 3000 })
    const [post] = await sends('POST', '/api/todo-lists')
    expect(post.body).toEqual({
      name: 'Trip',
      status: 'active',
      data: { items: [expect.objectContaining({ label: 'Passport', done: false, priority: 'low', due_date: null })] },
    })
    expect(created).toHaveBeenCalledWith(expect.objectContaining({ id: editor.state.id, name: 'Trip' }))

    editor.flag(editor.state.items[0])
    await editor.save()
    const puts = await sends('PUT', `/api/todo-lists/${editor.state.id}`)
    expect(puts.map((p) => (p.body as { data: { items: { priority: string }[] } }).data.items[0].priority)).toEqual(['high'])
    await editor.save()
    editor.changed()
    await editor.flush()
    expect(await sends('PUT', `/api/todo-lists/${editor.state.id}`)).toHaveLength(1)
    expect(await sends('POST', '/api/todo-lists')).toHaveLength(1)
  })
})

describe('saving an existing list', () => {
  it('makes one save of changes made together, and a change 200 ms before closing is saved on close', async () => {
    const editor = openEditor()
    expect(await editor.load('td-1')).toBe(true)
    editor.toggle(editor.state.items[1])
    editor.toggle(editor.state.items[2])
    await vi.waitFor(() => expect(editor.state.note).toBe('saved'), { timeout: 5000 })
    expect(await sends('PUT', '/api/todo-lists/td-1')).toHaveLength(1)

    editor.setLabel(editor.state.items[0], 'Book the venue')
    await pause(200)
    await editor.flush()
    const puts = await sends('PUT', '/api/todo-lists/td-1')
    expect(puts).toHaveLength(2)
    expect((puts[1].body as { data: { items: { label: string; done: boolean }[] } }).data.items.map((i) => [i.label, i.done])).toEqual([
      ['Book the venue', true],
      ['Send invites', true],
      ['Print badges', true],
    ])
  })

  it('Completed marks every item done and the list completed in one save', async () => {
    const editor = openEditor()
    await editor.load('td-1')
    await editor.markCompleted()
    const puts = await sends('PUT', '/api/todo-lists/td-1')
    expect(puts).toHaveLength(1)
    expect(puts[0].body).toMatchObject({ status: 'completed', data: { items: [{ done: true }, { done: true }, { done: true }] } })
  })

  it('a failed save says so and keeps the edit for the next try', async () => {
    await sim.control('POST', '/control/faults', { method: 'PUT', path: '/api/todo-lists/td-1', status: 500, count: 1 })
    const editor = openEditor()
    await editor.load('td-1')
    editor.removeItem(editor.state.items[0])
    await editor.save()
    expect(editor.state.note).toBe('failed')
    editor.flag(editor.state.items[0])
    await editor.save()
    expect(editor.state.note).toBe('saved')
    const last = (await sends('PUT', '/api/todo-lists/td-1')).at(-1)!.body as { data: { items: { label: string }[] } }
    expect(last.data.items.map((i) => i.label)).toEqual(['Send invites', 'Print badges'])
  })

  it('a change made while a save runs is saved after it', async () => {
    await sim.control('POST', '/control/faults', { method: 'PUT', path: '/api/todo-lists/td-1', delayMs: 300, count: 1 })
    const editor = openEditor()
    await editor.load('td-1')
    editor.addItem('Order lanyards')
    const first = editor.save()
    editor.addItem('Hire photographer')
    void editor.save()
    await first
    await vi.waitFor(async () => expect(await sends('PUT', '/api/todo-lists/td-1')).toHaveLength(2), { timeout: 3000 })
    const last = (await sends('PUT', '/api/todo-lists/td-1')).at(-1)!.body as { data: { items: unknown[] } }
    expect(last.data.items).toHaveLength(5)
  })

  it('a reload waits while a change is unsaved', async () => {
    const editor = openEditor()
    await editor.load('td-1')
    editor.setLabel(editor.state.items[0], 'Mine')
    await editor.reload()
    expect(editor.state.items[0].label).toBe('Mine')
    await editor.flush()
    expect(await editor.remove()).toBe(true)
    expect(await editor.load('td-1')).toBe(false)
  })
})
