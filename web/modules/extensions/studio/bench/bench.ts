// The code editor from the editor address to the first painted file: through
// the verifying loader (every file fetched, checked and run from a blob)
// against the editor's own loader taking the same files from the same
// address unchecked. Each side runs in a fresh page.
import { settings } from '@core/config/settings'
import { loadVerifiedMonaco, type MonacoApi } from '@core/editor/verifiedMonaco'

const MARK = 'bench_marker_key'
const TEXT = JSON.stringify(
  Object.fromEntries([[MARK, 'first line'], ...Array.from({ length: 200 }, (_, i) => [`key_${i}`, `value number ${i}`])]),
  null,
  2,
)

function stage(): HTMLElement {
  const el = document.createElement('div')
  el.className = 'stage'
  document.body.appendChild(el)
  return el
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()))

async function painted(el: HTMLElement) {
  while (!el.querySelector('.view-lines')?.textContent?.includes(MARK)) await nextFrame()
  await nextFrame()
}

function show(monaco: MonacoApi, el: HTMLElement) {
  monaco.editor.create(el, { value: TEXT, language: 'json', readOnly: true, minimap: { enabled: false }, theme: 'vs-dark' })
}

interface AmdRequire {
  (deps: string[], ok: (...modules: unknown[]) => void, fail: (error: unknown) => void): void
  config(options: Record<string, unknown>): void
}

async function unverified(): Promise<MonacoApi> {
  const base = settings.monacoBase
  const globals = window as unknown as Record<string, unknown>
  // The usual set-up for an editor on another origin: a worker that imports its main script.
  globals.MonacoEnvironment = {
    getWorkerUrl: () =>
      URL.createObjectURL(
        new Blob(
          [`self.MonacoEnvironment = { baseUrl: '${base.replace(/vs$/, '')}' }; importScripts('${base}/base/worker/workerMain.js');`],
          {
            type: 'text/javascript',
          },
        ),
      ),
  }
  await new Promise<void>((resolve, reject) => {
    const script = document.createElement('script')
    script.src = `${base}/loader.js`
    script.onload = () => resolve()
    script.onerror = reject
    document.head.appendChild(script)
  })
  const amd = globals.require as AmdRequire
  amd.config({ paths: { vs: base } })
  const main = await new Promise<MonacoApi>((resolve, reject) => amd(['vs/editor/editor.main'], (m) => resolve(m as MonacoApi), reject))
  // The language module after the editor, as the editor itself asks for it.
  await new Promise((resolve, reject) => amd(['vs/language/json/jsonMode'], resolve, reject))
  return main
}

async function timed(load: () => Promise<MonacoApi>): Promise<number> {
  const t0 = performance.now()
  const monaco = await load()
  const el = stage()
  show(monaco, el)
  await painted(el)
  return performance.now() - t0
}

;(window as unknown as { bench: unknown }).bench = {
  verified: () => timed(() => loadVerifiedMonaco('json')),
  unverified: () => timed(unverified),
}
