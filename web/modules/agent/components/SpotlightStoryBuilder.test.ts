// The story builder's domain choice: the limit the story options set holds
// however many domains are clicked.
import { afterEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import { mergeExtensionMessages } from '@core/i18n'
import { freshPinia } from '@core/testing/pinia'
import { mountView, type MountedView } from '@core/testing/mountView'
import enUS from '../lang/en-US.json'
import { defaultOptions, useGenerativeUIStore } from '../stores/generativeUI'
import SpotlightStoryBuilder from './SpotlightStoryBuilder.vue'

mergeExtensionMessages(enUS)
let view: MountedView | null = null
afterEach(() => {
  view?.unmount()
  view = null
})

describe('the story builder', () => {
  it('adds no domain past the limit: of 13 clicked, the first 12 are chosen', async () => {
    const pinia = freshPinia()
    const extensions = Object.fromEntries(Array.from({ length: 13 }, (_, i) => [`domain${i + 1}`, { bundle: `domain${i + 1}` }]))
    useGenerativeUIStore(pinia).story.options = { ...defaultOptions(), extensions, max_sections: 12 }
    view = await mountView(SpotlightStoryBuilder, {}, { pinia })
    const domains = () => [...document.querySelectorAll<HTMLElement>('[data-testid="story-domain"]')]
    expect(domains()).toHaveLength(13)
    for (const domain of domains()) {
      domain.click()
      await nextTick()
    }
    expect(document.body.textContent).toContain('12 domains selected')
    expect(domains().map((d) => d.dataset.selected)).toEqual([...Array(12).fill('true'), 'false'])
  })
})
