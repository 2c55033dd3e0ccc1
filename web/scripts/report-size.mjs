#!/usr/bin/env node
// Reports what the connect screen downloads before it can show: the files
// index.html loads, their static imports, and the connect view's chunk with
// the files the router preloads with it. Fails when the compressed total is
// over the budget, so a heavy import into the start path is caught at build.
// Also reports the settings tab's own chunk (its view and section table; the
// sections load apart) against its budget.
import { readdirSync, readFileSync } from 'node:fs'
import { dirname, join, normalize } from 'node:path'
import { fileURLToPath } from 'node:url'
import { brotliCompressSync, constants, gzipSync } from 'node:zlib'

const BUDGET_BYTES = 400_000
const CONNECT_CHUNK = /^WorkspaceConnect-[\w-]+\.js$/
// The stores that answer start-up events: the entry loads them at once, and the start waits for them.
const START_CHUNK = /^startHandlers-[\w-]+\.js$/
const SETTINGS_CHUNK = /^SettingsView-[\w-]+\.js$/
const SETTINGS_BUDGET_BYTES = 60_000

const dist = process.argv[2] ?? fileURLToPath(new URL('../../dist-desktop', import.meta.url))
const read = (file) => readFileSync(join(dist, file), 'utf8')
// A relative reference resolves against the referring file; any other against
// the page's root (the build's base is "/").
const resolveFrom = (from, ref) => (/^\.\.?\//.test(ref) ? normalize(join(dirname(from), ref)) : normalize(ref.replace(/^\//, '')))

function fail(message) {
  console.error(`report-size: ${message}`)
  process.exit(1)
}

const html = read('index.html')
const initial = new Set()
for (const [, ref] of html.matchAll(/<script\b[^>]*\bsrc="([^"]+)"/g)) initial.add(resolveFrom('index.html', ref))
for (const [tag] of html.matchAll(/<link\b[^>]*>/g)) {
  if (!/\brel="(?:stylesheet|modulepreload)"/.test(tag)) continue
  const href = tag.match(/\bhref="([^"]+)"/)?.[1]
  if (href) initial.add(resolveFrom('index.html', href))
}
if (initial.size === 0) fail('index.html loads no script or style sheet')

// Static imports only: `import"./a.js"`, `import{x}from"./a.js"`, `export*from"./a.js"`.
const STATIC_IMPORT = /\b(?:import|export)\s*(?:[\w$*{},\s]*?from\s*)?["'`](\.\.?\/[^"'`]+\.js)["'`]/g

function addWithImports(file, into) {
  if (into.has(file)) return
  into.add(file)
  if (!file.endsWith('.js')) return
  for (const [, ref] of read(file).matchAll(STATIC_IMPORT)) {
    const target = resolveFrom(file, ref)
    addWithImports(target, into)
  }
}

const files = new Set()
for (const file of initial) addWithImports(file, files)

// The router loads the connect view, and the entry the start-up stores, with
// the files Vite lists for each.
let connectFound = false
let startFound = false
for (const file of [...files].filter((f) => f.endsWith('.js'))) {
  const code = read(file)
  const deps = code.match(/__vite__mapDeps=\(i,m=__vite__mapDeps,d=\(m\.f\|\|\(m\.f=(\[[^\]]*\])/)
  for (const call of code.matchAll(/import\(\s*["'`](\.\/[^"'`]+)["'`]\s*\)\s*,\s*__vite__mapDeps\(\[([\d,\s]*)\]\)/g)) {
    const [, ref, indexes] = call
    const name = ref.replace(/^\.\//, '')
    const isStart = START_CHUNK.test(name)
    if (!isStart && !CONNECT_CHUNK.test(name)) continue
    if (!deps) fail(`${file} preloads without a dependency list`)
    const list = JSON.parse(deps[1])
    if (isStart) startFound = true
    else connectFound = true
    addWithImports(resolveFrom(file, ref), files)
    for (const index of indexes.split(',').map(Number)) addWithImports(resolveFrom(file, list[index]), files)
  }
}
if (!connectFound) fail('the connect view is not loaded through the router; cannot measure its download')
if (!startFound) fail('the entry does not load the start-up stores apart; cannot measure their download')

let gzipTotal = 0
let brotliTotal = 0
const rows = [...files].sort().map((file) => {
  const bytes = readFileSync(join(dist, file))
  const gzip = gzipSync(bytes, { level: 9 }).length
  const brotli = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length
  gzipTotal += gzip
  brotliTotal += brotli
  return { file, raw: bytes.length, gzip, brotli }
})

const kb = (n) => `${(n / 1000).toFixed(1)} kB`.padStart(10)
// The entry: the module script index.html starts, on which the first screen waits.
const entryFile = [...html.matchAll(/<script\b[^>]*\btype="module"[^>]*\bsrc="([^"]+)"/g)].map(([, ref]) =>
  resolveFrom('index.html', ref),
)[0]
const entry = rows.find((row) => row.file === entryFile)
if (!entry) fail('index.html starts no module script')
console.log(`Entry script: ${entry.file}${kb(entry.raw)} raw${kb(entry.gzip)} gzip${kb(entry.brotli)} brotli`)
console.log('Connect screen, initial download (scripts and styles):')
for (const row of rows) console.log(`  ${row.file.padEnd(52)}${kb(row.raw)} raw${kb(row.gzip)} gzip${kb(row.brotli)} brotli`)
console.log(`  ${'total'.padEnd(52)}${' '.repeat(14)}${kb(gzipTotal)} gzip${kb(brotliTotal)} brotli  (budget ${kb(BUDGET_BYTES).trim()})`)
if (gzipTotal > BUDGET_BYTES) fail(`initial download is ${gzipTotal} bytes compressed, over the ${BUDGET_BYTES}-byte budget`)

const settingsChunk = readdirSync(join(dist, 'assets')).find((name) => SETTINGS_CHUNK.test(name))
if (!settingsChunk) fail('the build has no settings view chunk')
const settingsBytes = readFileSync(join(dist, 'assets', settingsChunk))
const settingsGzip = gzipSync(settingsBytes, { level: 9 }).length
const settingsBrotli = brotliCompressSync(settingsBytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length
console.log(
  `Settings tab: assets/${settingsChunk}${kb(settingsBytes.length)} raw${kb(settingsGzip)} gzip${kb(settingsBrotli)} brotli  (budget ${kb(SETTINGS_BUDGET_BYTES).trim()})`,
)
if (settingsGzip > SETTINGS_BUDGET_BYTES)
  fail(`the settings tab's chunk is ${settingsGzip} bytes compressed, over the ${SETTINGS_BUDGET_BYTES}-byte budget`)
