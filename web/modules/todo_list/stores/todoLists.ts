// To-do lists on the workspace server: the list of all lists, and the editor
// of one list with its save rules (a save 500 ms after the last change, only
// when the list differs from what was last saved, flushed when the view
// closes).
import { defineStore } from 'pinia'
import { reactive } from 'vue'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { describeError } from '@core/logging/describeError'
import { onSessionEnd } from '@core/session/lifecycle'

export type TodoStatus = 'active' | 'completed' | 'archived'
export type TodoPriority = 'low' | 'medium' | 'high'

export interface TodoItem {
  id?: string
  label: string
  done: boolean
  priority: TodoPriority | string
  due_date: string | null
  [field: string]: unknown
}

export interface TodoList {
  id: string | number
  name: string
  display_name?: string
  status: TodoStatus
  updated_at?: string
  item_count?: number
  done_count?: number
  data?: { items?: TodoItem[]; [field: string]: unknown }
}

export const SAVE_DELAY_MS = 500
export const SAVE_NOTE_MS = 2000

const dataOf = <T>(body: unknown): T => ((body as { data?: T } | null)?.data ?? body) as T

export const useTodoListsStore = defineStore('todoLists', {
  state: () => ({
    lists: [] as TodoList[],
    loading: false,
  }),
  actions: {
    async fetchLists(): Promise<TodoList[]> {
      this.loading = true
      try {
        const rows = dataOf<TodoList[]>((await api.get('/todo-lists', { params: { all: true, sort: '-updated_at' } })).data)
        this.lists = Array.isArray(rows) ? rows : []
      } catch (error) {
        console.error('Failed to fetch todo lists:', describeError(error))
      } finally {
        this.loading = false
      }
      return this.lists
    },
  },
})

onSessionEnd('todoLists', () => useTodoListsStore().$reset())

export type SaveNote = 'saving' | 'saved' | 'failed' | null

export interface TodoEditorOptions {
  /** Called after a new list's first save, with the created list. */
  onCreated?: (list: TodoList) => void
}

const newItemId = () =>
  typeof crypto !== 'undefined' && 'randomUUID' in crypto ? crypto.randomUUID() : `item-${Date.now()}-${Math.random()}`

/** The editor of one list; `id` null while the list is new. */
export function createTodoEditor(options: TodoEditorOptions = {}) {
  const state = reactive({
    id: null as string | number | null,
    name: '',
    status: 'active' as TodoStatus,
    items: [] as TodoItem[],
    note: null as SaveNote,
    loaded: false,
  })
  let snapshot: string | null = null
  let timer: ReturnType<typeof setTimeout> | null = null
  let noteTimer: ReturnType<typeof setTimeout> | null = null
  let running: Promise<void> | null = null
  let again = false

  const body = () => ({ name: state.name.trim(), status: state.status, data: { items: state.items.map((i) => ({ ...i })) } })
  const current = () => JSON.stringify({ name: state.name, status: state.status, items: state.items })

  function note(value: SaveNote) {
    if (noteTimer) clearTimeout(noteTimer)
    noteTimer = null
    state.note = value
    if (value === 'saved' || value === 'failed') noteTimer = setTimeout(() => (state.note = null), SAVE_NOTE_MS)
  }

  function take(list: TodoList) {
    state.id = list.id
    state.name = list.name ?? list.display_name ?? ''
    state.status = list.status ?? 'active'
    state.items = Array.isArray(list.data?.items) ? list.data!.items!.map((i) => ({ ...i })) : []
    snapshot = current()
    state.loaded = true
  }

  /** True when a save would send something. */
  function dirty(): boolean {
    if (state.id === null) return state.name.trim() !== ''
    return current() !== snapshot
  }

  async function runSave(): Promise<void> {
    const sent = current()
    note('saving')
    try {
      if (state.id === null) {
        const created = dataOf<TodoList>((await api.post('/todo-lists', body())).data)
        state.id = created.id
        options.onCreated?.(created)
      } else {
        await api.put(apiPath`/todo-lists/${state.id}`, body())
      }
      snapshot = sent
      note('saved')
    } catch (error) {
      console.error('Failed to save todo list:', describeError(error))
      note('failed')
    }
  }

  /** Saves now when there is something to save; a change during a save is saved after it. */
  function save(): Promise<void> {
    if (timer) clearTimeout(timer)
    timer = null
    if (running) {
      again = true
      return running
    }
    if (!dirty()) return Promise.resolve()
    running = runSave().finally(() => {
      running = null
      if (again) {
        again = false
        void save()
      }
    })
    return running
  }

  function changed() {
    if (timer) clearTimeout(timer)
    timer = setTimeout(() => void save(), SAVE_DELAY_MS)
  }

  return {
    state,
    startNew(name: string) {
      state.id = null
      state.name = name
      state.status = 'active'
      state.items = []
      snapshot = null
      state.loaded = true
    },
    async load(id: string | number): Promise<boolean> {
      try {
        take(dataOf<TodoList>((await api.get(apiPath`/todo-lists/${id}`)).data))
        return true
      } catch (error) {
        console.error('Failed to load todo list:', describeError(error))
        return false
      }
    },
    /** Reloads the list from the server, dropping nothing that is waiting to be saved. */
    async reload(): Promise<void> {
      if (state.id === null || timer || running) return
      try {
        take(dataOf<TodoList>((await api.get(apiPath`/todo-lists/${state.id}`)).data))
      } catch (error) {
        console.error('Failed to load todo list:', describeError(error))
      }
    },
    changed,
    save,
    /** The view closes: a scheduled save runs now. */
    flush(): Promise<void> {
      if (timer || again) return save()
      return running ?? Promise.resolve()
    },
    dispose() {
      if (noteTimer) clearTimeout(noteTimer)
    },
    addItem(label: string) {
      const text = label.trim()
      if (!text) return false
      state.items.push({ id: newItemId(), label: text, done: false, priority: 'low', due_date: null })
      changed()
      return true
    },
    toggle(item: TodoItem) {
      item.done = !item.done
      changed()
    },
    setLabel(item: TodoItem, label: string) {
      if (item.label === label) return
      item.label = label
      changed()
    },
    flag(item: TodoItem) {
      item.priority = item.priority === 'high' ? 'low' : 'high'
      changed()
    },
    removeItem(item: TodoItem) {
      const at = state.items.indexOf(item)
      if (at >= 0) state.items.splice(at, 1)
      changed()
    },
    /** Marks every item done and the list completed, in one save. */
    markCompleted(): Promise<void> {
      for (const item of state.items) item.done = true
      state.status = 'completed'
      return save()
    },
    setStatus(status: TodoStatus): Promise<void> {
      state.status = status
      return save()
    },
    async remove(): Promise<boolean> {
      if (state.id === null) return false
      try {
        await api.delete(apiPath`/todo-lists/${state.id}`)
        return true
      } catch (error) {
        console.error('Failed to delete todo list:', describeError(error))
        return false
      }
    },
  }
}

export type TodoEditor = ReturnType<typeof createTodoEditor>
