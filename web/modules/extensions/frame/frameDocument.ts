// The documents of an extension frame. The bundle's frame sits inside a
// wrapper of ours; the wrapper's policy lets the bundle's frame hold no other
// document, so the bundle cannot navigate its own frame away with data in the
// address. Neither document has an origin of its own, no network access and no
// way to the page but its one port.

export interface FrameOrigins {
  /** Where the page's own assets come from (the frame's scripts and styles). */
  asset: string
  /** The workspace, for images the bundle shows. */
  workspace: string | null
}

const attr = (text: string) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;')

// A source expression must not smuggle another directive in.
function source(origin: string | null): string {
  if (!origin) return ''
  try {
    const url = new URL(origin)
    return url.origin === 'null' ? `${url.protocol}//${url.host}` : url.origin
  } catch {
    return ''
  }
}

export function framePolicy({ asset, workspace }: FrameOrigins): string {
  const a = source(asset)
  const w = source(workspace)
  return [
    "default-src 'none'",
    `script-src ${a}/ext-frame/ blob:`,
    `style-src ${a}/ext-frame/ 'unsafe-inline'`,
    `img-src ${a} data: blob:${w ? ` ${w}` : ''}`,
    `font-src ${a} data:`,
    `media-src ${a} data: blob:`,
    "connect-src 'none'",
    'worker-src blob:',
    "frame-src 'none'",
    "child-src 'none'",
    "object-src 'none'",
    "base-uri 'none'",
    "form-action 'none'",
    "manifest-src 'none'",
  ].join('; ')
}

const SANDBOX = 'allow-scripts allow-forms'

// The shared libraries are a megabyte of script to run in every frame; a
// bundle that never names them does not pay for them.
const HOST_LIB_NAMES = /\b(ApexCharts|VaskEditor)\b/

export const usesHostLibs = (bundleText: string) => HOST_LIB_NAMES.test(bundleText)

// The page's look a bundle may build on: the widget library's classes and the
// two icon fonts module icons name. Like the libraries, each sheet is parsed
// into a frame only when the bundle's text names its classes; a class name a
// bundle puts together still holds its prefix.
const STYLE_SHEETS: [string, RegExp][] = [
  ['widgets.css', /\bv-[a-z]/],
  ['mdi.css', /\bmdi(-|\b)/],
  ['fa.css', /\bfa(-[a-z]|[srlbd]?\b)/],
]

export const styleSheetsFor = (bundleText: string): string[] =>
  STYLE_SHEETS.filter(([, names]) => names.test(bundleText)).map(([sheet]) => sheet)

/** The bundle's own document: the style sheets, the frame's copies of the shared libraries when wanted, the shim and an empty host element. */
export function bundleDocument(origins: FrameOrigins, hostLibs = true, sheets: string[] = []): string {
  const a = source(origins.asset)
  return (
    '<!doctype html><html><head><meta charset="utf-8">' +
    `<meta http-equiv="Content-Security-Policy" content="${attr(framePolicy(origins))}">` +
    sheets.map((sheet) => `<link rel="stylesheet" href="${attr(`${a}/ext-frame/${sheet}`)}">`).join('') +
    // The widget sheet makes the page scroll always; a frame scrolls only when it must.
    '<style>html,body{margin:0;height:100%;background:transparent}html{overflow-y:auto}#ext-host{min-height:100%}</style>' +
    '</head><body><div id="ext-host"></div>' +
    (hostLibs ? `<script src="${attr(`${a}/ext-frame/host-libs.js`)}"></script>` : '') +
    `<script src="${attr(`${a}/ext-frame/shim.js`)}"></script>` +
    '</body></html>'
  )
}

/** The wrapper: the same policy, no script of its own, and the bundle's frame. */
export function wrapperDocument(origins: FrameOrigins, hostLibs = true, sheets: string[] = []): string {
  return (
    '<!doctype html><html><head><meta charset="utf-8">' +
    `<meta http-equiv="Content-Security-Policy" content="${attr(framePolicy(origins))}">` +
    '<style>html,body{margin:0;height:100%;overflow:hidden}iframe{border:0;width:100%;height:100%;display:block}</style>' +
    '</head><body>' +
    `<iframe sandbox="${SANDBOX}" allow="" referrerpolicy="no-referrer" srcdoc="${attr(bundleDocument(origins, hostLibs, sheets))}"></iframe>` +
    '</body></html>'
  )
}

export function createWrapperFrame(origins: FrameOrigins, title: string, hostLibs = true, sheets: string[] = []): HTMLIFrameElement {
  const frame = document.createElement('iframe')
  frame.setAttribute('sandbox', SANDBOX)
  frame.setAttribute('allow', '')
  frame.setAttribute('referrerpolicy', 'no-referrer')
  frame.setAttribute('data-extension-frame', '')
  frame.title = title
  frame.style.cssText = 'border:0;width:100%;height:100%;display:block;background:transparent'
  frame.srcdoc = wrapperDocument(origins, hostLibs, sheets)
  return frame
}
