import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick, reactive } from 'vue'
import { mapResizeObserver } from './mapResizeObserver'

const charts = vi.hoisted(() => ({
  made: [] as Array<Record<string, unknown>>,
  failRender: false,
  // When set, a drawing waits until the test calls it.
  held: null as null | { finish?: () => void },
  events: [] as string[],
}))

vi.mock('apexcharts', () => ({
  default: class {
    options: unknown
    updateSeries = vi.fn()
    updateOptions = vi.fn()
    destroy = vi.fn(() => charts.events.push('destroy'))
    constructor(_element: Element, options: unknown) {
      this.options = options
      charts.made.push(this as unknown as Record<string, unknown>)
    }
    render() {
      charts.events.push('draw')
      if (charts.held) {
        const held = charts.held
        return new Promise<void>((resolve) => (held.finish = () => (charts.events.push('drawn'), resolve())))
      }
      return charts.failRender ? Promise.reject(new Error('no layout')) : Promise.resolve()
    }
  },
}))

afterEach(() => {
  charts.made.length = 0
  charts.failRender = false
  charts.held = null
  charts.events.length = 0
  vi.restoreAllMocks()
  vi.unstubAllGlobals()
})

describe('chart wrapper', () => {
  async function mountChart(props: Record<string, unknown>) {
    const { mountView, until } = await import('../testing/mountView')
    const { default: SafeApexChart } = await import('./SafeApexChart.vue')
    const view = await mountView(SafeApexChart, props)
    await until(() => charts.made.length > 0, 'the chart')
    await new Promise((r) => setTimeout(r, 0))
    return view
  }

  it('draws with its type and size over the options’ chart part, and follows deep changes', async () => {
    const state = reactive({ series: [{ data: [1, 2] }], options: { chart: { id: 'sales', type: 'bar' }, xaxis: { categories: ['a'] } } })
    const view = await mountChart({
      type: 'area',
      height: 240,
      get series() {
        return state.series
      },
      get options() {
        return state.options
      },
    })
    const chart = charts.made[0] as {
      options: Record<string, unknown>
      updateSeries: ReturnType<typeof vi.fn>
      updateOptions: ReturnType<typeof vi.fn>
      destroy: ReturnType<typeof vi.fn>
    }
    expect(chart.options).toMatchObject({ chart: { id: 'sales', type: 'area', height: 240, width: '100%' }, series: [{ data: [1, 2] }] })
    state.series[0].data.push(3)
    state.options.xaxis.categories.push('b')
    await nextTick()
    expect(chart.updateSeries).toHaveBeenCalledWith([{ data: [1, 2, 3] }])
    expect(chart.updateOptions).toHaveBeenCalled()
    view.unmount()
    expect(chart.destroy).toHaveBeenCalled()
  })

  it('a chart taken down while it draws is destroyed once drawn, not in the middle', async () => {
    charts.held = {}
    const view = await mountChart({ series: [{ data: [1] }] })
    view.unmount()
    expect(charts.events).toEqual(['draw'])
    charts.held.finish!()
    await vi.waitFor(() => expect(charts.events).toHaveLength(3))
    expect(charts.events).toEqual(['draw', 'drawn', 'destroy'])
  })

  it('a chart that fails to draw is dropped and later changes reach nothing', async () => {
    charts.failRender = true
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const state = reactive({ series: [{ data: [1] }] })
    const view = await mountChart({
      get series() {
        return state.series
      },
    })
    const chart = charts.made[0] as { updateSeries: ReturnType<typeof vi.fn> }
    state.series[0].data.push(2)
    await nextTick()
    expect(chart.updateSeries).not.toHaveBeenCalled()
    view.unmount()
  })
})

describe('map resize observer', () => {
  function fakeObserver() {
    const observers: Array<{ callback: ResizeObserverCallback; observed: Element[] }> = []
    vi.stubGlobal(
      'ResizeObserver',
      class {
        observed: Element[] = []
        constructor(readonly callback: ResizeObserverCallback) {
          observers.push(this)
        }
        observe(element: Element) {
          this.observed.push(element)
        }
        unobserve() {}
        disconnect() {}
      },
    )
    const frames: Array<() => void> = []
    vi.stubGlobal('requestAnimationFrame', (f: () => void) => frames.push(f))
    vi.stubGlobal('cancelAnimationFrame', (id: number) => (frames[id - 1] = () => {}))
    const report = (width: number, height: number) =>
      observers[0].callback([{ contentRect: { width, height } } as ResizeObserverEntry], observers[0] as unknown as ResizeObserver)
    const runFrames = () => frames.splice(0).forEach((f) => f())
    return { observers, report, runFrames }
  }

  it('resizes the map once per new size, at the next frame, ignoring zero and unchanged sizes', () => {
    const { observers, report, runFrames } = fakeObserver()
    const map = { resize: vi.fn() }
    const element = document.createElement('div')
    expect(mapResizeObserver(element, () => map)).not.toBeNull()
    expect(observers[0].observed).toEqual([element])
    report(0, 300)
    report(400.4, 300.6)
    report(400, 301) // the same size once rounded
    report(500, 300) // replaces the frame still waiting
    runFrames()
    expect(map.resize).toHaveBeenCalledTimes(1)
    report(500, 300)
    runFrames()
    expect(map.resize).toHaveBeenCalledTimes(1)
  })

  it('gives no observer without an element or without the platform’s observer, and survives a failing map', () => {
    const { report, runFrames } = fakeObserver()
    expect(mapResizeObserver(null, () => null)).toBeNull()
    mapResizeObserver(document.createElement('div'), () => ({
      resize: () => {
        throw new Error('map is gone')
      },
    }))
    report(10, 10)
    expect(runFrames).not.toThrow()
    vi.stubGlobal('ResizeObserver', undefined)
    expect(mapResizeObserver(document.createElement('div'), () => null)).toBeNull()
  })
})
