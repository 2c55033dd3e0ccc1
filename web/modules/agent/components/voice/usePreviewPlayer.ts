// One clip at a time for the voice previews: a new clip replaces the last,
// a second press on the playing one pauses it, and the address is freed.
import { onBeforeUnmount, ref } from 'vue'
import { audioAddress } from '../../lib/voiceAgents'

export function usePreviewPlayer() {
  const playing = ref<string | null>(null)
  let audio: HTMLAudioElement | null = null
  let address: string | null = null

  function stop() {
    audio?.pause()
    audio = null
    if (address) URL.revokeObjectURL(address)
    address = null
    playing.value = null
  }

  /** Plays `base64` under `key`; false when there was nothing playable. */
  async function play(key: string, base64: unknown): Promise<boolean> {
    stop()
    address = audioAddress(base64)
    if (!address) return false
    audio = new Audio(address)
    audio.addEventListener('ended', stop, { once: true })
    playing.value = key
    try {
      await audio.play()
      return true
    } catch {
      // a clip the device cannot play is simply not heard
      stop()
      return false
    }
  }

  onBeforeUnmount(stop)
  return { playing, play, stop }
}
