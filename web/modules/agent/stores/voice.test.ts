import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { toneInstructions, useVoiceStore, voiceForLocale, VOICE_STORAGE_KEY } from './voice'

beforeEach(() => {
  localStorage.clear()
  setActivePinia(createPinia())
})

describe('voice settings', () => {
  it('stores exactly the six settings, never the name, and reads them back', () => {
    const voice = useVoiceStore()
    voice.setUserName({ preferredName: '  Siobhan ', pronunciation: ' Shiv-awn ' })
    voice.update({ voice: 'ash', speed: 1.5, tone: 'calm' })
    voice.toggleEnabled()
    const stored = JSON.parse(localStorage.getItem(VOICE_STORAGE_KEY)!)
    expect(Object.keys(stored).sort()).toEqual(['autoLocale', 'enabled', 'model', 'speed', 'tone', 'voice'])
    expect([voice.userPreferredName, voice.userNamePronunciation]).toEqual(['Siobhan', 'Shiv-awn'])
    setActivePinia(createPinia())
    expect(useVoiceStore().$state).toMatchObject({ enabled: true, voice: 'ash', speed: 1.5, tone: 'calm', userPreferredName: '' })
  })

  it('falls back to the defaults for stored values of the wrong kind', () => {
    localStorage.setItem(VOICE_STORAGE_KEY, JSON.stringify({ enabled: 'yes', speed: -1, voice: '', model: 7 }))
    expect(useVoiceStore().$state).toMatchObject({
      enabled: false,
      autoLocale: true,
      voice: 'coral',
      model: 'gpt-4o-mini-tts',
      speed: 1.25,
    })
    localStorage.setItem(VOICE_STORAGE_KEY, '{broken')
    setActivePinia(createPinia())
    expect(useVoiceStore().tone).toBe('conversational')
  })

  it.each([
    ['en-GB', 'fable'],
    ['EN-gb', 'fable'],
    ['en-US', 'nova'],
    ['ja-JP', 'shimmer'],
    ['de-DE', 'nova'],
  ])('the voice for %s is %s', (locale, name) => {
    expect(voiceForLocale(locale)).toBe(name)
  })

  it('asks for speech with the tone text only for the model that takes one', () => {
    const voice = useVoiceStore()
    voice.update({ autoLocale: false, voice: 'ash', tone: 'upbeat' })
    expect(voice.speakRequest('Hi.', 'en-GB', 'panel')).toEqual({
      text: 'Hi.',
      voice: 'ash',
      model: 'gpt-4o-mini-tts',
      speed: 1.25,
      instructions: toneInstructions('upbeat', 'panel'),
    })
    voice.update({ model: 'tts-1', autoLocale: true })
    expect(voice.speakRequest('Hi.', 'ja-JP', 'panel')).toEqual({ text: 'Hi.', voice: 'shimmer', model: 'tts-1', speed: 1.25 })
    expect(toneInstructions('conversational', 'panel')).not.toBe(toneInstructions('conversational', 'composable'))
  })
})
