import { describe, expect, it } from 'vitest'
import { createSpokenReplies, OUT_OF_CREDITS } from './spokenReplies'
import { cleanForSpeech } from './speech'

// Speech requests the test answers by hand, and a player whose clips end at once.
function harness(canSpeak = () => true) {
  const asked: Array<{ text: string; resolve: (clip: string) => void; reject: (e: unknown) => void }> = []
  const played: string[] = []
  let creditsOut = 0
  const spoken = createSpokenReplies<string>({
    speak: (text) => new Promise((resolve, reject) => asked.push({ text, resolve, reject })),
    player: { play: async (clip) => void played.push(clip), stop: () => {} },
    clean: (t) => cleanForSpeech(t),
    canSpeak,
    onCreditsOut: () => (creditsOut += 1),
  })
  const settle = () => new Promise((r) => setTimeout(r, 0))
  return { spoken, asked, played, settle, creditsOut: () => creditsOut }
}

describe('spoken replies', () => {
  it('asks for complete sentences as they stream and the rest at the end, playing by order even when the first is late', async () => {
    const h = harness()
    h.spoken.update('One. Two. Thr')
    expect(h.asked.map((a) => a.text)).toEqual(['One.', 'Two.'])
    h.spoken.update('One. Two. Three.')
    expect(h.asked).toHaveLength(2)
    h.spoken.finish('One. Two. Three.')
    expect(h.asked.map((a) => a.text)).toEqual(['One.', 'Two.', 'Three.'])
    h.asked[1].resolve('clip-2')
    h.asked[2].resolve('clip-3')
    await h.settle()
    expect(h.played).toEqual([])
    h.asked[0].resolve('clip-1')
    await h.settle()
    expect(h.played).toEqual(['clip-1', 'clip-2', 'clip-3'])
  })

  it('skips a failed sentence and drops audio that arrives after a reset', async () => {
    const h = harness()
    h.spoken.update('**Bold** one. ``` ``` Two. Three. ')
    expect(h.asked.map((a) => a.text)).toEqual(['Bold one.', 'Two.', 'Three.'])
    h.asked[0].reject(new Error('timeout'))
    h.asked[1].resolve('clip-2')
    await h.settle()
    expect(h.played).toEqual(['clip-2'])
    h.spoken.reset()
    h.asked[2].resolve('late-3')
    h.spoken.update('Fresh. ')
    h.asked[3].resolve('fresh-1')
    await h.settle()
    expect(h.played).toEqual(['clip-2', 'fresh-1'])
  })

  it('out of credits stops everything once; a panel that may not speak asks for nothing', async () => {
    const h = harness()
    h.spoken.update('A. B. ')
    h.asked[0].reject(OUT_OF_CREDITS)
    h.asked[1].reject(OUT_OF_CREDITS)
    h.asked[1].resolve('ignored')
    await h.settle()
    expect(h.creditsOut()).toBe(1)
    expect(h.played).toEqual([])
    const quiet = harness(() => false)
    quiet.spoken.update('A. B. ')
    quiet.spoken.finish('A. B. C')
    expect(quiet.asked).toEqual([])
  })
})
