import { afterEach, describe, expect, it, vi } from 'vitest'
import { createApp, defineComponent } from 'vue'
import { useLazyCells } from './lazyCells'

// An intersection observer the test drives, and cells placed where the test says.
let observed: { callback: IntersectionObserverCallback; targets: Element[] }
class FakeObserver {
  constructor(callback: IntersectionObserverCallback) {
    observed = { callback, targets: [] }
  }
  observe(target: Element) {
    observed.targets.push(target)
  }
  disconnect() {}
}

function cells(ids: string[]) {
  let lazy!: ReturnType<typeof useLazyCells>
  const app = createApp(defineComponent({ setup: () => ((lazy = useLazyCells('moving')), () => null) }))
  app.mount(document.createElement('div'))
  const tops = new Map<string, number>()
  const elements = new Map(
    ids.map((id) => {
      const element = document.createElement('div')
      document.body.append(element)
      element.getBoundingClientRect = () => ({ top: tops.get(id) ?? 0, bottom: (tops.get(id) ?? 0) + 160 }) as DOMRect
      lazy.observe(id, element)
      return [id, element]
    }),
  )
  /** Places the cells (top edges; the window is 0 to 900) and tells the observer which are in view. */
  const place = (at: Record<string, number>) => {
    for (const [id, top] of Object.entries(at)) tops.set(id, top)
    const entries = [...elements].map(([id, target]) => ({ target, isIntersecting: (tops.get(id) ?? 0) < 900 }))
    observed.callback(entries as unknown as IntersectionObserverEntry[], {} as IntersectionObserver)
  }
  /** Moves cells without a word from the observer, which can lag a frame behind. */
  const move = (at: Record<string, number>) => Object.entries(at).forEach(([id, top]) => tops.set(id, top))
  return { lazy, place, move, element: (id: string) => elements.get(id)!, unmount: () => app.unmount() }
}

// Two frames pass: the composable waits that long after a widget has loaded.
const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))

afterEach(() => {
  vi.unstubAllGlobals()
  document.body.replaceChildren()
})

describe('the dashboard’s lazy cells', () => {
  it('mount the cells in view, and none that comes into view while a shown widget still loads', async () => {
    vi.stubGlobal('IntersectionObserver', FakeObserver)
    vi.stubGlobal('innerHeight', 900)
    const { lazy, place, move, unmount } = cells(['top', 'middle', 'below'])
    place({ top: 0, middle: 400, below: 1200 })
    expect([...lazy.shown]).toEqual(['top', 'middle'])

    // The first widgets are short while they load: the last cell is in view for that moment only.
    lazy.report('top', true)
    lazy.report('middle', false)
    place({ below: 600 })
    expect(lazy.shown.has('below')).toBe(false)
    // Loaded, the first widget pushes it down before the observer has said so.
    move({ below: 1300 })
    lazy.report('top', false)
    await frames()
    expect(lazy.shown.has('below')).toBe(false)

    // Once every shown widget has loaded, a cell in view mounts.
    place({ below: 800 })
    expect(lazy.shown.has('below')).toBe(true)
    unmount()
  })

  it('mount a cell still in view once the widgets above have loaded, unless it is sliding', async () => {
    vi.stubGlobal('IntersectionObserver', FakeObserver)
    vi.stubGlobal('innerHeight', 900)
    const { lazy, place, element, unmount } = cells(['top', 'below'])
    place({ top: 0, below: 1200 })
    lazy.report('top', true)
    place({ below: 500 })
    // A widget that has not reported yet counts as loading too.
    expect(lazy.shown.has('below')).toBe(false)

    const slide = document.createElement('div')
    slide.className = 'moving'
    document.body.append(slide)
    slide.append(element('below'))
    lazy.report('top', false)
    await frames()
    expect(lazy.shown.has('below')).toBe(false)
    // The slide ends where the cell is still in view.
    document.body.append(element('below'))
    document.dispatchEvent(new Event('transitionend'))
    expect(lazy.shown.has('below')).toBe(true)
    unmount()
  })

  it('mount the cells in view once the user scrolls, loading or not', () => {
    vi.stubGlobal('IntersectionObserver', FakeObserver)
    vi.stubGlobal('innerHeight', 900)
    const { lazy, place, unmount } = cells(['top', 'below'])
    place({ top: 0, below: 1200 })
    lazy.report('top', true)
    place({ top: -700, below: 300 })
    expect(lazy.shown.has('below')).toBe(false)
    document.dispatchEvent(new Event('scroll'))
    expect(lazy.shown.has('below')).toBe(true)
    unmount()
  })

  it('mount every cell where the page has no intersection observer', () => {
    vi.stubGlobal('IntersectionObserver', undefined)
    const { lazy, unmount } = cells(['a', 'b'])
    expect([...lazy.shown]).toEqual(['a', 'b'])
    unmount()
  })
})
