import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vite'

// The scripts an extension frame loads from the asset table. They run as
// classic scripts in a frame without an origin of its own, so each is one
// self-contained file at a fixed name: one build per entry, since a classic
// script cannot share chunks. EXT_FRAME_ENTRY picks the entry; the first
// build empties the folder.
const ENTRIES: Record<string, string> = {
  shim: './modules/extensions/frame/shim/shim.ts',
  'host-libs': './modules/extensions/frame/shim/hostLibs.ts',
}
const name = process.env.EXT_FRAME_ENTRY ?? 'shim'
const entry = ENTRIES[name]
if (!entry) throw new Error(`unknown extension frame entry: ${name}`)

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  publicDir: false,
  define: { 'process.env.NODE_ENV': JSON.stringify('production') },
  build: {
    outDir: fileURLToPath(new URL('../dist-desktop/ext-frame', import.meta.url)),
    emptyOutDir: name === 'shim',
    lib: {
      entry: { [name]: fileURLToPath(new URL(entry, import.meta.url)) },
      formats: ['iife'],
      name: name === 'shim' ? 'VaskExtensionFrame' : 'VaskExtensionHostLibs',
      fileName: (_format, file) => `${file}.js`,
    },
    reportCompressedSize: false,
  },
})
