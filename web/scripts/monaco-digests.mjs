// Writes the digest list of the code editor's files: {path: sha384} for every
// file under the package's min/vs, taken from the registry package of the one
// version the page loads. The page runs a fetched editor file only when its
// bytes match this list.
//   node scripts/monaco-digests.mjs [--check]
import { createHash } from 'node:crypto'
import { readdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join, relative, sep } from 'node:path'
import { fileURLToPath } from 'node:url'

const VERSION = '0.45.0'
const web = fileURLToPath(new URL('..', import.meta.url))
const pkg = join(web, 'node_modules', 'monaco-editor')
const out = join(web, 'core', 'editor', 'monacoDigests.json')

const version = JSON.parse(readFileSync(join(pkg, 'package.json'), 'utf8')).version
if (version !== VERSION) throw new Error(`monaco-editor ${version} is installed; the page loads ${VERSION}`)

const root = join(pkg, 'min', 'vs')
const walk = (dir) =>
  readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory() ? walk(join(dir, e.name)) : [join(dir, e.name)]))
const files = Object.fromEntries(
  walk(root)
    .map((file) => [
      relative(root, file).split(sep).join('/'),
      `sha384-${createHash('sha384').update(readFileSync(file)).digest('base64')}`,
    ])
    .sort(([a], [b]) => (a < b ? -1 : 1)),
)
const text = `${JSON.stringify({ version: VERSION, files }, null, 2)}\n`

if (process.argv.includes('--check')) {
  if (readFileSync(out, 'utf8') !== text) {
    console.error(`${relative(web, out)} does not match monaco-editor ${VERSION}; run node scripts/monaco-digests.mjs`)
    process.exit(1)
  }
} else {
  writeFileSync(out, text)
}
