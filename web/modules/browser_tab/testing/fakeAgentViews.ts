// Agent views for unit tests, behind the fake host: each view has an address
// and the page a test describes for it; reads run the page's wrapped script
// against a small stand-in of that page and answer by event, as the host does.
import type { FakeHost } from '@core/testing/fakeHost'

export interface FakePage {
  title?: string
  nodes?: unknown[]
  readyState?: string
  text?: string
  /** What window.__vask_action answers; may throw, as a page's own code can. */
  action?: (action: Record<string, unknown>) => unknown
}

export interface FakeView {
  url: string
  visible: boolean
  x: number
}

type Args = Record<string, unknown>

export class FakeAgentViews {
  readonly views = new Map<string, FakeView>()
  shield = false
  /** The page shown at an address. */
  site: (url: string) => FakePage = (url) =>
    url === 'about:blank' ? { nodes: [] } : { title: 'Page', nodes: [{ ref: 'e1', role: 'button', name: 'Go' }] }

  reset(): void {
    this.views.clear()
    this.shield = false
    this.site = new FakeAgentViews().site
  }

  commands(): Record<string, (args: Args, host: FakeHost) => unknown> {
    const tabOf = (args: Args) => (typeof args.tab === 'string' && args.tab ? args.tab : '0')
    return {
      agent_browser_embed: (args) => {
        const tab = tabOf(args)
        if (!this.views.has(tab) && this.views.size >= 6) throw 'tab limit reached (6)'
        this.views.set(tab, { url: String(args.url), visible: true, x: Number(args.x) })
        return null
      },
      open_agent_browser: (args) => {
        const view = this.views.get(tabOf(args))
        if (view) view.url = String(args.url)
        return null
      },
      agent_browser_set_active: (args) => {
        for (const [tab, view] of this.views) view.visible = tab === args.tab
        return null
      },
      agent_browser_set_visible: (args) => {
        for (const [tab, view] of this.views) if (args.tab === undefined || args.tab === tab) view.visible = args.visible === true
        return null
      },
      agent_browser_set_bounds: () => null,
      agent_browser_shield: (args) => {
        this.shield = args.show === true
        return null
      },
      close_agent_browser: (args) => {
        this.views.delete(tabOf(args))
        return null
      },
      close_all_agent_browser: () => {
        this.views.clear()
        this.shield = false
        return null
      },
      agent_browser_read: (args, host) => {
        const view = this.views.get(tabOf(args))
        if (!view) throw 'agent-browser webview not open'
        const result = this.evaluate(String(args.js), view)
        setTimeout(() => host.emit('agent-browser:result', { reqId: args.reqId, result }), 0)
        return null
      },
    }
  }

  /** Runs the script against the page at the view's address; the text the host would send back. */
  evaluate(js: string, view: FakeView): string {
    const page = this.site(view.url)
    const href = view.url
    const window = {
      __vask_snapshot: () => ({ url: href, title: page.title ?? '', nodes: page.nodes ?? [] }),
      __vask_action: (a: Record<string, unknown>) => (page.action ? page.action(a) : { ok: true, url: href }),
    }
    const document = { readyState: page.readyState ?? 'complete', title: page.title ?? '', body: { innerText: page.text ?? '' } }
    const value = new Function('window', 'document', 'location', `return (${js})`)(window, document, { href }) as unknown
    if (value === undefined || value === null) return ''
    return typeof value === 'string' ? value : JSON.stringify(value)
  }
}
