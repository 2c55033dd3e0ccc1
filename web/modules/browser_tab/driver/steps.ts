// What the loop makes of the planner's answers before anything reaches the
// host: refs, addresses and scripts are checked here, never spliced raw.

export interface DriverAction {
  kind: string
  ref: unknown
  text: unknown
  value: unknown
  scrollX: number
  scrollY: number
}

export type InteractArgs = Record<string, unknown>

const REF = /^e[0-9]{1,6}$/

/** The page action for a browserInteract step. */
export function toDriverAction(args: InteractArgs | null | undefined): DriverAction {
  const a = args ?? {}
  const value = a.value
  return {
    kind: typeof a.action === 'string' && a.action ? a.action : 'click',
    ref: a.ref,
    text: value !== undefined && value !== null ? value : a.text,
    value,
    scrollX: 0,
    scrollY: a.direction === 'up' ? -600 : 600,
  }
}

/**
 * The script that carries out an action, or null when its ref is not one the
 * snapshot hands out: the page driver puts refs into a selector.
 */
export function actionScript(action: DriverAction): string | null {
  if (action.ref !== undefined && action.ref !== null && action.ref !== '') {
    if (typeof action.ref !== 'string' || !REF.test(action.ref)) return null
  }
  return 'window.__vask_action(' + JSON.stringify(action) + ')'
}

/** The address when the agent views may go there: parsed http(s), or about:blank. */
export function allowedUrl(url: unknown): string | null {
  if (typeof url !== 'string') return null
  if (url === 'about:blank') return url
  let parsed: URL
  try {
    parsed = new URL(url)
  } catch {
    return null
  }
  return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? parsed.href : null
}

const ADDRESS = /\b(?:https?:\/\/)?(?:[a-z0-9-]+\.)+[a-z]{2,}(?:\/\S*)?/i

/** Where a session's first tab starts: the first address named in the task, else about:blank. */
export function startAddressOf(task: string): string {
  const match = ADDRESS.exec(task ?? '')
  if (!match) return 'about:blank'
  const text = /^https?:\/\//i.test(match[0]) ? match[0] : 'https://' + match[0]
  return allowedUrl(text) ?? 'about:blank'
}

/**
 * The steer text left after a request that carried `sent`: exactly that text
 * (and the line break after it) goes; anything typed meanwhile stays.
 */
export function consumeSteer(current: string, sent: string): string {
  if (!sent || !current.startsWith(sent)) return current
  const rest = current.slice(sent.length)
  if (rest === '') return ''
  return rest.startsWith('\n') ? rest.slice(1) : current
}

/** Appends one steer line to the pending text. */
export function appendSteer(current: string, line: string): string {
  const text = line.trim()
  if (!text) return current
  return current ? current + '\n' + text : text
}

/** The read of the page's title, address and text for an extract step. */
export const EXTRACT_SCRIPT =
  '({title: document.title, url: location.href, ' +
  "text: (document.body ? document.body.innerText : '').replace(/\\n{3,}/g, '\\n\\n').slice(0, 6000)})"

/** What an extract step sends to the planner once. */
export function extractedText(read: unknown): string {
  const r = (read && typeof read === 'object' ? read : {}) as { title?: unknown; url?: unknown; text?: unknown }
  const text = typeof r.text === 'string' ? r.text : ''
  if (!text) return '(no readable text on the page)'
  return '# ' + String(r.title ?? '') + '\n(' + String(r.url ?? '') + ')\n' + text
}

/** The failure an action read reports, or null when it went well. */
export function actionError(result: unknown): string | null {
  // A read that timed out, or a page without the driver, tells nothing: no success.
  if (result === null || result === undefined || result === '') return 'action result missing'
  if (typeof result !== 'object') return 'action failed'
  const r = result as { ok?: unknown; error?: unknown }
  if (r.ok === true) return null
  if (typeof r.error === 'string' && r.error) return r.error
  return r.ok === false ? 'action failed' : null
}
