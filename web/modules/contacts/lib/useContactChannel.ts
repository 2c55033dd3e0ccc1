// A contact tab's own channel: joined a moment after the view mounts and
// again for each new contact id (the old one let go), left on unmount.
import { onBeforeUnmount, onMounted, watch, type Ref } from 'vue'
import { holdPrivate, type ChannelHold } from '@core/realtime/holdPrivate'
import type { ContactPush } from './contactLive'

export const JOIN_DELAY_MS = 500

export function useContactChannel(contactId: Ref<string | number | null>, onPush: (push: ContactPush) => void): void {
  let hold: ChannelHold | null = null
  let timer: ReturnType<typeof setTimeout> | null = null
  let mounted = false

  const leave = () => {
    if (timer !== null) clearTimeout(timer)
    timer = null
    hold?.release()
    hold = null
  }
  const join = (id: string | number | null) => {
    leave()
    if (id === null || id === '' || id === 'new') return
    hold = holdPrivate(`contact.${id}`)
    hold.listen('.contact.updated', (payload) => onPush(payload as ContactPush))
  }

  onMounted(() => {
    mounted = true
    timer = setTimeout(() => {
      timer = null
      join(contactId.value)
    }, JOIN_DELAY_MS)
  })
  watch(contactId, (id) => {
    if (mounted && timer === null) join(id)
  })
  onBeforeUnmount(() => {
    mounted = false
    leave()
  })
}
