// The item details drawer of a listing: opened on one entry, its details
// loaded, and later pages of its access log appended as the drawer asks.
import { computed, reactive, ref, shallowRef } from 'vue'
import type { AccessLog, ItemDetails } from '../stores/files'

export interface LogPage {
  logs: AccessLog[]
  page?: number
  lastPage?: number
  total?: number
}

export function useItemDetails<T>(load: (item: T) => Promise<ItemDetails>, loadPage: (item: T, page: number) => Promise<LogPage>) {
  const open = ref(false)
  const item = shallowRef<T | null>(null)
  const details = ref<ItemDetails | null>(null)
  const loading = ref(false)
  const loadingMore = ref(false)
  const hasMore = computed(() => (details.value?.activity_page ?? 1) < (details.value?.activity_last_page ?? 1))

  async function show(entry: T) {
    item.value = entry
    details.value = null
    open.value = true
    loading.value = true
    try {
      details.value = await load(entry)
    } catch {
      details.value = null
    } finally {
      loading.value = false
    }
  }

  async function more() {
    const entry = item.value
    const shown = details.value
    if (entry === null || !shown || loadingMore.value || !hasMore.value) return
    loadingMore.value = true
    try {
      const next = await loadPage(entry, (shown.activity_page ?? 1) + 1)
      details.value = {
        ...shown,
        access_logs: [...(shown.access_logs ?? []), ...next.logs],
        activity_page: next.page,
        activity_last_page: next.lastPage,
        activity_total: next.total,
      }
    } catch {
      // the drawer keeps what it shows
    } finally {
      loadingMore.value = false
    }
  }

  return reactive({ open, item, details, loading, loadingMore, hasMore, show, more })
}
