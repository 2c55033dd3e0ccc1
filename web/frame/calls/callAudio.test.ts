import { describe, expect, it } from 'vitest'
import { needCallAudio, useCallAudioContext } from './callAudio'
import { FakeAudioContext } from '../testing/fakeAudioContext'

describe('the call sounds', () => {
  it('are suspended while no call needs them, and run while any does', () => {
    const context = new FakeAudioContext()
    // A device that only waits for calls: the context it made stops at once.
    useCallAudioContext(context)
    expect(context.state).toBe('suspended')

    const ringing = {}
    const placed = {}
    needCallAudio(ringing, true)
    needCallAudio(placed, true)
    expect(context.state).toBe('running')
    needCallAudio(ringing, false)
    expect(context.state).toBe('running')
    needCallAudio(placed, false)
    expect(context.state).toBe('suspended')
    // Releasing twice asks nothing more.
    needCallAudio(placed, false)
    expect(context.asked).toEqual(['suspend', 'resume', 'suspend'])
  })

  it('run at once in a context made for a call already placed', () => {
    const placed = {}
    needCallAudio(placed, true)
    const context = new FakeAudioContext()
    context.state = 'suspended'
    useCallAudioContext(context)
    expect(context.state).toBe('running')
    needCallAudio(placed, false)
    expect(context.state).toBe('suspended')
  })
})
