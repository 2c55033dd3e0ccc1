// Playing speech clips in the page, and the one silent clip that unlocks
// playback on engines that only play after a user gesture.
import type { ClipPlayer } from './playback'

// 8 kHz, 8-bit mono, 8 samples of silence
const SILENT_WAV = 'data:audio/wav;base64,UklGRiwAAABXQVZFZm10IBAAAAABAAEAQB8AAEAfAAABAAgAZGF0YQgAAACAgICAgICAgA=='

/** Plays Blob clips one at a time; each element is marked with its number for instrumentation. */
export function createClipPlayer(): ClipPlayer<Blob> {
  let current: { audio: HTMLAudioElement; done: () => void } | null = null
  return {
    play(clip, seq) {
      const url = URL.createObjectURL(clip)
      const audio = new Audio(url)
      audio.dataset.speech = String(seq)
      return new Promise<void>((resolve, reject) => {
        const done = () => {
          current = null
          URL.revokeObjectURL(url)
          resolve()
        }
        current = { audio, done }
        audio.onended = done
        audio.onerror = () => {
          current = null
          URL.revokeObjectURL(url)
          reject(new Error('unplayable'))
        }
        audio.play().catch((error: unknown) => {
          current = null
          URL.revokeObjectURL(url)
          reject(error)
        })
      })
    },
    stop() {
      const playing = current
      current = null
      if (!playing) return
      playing.audio.pause()
      playing.done()
    },
  }
}

let unlocked = false
let listening = false

/** Plays the silent clip once; true once playback has been allowed. */
export async function unlockAudio(): Promise<boolean> {
  if (unlocked) return true
  try {
    await new Audio(SILENT_WAV).play()
    unlocked = true
    stopListening()
  } catch {
    // not yet allowed; the next gesture tries again
  }
  return unlocked
}

const onGesture = () => void unlockAudio()
const GESTURES = ['touchstart', 'click', 'keydown'] as const

function stopListening() {
  if (!listening) return
  listening = false
  for (const name of GESTURES) document.removeEventListener(name, onGesture, true)
}

/** Unlocks on the first touch, click or key press anywhere in the page. */
export function unlockOnFirstGesture(): void {
  if (unlocked || listening) return
  listening = true
  for (const name of GESTURES) document.addEventListener(name, onGesture, true)
}
