// Spoken replies: as a reply streams in, each complete sentence is cleaned
// for speech and asked for at once with the next number; the clips then play
// strictly by number. Running out of credits ends it; a reset drops all.
import { createSentenceSplitter } from './speech'
import { createOrderedPlayback, type ClipPlayer } from './playback'

export interface SpokenRepliesOptions<Clip> {
  /** Asks the speech endpoint for one text; rejects with `'credits'` when none are left. */
  speak(text: string): Promise<Clip>
  player: ClipPlayer<Clip>
  clean(text: string): string
  /** Whether this panel may speak now (spoken replies on, narrator slot held). */
  canSpeak(): boolean
  onCreditsOut(): void
}

export const OUT_OF_CREDITS = 'credits'

export function createSpokenReplies<Clip>(options: SpokenRepliesOptions<Clip>) {
  const split = createSentenceSplitter()
  const queue = createOrderedPlayback(options.player)
  let counter = 0

  function request(sentence: string) {
    const text = options.clean(sentence)
    if (!text) return
    counter += 1
    const seq = counter
    const round = queue.generation
    options.speak(text).then(
      (clip) => queue.arrived(seq, clip, round),
      (error) => {
        if (round !== queue.generation) return
        if (error === OUT_OF_CREDITS) {
          reset()
          options.onCreditsOut()
        } else queue.failed(seq, round)
      },
    )
  }

  function reset() {
    split.reset()
    queue.reset()
    counter = 0
  }

  return {
    /** The streamed text as it stands; complete sentences are spoken now. */
    update(text: string) {
      if (!options.canSpeak()) return
      for (const sentence of split.feed(text)) request(sentence)
    },
    /** The stream ended with this text: the rest is spoken too. */
    finish(text: string) {
      if (!options.canSpeak()) {
        split.reset()
        return
      }
      for (const sentence of split.feed(text)) request(sentence)
      const rest = split.rest(text)
      if (rest.trim()) request(rest)
    },
    reset,
  }
}
