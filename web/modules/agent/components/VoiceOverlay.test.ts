// The call overlay: the orb follows the level within its bounds, the status
// line follows the call, and only two lines are shown.
import { afterEach, describe, expect, it } from 'vitest'
import { mergeExtensionMessages } from '@core/i18n'
import { mountView, type MountedView } from '@core/testing/mountView'
import enUS from '../lang/en-US.json'
import VoiceOverlay from './VoiceOverlay.vue'

mergeExtensionMessages(enUS)
let view: MountedView | null = null
afterEach(() => {
  view?.unmount()
  view = null
})

const base = { connecting: false, status: '', level: 0, muted: false, lines: [], live: '', notice: '', active: true }
const lines = [
  { role: 'user', content: 'one' },
  { role: 'assistant', content: 'two' },
  { role: 'user', content: 'three' },
]

describe('the voice overlay', () => {
  it.each([
    [0, 'scale(1)'],
    [0.2, 'scale(1.14)'],
    [1, 'scale(1.4)'],
  ])('scales the orb for level %s to %s', async (level, transform) => {
    view = await mountView(VoiceOverlay, { ...base, level })
    expect(view.find('voice-orb')!.style.transform).toBe(transform)
  })

  it.each([
    [{ connecting: true, status: 'listening' }, 'Connecting…'],
    [{ status: 'listening' }, 'Listening…'],
    [{ status: 'speaking' }, 'Speaking…'],
    [{}, ''],
  ])('shows the status line for %o', async (state, text) => {
    view = await mountView(VoiceOverlay, { ...base, ...state })
    expect(view.text('voice-status')).toBe(text)
  })

  it.each([
    ['the last two finished lines', { lines }, ['two', 'three']],
    ['the live line under the last one while speaking', { lines, status: 'speaking', live: 'four' }, ['three', 'four']],
    ['the finished lines while listening with a live rest', { lines, status: 'listening', live: 'four' }, ['two', 'three']],
  ])('shows %s', async (_what, state, shown) => {
    view = await mountView(VoiceOverlay, { ...base, ...state })
    const texts = [...view.root.querySelectorAll('[data-testid="voice-line"]')].map((e) => e.textContent?.trim())
    expect(texts).toEqual(shown)
  })

  it('shows only the notice once the call is over', async () => {
    view = await mountView(VoiceOverlay, { ...base, active: false, notice: 'Voice connection failed.' })
    expect(view.find('voice-orb')).toBeNull()
    expect(view.text('voice-notice')).toBe('Voice connection failed.')
  })
})
