// Spoken replies on a long reply: the sentence splitter fed a 50,000-character
// reply growing in 2,000 fragments against one split of the whole text
// (target: at most 2x, so nothing is scanned twice), and the time from a
// sentence's closing fragment to its speech request (target: p99 under 5 ms),
// against cleaning and asking for a sentence already split off.
import { bench, describe } from 'vitest'
import { createSentenceSplitter } from './speech'
import { createSpokenReplies } from './spokenReplies'
import { cleanForSpeech } from './speech'

const SENTENCE = 'The **quarterly** report for [Acme](https://acme.test/r) is ready, see page 4. '
const TEXT = SENTENCE.repeat(Math.ceil(50_000 / SENTENCE.length)).slice(0, 50_000)
const FRAGMENT = TEXT.length / 2000
const GROWING = Array.from({ length: 2000 }, (_, i) => TEXT.slice(0, (i + 1) * FRAGMENT))

export let sink = 0
const RUN = { time: 3000, warmupTime: 1000 }

describe('a 50,000-character reply', () => {
  bench(
    'one split of the whole text (baseline)',
    () => {
      const split = createSentenceSplitter()
      sink += split.feed(TEXT).length + split.rest(TEXT).length
    },
    RUN,
  )

  bench(
    'split as it grows in 2,000 fragments',
    () => {
      const split = createSentenceSplitter()
      for (const text of GROWING) sink += split.feed(text).length
      sink += split.rest(TEXT).length
    },
    RUN,
  )
})

describe('a closing fragment to its speech request', () => {
  let asked = 0
  const spoken = createSpokenReplies<null>({
    speak: () => {
      asked += 1
      return new Promise(() => {})
    },
    player: { play: async () => {}, stop: () => {} },
    clean: (t) => cleanForSpeech(t, { respellings: { Vask: 'Vahsk', Wrenvo: 'Renvoh' } }),
    canSpeak: () => true,
    onCreditsOut: () => {},
  })
  // a reply already 40,000 characters long, its next sentence still open
  const START = TEXT.slice(0, 40_000) + ' And one more thing about Vask'
  let text = START
  const begin = () => {
    spoken.reset()
    text = START
    spoken.update(text)
  }
  begin()

  // what the request costs with the sentence already known: clean-up and the call alone
  bench(
    'the known sentence cleaned and asked for (baseline)',
    () => {
      const sentence = cleanForSpeech('And one more thing about Vask. ', { respellings: { Vask: 'Vahsk', Wrenvo: 'Renvoh' } })
      if (sentence) asked += 1
      sink += asked
    },
    RUN,
  )

  bench(
    'the closing fragment',
    () => {
      text += '. Next part about Wrenvo'
      spoken.update(text)
      sink += asked
      // the reply stays about as long as a long one gets
      if (text.length > 48_000) begin()
    },
    RUN,
  )
})
