// A listing's list or grid style, kept in local storage under the listing's
// key ("grid" is grid, anything else list).
import { ref, watch } from 'vue'

export function useViewStyle(key: string) {
  const style = ref<'list' | 'grid'>(localStorage.getItem(key) === 'grid' ? 'grid' : 'list')
  watch(style, (value) => localStorage.setItem(key, value))
  return style
}
