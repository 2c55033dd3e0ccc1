// The silent clip that unlocks playback: tried at each gesture until the
// engine lets it play, then never again.
import { afterEach, describe, expect, it, vi } from 'vitest'

afterEach(() => {
  vi.restoreAllMocks()
  vi.resetModules()
})

const notAllowed = () => Promise.reject(new DOMException('play() needs a user gesture', 'NotAllowedError'))
const settle = () => new Promise((r) => setTimeout(r, 0))

describe('the playback unlock', () => {
  it('tries again at the next gesture after a refusal, and plays no more once it has played', async () => {
    const { unlockOnFirstGesture } = await import('./audio')
    const play = vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementationOnce(notAllowed).mockResolvedValue(undefined)
    unlockOnFirstGesture()
    document.dispatchEvent(new KeyboardEvent('keydown'))
    await settle()
    expect(play).toHaveBeenCalledTimes(1)
    document.dispatchEvent(new MouseEvent('click'))
    await settle()
    expect(play).toHaveBeenCalledTimes(2)
    document.dispatchEvent(new Event('touchstart'))
    document.dispatchEvent(new MouseEvent('click'))
    await settle()
    expect(play).toHaveBeenCalledTimes(2)
  })

  it('once unlocked, a send or toggle plays no clip again and says so', async () => {
    const { unlockAudio } = await import('./audio')
    const play = vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementationOnce(notAllowed).mockResolvedValue(undefined)
    expect(await unlockAudio()).toBe(false)
    expect(await unlockAudio()).toBe(true)
    expect(await unlockAudio()).toBe(true)
    expect(play).toHaveBeenCalledTimes(2)
  })
})
