import { describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import { mountView } from '../../core/testing/mountView'
import DashboardWidgetShell from './DashboardWidgetShell.vue'

async function shell() {
  const view = await mountView(DashboardWidgetShell, { title: 'Inbox', widgetId: 'inbox', description: 'Latest mail' })
  const card = view.find('widget-inbox')!
  const inner = card.querySelector<HTMLElement>('.widget-inner')!
  const click = async (testId: string) => {
    view.find(testId)!.click()
    await nextTick()
  }
  const turned = async (target: Element = inner) => {
    target.dispatchEvent(new Event('transitionend', { bubbles: true }))
    await nextTick()
  }
  return { view, card, click, turned }
}

describe('the widget card', () => {
  it('has its back side only while turning or turned, and keeps it until the turn back ends', async () => {
    const { view, card, click, turned } = await shell()
    expect(view.find('widget-visible')).toBeNull()
    expect(card.className).not.toMatch(/flipped|turning/)

    await click('widget-settings')
    expect(card.classList).toContain('flipped')
    expect(card.classList).toContain('turning')
    expect(view.find('widget-visible')).not.toBeNull()
    expect(card.textContent).toContain('Latest mail')
    await turned()
    expect(card.classList).not.toContain('turning')
    expect(view.find('widget-visible')).not.toBeNull()

    await click('widget-settings-close')
    expect(card.classList).not.toContain('flipped')
    // Still facing the user while it turns back.
    expect(view.find('widget-visible')).not.toBeNull()
    // A transition of something inside the card is not the turn.
    await turned(view.find('widget-visible')!)
    expect(view.find('widget-visible')).not.toBeNull()
    await turned()
    expect(view.find('widget-visible')).toBeNull()
    expect(card.className).not.toMatch(/flipped|turning/)
  })

  it('mounts no progress bar of its own, loading or not', async () => {
    // Each one measures the page as it mounts: a forced layout per widget.
    for (const loading of [false, true]) {
      const view = await mountView(DashboardWidgetShell, { title: 'Inbox', widgetId: 'inbox', loading })
      expect(view.find('widget-inbox')!.querySelector('.v-progress-linear')).toBeNull()
    }
  })
})
