// Native web views (the agent browser's) lie above the whole page, so a modal
// layer of the frame would sit under them. Each such layer raises this while
// it is shown; the agent browser hides its views while any is raised.
import { computed, onBeforeUnmount, reactive, watch, type WatchSource } from 'vue'

const raised = reactive(new Set<string>())

/** How many layers want the native views out of the way. */
export const nativeViewsBlocked = computed(() => raised.size)

export function raiseNativeViewsBlock(reason: string): void {
  raised.add(reason)
}

export function lowerNativeViewsBlock(reason: string): void {
  raised.delete(reason)
}

/** Raises the block under `reason` while `shown` holds, and lowers it with the component. */
export function useNativeViewsBlock(reason: string, shown: WatchSource<boolean>): void {
  watch(shown, (on) => (on ? raiseNativeViewsBlock(reason) : lowerNativeViewsBlock(reason)), { immediate: true })
  onBeforeUnmount(() => lowerNativeViewsBlock(reason))
}
