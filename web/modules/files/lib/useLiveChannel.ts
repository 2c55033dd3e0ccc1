// A view's own handlers on a shared tenant channel: added at mount, or as soon
// as the realtime client is there when the view mounts before it; removed at
// close, leaving the channel joined for the other views and the explorer.
import { onBeforeUnmount, onMounted, watch } from 'vue'
import { realtimeState } from '@core/realtime/echo'
import { listenChannel, tenantChannel, type ChannelListener, type LiveHandler } from '@frame/realtime/liveChannel'

export function useLiveChannel(name: string, handlers: Record<string, LiveHandler>) {
  let live: ChannelListener | null = null
  let closed = false

  const start = () => {
    if (live || closed) return
    live = listenChannel(tenantChannel(name), handlers)
  }

  const stopWatching = watch(realtimeState, start)
  onMounted(start)
  onBeforeUnmount(() => {
    closed = true
    stopWatching()
    live?.stop()
    live = null
  })
}
