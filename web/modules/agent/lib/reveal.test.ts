import { describe, expect, it } from 'vitest'
import { advanceWords, createReveal, wordsPerFrame } from './reveal'

describe('words', () => {
  it.each([
    ['one two three', 0, 1, 4],
    ['one two three', 0, 2, 8],
    ['one  two\nthree', 0, 2, 9],
    ['one', 0, 5, 3],
    ['  lead', 0, 1, 2],
  ])('%j from %i by %i words ends at %i', (text, from, words, end) => {
    expect(advanceWords(text, from, words)).toBe(end)
  })

  it('goes four times as fast while more than 200 characters wait', () => {
    expect([wordsPerFrame(201), wordsPerFrame(200), wordsPerFrame(3)]).toEqual([8, 2, 2])
  })
})

function harness(text: string) {
  const state = { text, streaming: true, shown: [] as string[], clock: 0 }
  const frames: Array<() => void> = []
  const reveal = createReveal({
    text: () => state.text,
    streaming: () => state.streaming,
    show: (t) => state.shown.push(t),
    frame: (run) => frames.push(run),
    cancelFrame: () => {
      frames.length = 0
    },
    now: () => state.clock,
  })
  const step = () => {
    state.clock += 100
    frames.shift()?.()
  }
  return { state, reveal, step, frames }
}

describe('the reveal', () => {
  it('shows a 1,000-character reply 8 words a frame until 200 characters remain, then 2', () => {
    const words = Array.from({ length: 200 }, (_, i) => `w${String(i).padStart(3, '0')}`).join(' ')
    const { state, reveal, step, frames } = harness(words)
    reveal.update()
    const cursors: number[] = []
    while (frames.length) {
      step()
      cursors.push(reveal.cursor)
    }
    const steps = cursors.map((c, i) => c - (cursors[i - 1] ?? 0))
    expect(steps[0]).toBe(40)
    expect(steps.at(-2)).toBe(10)
    expect(steps.filter((s) => s === 40).length).toBe(Math.ceil((words.length - 200) / 40))
    expect(state.shown.at(-1)).toBe(words)
  })

  it('shows the rest at once when the stream ends early, and starts over after the text is emptied', () => {
    const { state, reveal, step } = harness('a b c d e f g h')
    reveal.update()
    step()
    expect(state.shown.at(-1)).toBe('a b ')
    state.streaming = false
    step()
    expect(state.shown.at(-1)).toBe('a b c d e f g h')
    state.text = ''
    reveal.update()
    expect(state.shown.at(-1)).toBe('')
    expect(reveal.cursor).toBe(0)
  })

  it('renders at most every 60 ms, but always the last words', () => {
    const { state, reveal, frames } = harness('a b c d e f')
    reveal.update()
    frames.shift()!()
    frames.shift()!()
    expect(state.shown).toEqual(['a b '])
    frames.shift()!()
    expect(state.shown.at(-1)).toBe('a b c d e f')
  })
})
