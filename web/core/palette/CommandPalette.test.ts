// The palette as the user meets it: opened by its page event, typed into,
// moved through with the arrow keys and run with Enter.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { createMemoryHistory, type Router } from 'vue-router'
import { FakeHost } from '../testing/fakeHost'

vi.mock('../page', () => ({ reloadPage: vi.fn() }))

new FakeHost().install()
const { mountView, until } = await import('../testing/mountView')
const { freshPinia } = await import('../testing/pinia')
const { createAppRouter } = await import('../router')
const { useDesktopStore } = await import('../stores/desktop')
const { useTenantStore } = await import('../stores/tenant')
const { unbindWorkspace } = await import('../http/globalClient')
const { default: CommandPalette } = await import('./CommandPalette.vue')

let router: Router
let view: Awaited<ReturnType<typeof mountView>>

beforeEach(async () => {
  new FakeHost().install()
  const pinia = freshPinia()
  router = createAppRouter(createMemoryHistory())
  await useDesktopStore().addWorkspace({ domain: 'acme.tenant.test', token: 'tok', name: 'Acme' })
  await router.push('/')
  view = await mountView(CommandPalette, {}, { router, pinia })
})
afterEach(() => {
  view.unmount()
  unbindWorkspace()
})

const open = async () => {
  window.dispatchEvent(new Event('vask:command-palette'))
  await until(() => view.find('palette-query'), 'the palette')
}
const input = () => view.find('palette-query')!.querySelector('input')!
const type = async (text: string) => {
  input().value = text
  input().dispatchEvent(new Event('input'))
  await nextTick()
}
const keydown = async (key: string) => {
  input().dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }))
  await nextTick()
}
const activeItem = () => document.querySelector('[data-testid^="palette-item-"].v-list-item--active')?.getAttribute('data-testid')
const itemIds = () => [...document.querySelectorAll('[data-testid^="palette-item-"]')].map((e) => e.getAttribute('data-testid'))

describe('desktop command palette', () => {
  it('opens with the first item selected, filters as typed, and shows no results', async () => {
    await open()
    expect(input().getAttribute('placeholder')).toBe('Search')
    expect(activeItem()).toBe('palette-item-home')
    await type('tenant')
    expect(itemIds()).toEqual(['palette-item-workspace-acme.tenant.test', 'palette-item-add-workspace'])
    expect(activeItem()).toBe('palette-item-workspace-acme.tenant.test')
    await type('zzz')
    expect(view.text('palette-empty')).toBe('No results')
  })

  it('moves within the list with the arrow keys and runs the selected item with Enter', async () => {
    await open()
    await keydown('ArrowUp')
    expect(activeItem()).toBe('palette-item-home')
    await keydown('ArrowDown')
    await keydown('ArrowDown')
    expect(activeItem()).toBe('palette-item-files')
    await keydown('Enter')
    await until(() => router.currentRoute.value.name === 'local-files', 'the files view')
    await until(() => !view.find('palette-query'), 'the palette to close')
  })

  it('neither opens nor runs anything while the screen is locked', async () => {
    useTenantStore().$patch({ screenLocked: true })
    window.dispatchEvent(new Event('vask:command-palette'))
    await new Promise((r) => setTimeout(r, 50))
    expect(view.find('palette-query')).toBeNull()
  })
})
