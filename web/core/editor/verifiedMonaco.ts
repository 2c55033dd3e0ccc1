// The code editor, fetched at run time from the build's editor address and
// run only as verified bytes: every file (the loader, the editor, its texts,
// style sheet and font, the language modules and the workers) is fetched,
// checked against the digest list made from the registry package at build
// time, and run from a blob. The editor's own loader asks for its files
// through a script address hook; an address that was not verified gets one
// that cannot load, so nothing unverified ever runs. Any mismatch or missing
// file rejects the load, and the caller shows the text without the editor.
import type * as Monaco from 'monaco-editor'
import { settings } from '@core/config/settings'
import { matchesIntegrity } from '@core/security/integrity'
import DIGESTS from './monacoDigests.json'

export type MonacoApi = typeof Monaco
export type EditorLanguage = 'json' | 'javascript' | 'markdown' | 'php' | 'html' | 'css' | 'plaintext'

export class EditorUnavailable extends Error {}

const DIGEST_LIST = DIGESTS.files as Record<string, string>

const CORE_FILES = [
  'loader.js',
  'editor/editor.main.js',
  'editor/editor.main.nls.js',
  'editor/editor.main.css',
  'base/browser/ui/codicons/codicon/codicon.ttf',
  'base/worker/workerMain.js',
  'base/common/worker/simpleWorker.nls.js',
]
const LANGUAGE_FILES: Record<EditorLanguage, string[]> = {
  json: ['language/json/jsonMode.js', 'language/json/jsonWorker.js'],
  javascript: [
    'basic-languages/javascript/javascript.js',
    'basic-languages/typescript/typescript.js',
    'language/typescript/tsMode.js',
    'language/typescript/tsWorker.js',
  ],
  markdown: ['basic-languages/markdown/markdown.js'],
  php: ['basic-languages/php/php.js'],
  html: ['basic-languages/html/html.js', 'language/html/htmlMode.js', 'language/html/htmlWorker.js'],
  css: ['basic-languages/css/css.js', 'language/css/cssMode.js', 'language/css/cssWorker.js'],
  plaintext: [],
}
// The worker module each worker label loads beside the editor worker.
const WORKER_MODULES: Record<string, string> = {
  json: 'language/json/jsonWorker.js',
  css: 'language/css/cssWorker.js',
  scss: 'language/css/cssWorker.js',
  less: 'language/css/cssWorker.js',
  html: 'language/html/htmlWorker.js',
  handlebars: 'language/html/htmlWorker.js',
  razor: 'language/html/htmlWorker.js',
  typescript: 'language/typescript/tsWorker.js',
  javascript: 'language/typescript/tsWorker.js',
}
const TYPES: Record<string, string> = { js: 'text/javascript', css: 'text/css', ttf: 'font/ttf' }
// A blob address that names nothing: a script given it fails to load.
const REFUSED = 'blob:null/unverified'

/** The language the viewer highlights a file with, by its ending. */
export function editorLanguage(path: string): EditorLanguage {
  const ending = /\.([a-z0-9]+)$/i.exec(path)?.[1]?.toLowerCase()
  const byEnding: Record<string, EditorLanguage> = {
    json: 'json',
    js: 'javascript',
    md: 'markdown',
    php: 'php',
    html: 'html',
    css: 'css',
  }
  return (ending && byEnding[ending]) || 'plaintext'
}

interface AmdRequire {
  (deps: string[], ok: (...modules: unknown[]) => void, fail: (error: unknown) => void): void
  config(options: Record<string, unknown>): void
}

class VerifiedEditor {
  private readonly blobs = new Map<string, Promise<string>>()
  private readonly ready = new Map<string, string>()
  private readonly refused: string[] = []
  private started: Promise<MonacoApi> | null = null

  constructor(private readonly base: string) {}

  /** The blob address of one verified file; rejects on a missing or changed file. */
  file(path: string): Promise<string> {
    let blob = this.blobs.get(path)
    if (!blob) {
      blob = this.fetchVerified(path)
      this.blobs.set(path, blob)
      // A failed file may be asked for again later; it is never kept.
      blob.catch(() => this.blobs.delete(path))
    }
    return blob
  }

  private async fetchVerified(path: string): Promise<string> {
    const digest = DIGEST_LIST[path]
    if (!digest) throw new EditorUnavailable(`Not an editor file: ${path}`)
    let bytes: ArrayBuffer
    try {
      const res = await fetch(`${this.base}/${path}`, { credentials: 'omit', cache: 'no-store' })
      if (!res.ok) throw new EditorUnavailable(`Editor file ${path}: HTTP ${res.status}`)
      bytes = await res.arrayBuffer()
    } catch (error) {
      throw error instanceof EditorUnavailable ? error : new EditorUnavailable(`Editor file ${path} could not be fetched`)
    }
    if (!(await matchesIntegrity(bytes, digest))) throw new EditorUnavailable(`Editor file ${path} does not match its digest`)
    const type = TYPES[path.slice(path.lastIndexOf('.') + 1)] ?? 'application/octet-stream'
    const url = URL.createObjectURL(new Blob([bytes], { type }))
    this.ready.set(path, url)
    return url
  }

  private pathOf(address: string): string | null {
    const prefix = `${this.base}/`
    return address.startsWith(prefix) ? address.slice(prefix.length) : null
  }

  /** The editor's script address hook: verified files only. */
  private scriptAddress(address: string): string {
    const path = this.pathOf(String(address))
    const blob = path === null ? undefined : this.ready.get(path)
    if (blob) return blob
    this.refused.push(String(address))
    return REFUSED
  }

  private workerSource(label: string): string {
    const paths = ['base/worker/workerMain.js', 'base/common/worker/simpleWorker.nls.js', WORKER_MODULES[label]].filter(Boolean)
    const table: Record<string, string> = {}
    for (const path of paths) {
      const blob = this.ready.get(path)
      if (blob) table[`${this.base}/${path}`] = blob
    }
    // Inside the worker the editor's loader asks for its modules through
    // importScripts (or fetch for its own origin): both answer verified blobs only.
    return `self.MonacoEnvironment = { baseUrl: ${JSON.stringify(this.base.replace(/vs$/, ''))} };
const verified = ${JSON.stringify(table)};
const pick = (address) => {
  const blob = verified[String(address)];
  if (!blob) throw new Error('Unverified editor file: ' + address);
  return blob;
};
const importVerified = self.importScripts.bind(self);
const fetchAny = self.fetch.bind(self);
self.importScripts = (...addresses) => importVerified(...addresses.map(pick));
self.fetch = (address, init) => {
  try {
    return fetchAny(pick(address), init);
  } catch (error) {
    return Promise.reject(error);
  }
};
self.importScripts(${JSON.stringify(`${this.base}/base/worker/workerMain.js`)});
`
  }

  private runScript(url: string): Promise<void> {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script')
      script.src = url
      script.onload = () => resolve()
      script.onerror = () => reject(new EditorUnavailable('The editor loader did not run'))
      document.head.appendChild(script)
    })
  }

  private async start(): Promise<MonacoApi> {
    const [loader, , , css, font] = await Promise.all(CORE_FILES.map((path) => this.file(path)))
    // The style sheet is ours to add, with the font pointing at its verified copy.
    const sheet = await (await fetch(css!)).text()
    const style = document.createElement('style')
    style.dataset.editorStyles = DIGESTS.version
    style.textContent = sheet.replace(/url\(\.\.\/base\/browser\/ui\/codicons\/codicon\/codicon\.ttf\)/g, `url(${font})`)
    document.head.appendChild(style)

    const globals = window as unknown as Record<string, unknown>
    globals.MonacoEnvironment = {
      getWorker: (_module: string, label: string) =>
        new Worker(URL.createObjectURL(new Blob([this.workerSource(label)], { type: 'text/javascript' })), { name: label }),
    }
    await this.runScript(loader!)
    const amd = globals.require as AmdRequire | undefined
    if (typeof amd?.config !== 'function') throw new EditorUnavailable('The editor loader did not start')
    amd.config({
      paths: { vs: this.base },
      trustedTypesPolicy: { createScriptURL: (address: string) => this.scriptAddress(address) },
      'vs/css': { disabled: true },
    })
    const api = await new Promise<MonacoApi>((resolve, reject) => {
      amd(
        ['vs/editor/editor.main'],
        (main) => resolve(main as MonacoApi),
        () => reject(new EditorUnavailable('The editor did not load')),
      )
    })
    this.check()
    return api
  }

  /** Rejects once any editor file was refused. */
  check() {
    if (this.refused.length) throw new EditorUnavailable(`Unverified editor file: ${this.refused[0]}`)
  }

  async load(language: EditorLanguage): Promise<MonacoApi> {
    if (!this.started) {
      this.started = this.start()
      this.started.catch(() => (this.started = null))
    }
    // The language's modules and worker are verified before the editor can ask for them.
    const [api] = await Promise.all([this.started, ...LANGUAGE_FILES[language].map((path) => this.file(path))])
    this.check()
    return api
  }
}

let editor: VerifiedEditor | null = null

/** The verified editor with the files of `language` ready; rejects with EditorUnavailable. */
export function loadVerifiedMonaco(language: EditorLanguage): Promise<MonacoApi> {
  editor ??= new VerifiedEditor(settings.monacoBase)
  return editor.load(language)
}
