import { describe, expect, it } from 'vitest'
import { createOrderedPlayback, narratorSlot } from './playback'

// A player whose clips end when the test says so, recording what it did.
function fakePlayer(failing: string[] = []) {
  const played: string[] = []
  const released: string[] = []
  let finish: (() => void) | null = null
  let stops = 0
  const player = {
    play(clip: string) {
      played.push(clip)
      if (failing.includes(clip)) return Promise.reject(new Error('NotAllowedError'))
      return new Promise<void>((resolve) => (finish = resolve))
    },
    stop() {
      stops += 1
      finish?.()
    },
    release: (clip: string) => released.push(clip),
  }
  const end = async () => {
    const f = finish
    finish = null
    f?.()
    await new Promise((r) => setTimeout(r, 0))
  }
  return { player, played, released, end, stops: () => stops }
}
const settle = () => new Promise((r) => setTimeout(r, 0))

describe('ordered playback', () => {
  it('plays by number whatever order the audio arrives in, skipping a failed request', async () => {
    const f = fakePlayer()
    const queue = createOrderedPlayback(f.player)
    const round = queue.generation
    queue.arrived(2, 'two', round)
    queue.arrived(4, 'four', round)
    await settle()
    expect(f.played).toEqual([])
    queue.arrived(1, 'one', round)
    await settle()
    expect(f.played).toEqual(['one'])
    await f.end()
    expect(f.played).toEqual(['one', 'two'])
    queue.failed(3, round)
    await f.end()
    expect(f.played).toEqual(['one', 'two', 'four'])
  })

  it('moves past a clip that cannot play', async () => {
    const f = fakePlayer(['one'])
    const queue = createOrderedPlayback(f.player)
    queue.arrived(1, 'one', 0)
    queue.arrived(2, 'two', 0)
    await settle()
    expect(f.played).toEqual(['one', 'two'])
  })

  it('a reset stops playback, frees pending clips and drops audio of the earlier round', async () => {
    const f = fakePlayer()
    const queue = createOrderedPlayback(f.player)
    const old = queue.generation
    queue.arrived(1, 'one', old)
    queue.arrived(3, 'three', old)
    await settle()
    queue.reset()
    expect(f.stops()).toBe(1)
    expect(f.released).toContain('three')
    queue.arrived(2, 'late', old)
    expect(f.released).toContain('late')
    const fresh = queue.generation
    queue.arrived(1, 'again', fresh)
    await settle()
    expect(f.played).toEqual(['one', 'again'])
  })
})

describe('narrator slot', () => {
  it('holds one owner at a time and frees only for its owner', () => {
    const a = Symbol('a')
    const b = Symbol('b')
    expect(narratorSlot.claim(a)).toBe(true)
    expect(narratorSlot.claim(b)).toBe(false)
    narratorSlot.release(b)
    expect(narratorSlot.holds(a)).toBe(true)
    narratorSlot.release(a)
    expect(narratorSlot.claim(b)).toBe(true)
    narratorSlot.release(b)
  })
})
