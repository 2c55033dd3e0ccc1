// Spoken clips played strictly in the order they were asked for, whatever
// order their audio arrives in, and the one chat panel allowed to speak.

export interface ClipPlayer<Clip> {
  /** Resolves when the clip has finished; rejects when it cannot play. */
  play(clip: Clip, seq: number): Promise<void>
  /** Stops what is playing now. */
  stop(): void
  /** Frees a clip that will not be played. */
  release?(clip: Clip): void
}

export function createOrderedPlayback<Clip>(player: ClipPlayer<Clip>) {
  let generation = 0
  let expected = 1
  // the round whose clip is playing; a reset mid-clip must not free the next round
  let busy = -1
  const ready = new Map<number, Clip | null>()

  async function pump() {
    const mine = generation
    if (busy === mine) return
    while (ready.has(expected)) {
      const clip = ready.get(expected) ?? null
      ready.delete(expected)
      const seq = expected
      expected += 1
      if (clip === null) continue
      busy = mine
      try {
        await player.play(clip, seq)
      } catch {
        // a clip that cannot play is skipped, the next one goes on
      } finally {
        player.release?.(clip)
        if (busy === mine) busy = -1
      }
      if (mine !== generation) return
    }
  }

  return {
    /** The current round; audio asked for in an earlier round is dropped. */
    get generation() {
      return generation
    },
    /** The audio of clip `seq` has arrived. */
    arrived(seq: number, clip: Clip, round: number) {
      if (round !== generation || seq < expected) {
        player.release?.(clip)
        return
      }
      ready.set(seq, clip)
      void pump()
    },
    /** Clip `seq` will never come; playback moves past it. */
    failed(seq: number, round: number) {
      if (round !== generation || seq < expected) return
      ready.set(seq, null)
      void pump()
    },
    /** Stops playing and forgets everything pending; numbering starts at 1 again. */
    reset() {
      generation += 1
      expected = 1
      for (const clip of ready.values()) if (clip !== null) player.release?.(clip)
      ready.clear()
      busy = -1
      player.stop()
    },
  }
}

// ---- the narrator slot ----------------------------------------------------------

let narrator: symbol | null = null

export const narratorSlot = {
  /** Takes the slot when it is free; true when `owner` holds it afterwards. */
  claim(owner: symbol): boolean {
    if (narrator === null) narrator = owner
    return narrator === owner
  },
  holds: (owner: symbol) => narrator === owner,
  release(owner: symbol) {
    if (narrator === owner) narrator = null
  },
}
