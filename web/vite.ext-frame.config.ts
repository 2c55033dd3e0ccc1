import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vite'

// The scripts an extension frame loads from the asset table. They run as
// classic scripts in a frame without an origin of its own, so each is one
// self-contained file at a fixed name.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  publicDir: false,
  build: {
    outDir: fileURLToPath(new URL('../dist-desktop/ext-frame', import.meta.url)),
    emptyOutDir: true,
    lib: {
      entry: { shim: fileURLToPath(new URL('./modules/extensions/frame/shim/shim.ts', import.meta.url)) },
      formats: ['iife'],
      name: 'VaskExtensionFrame',
      fileName: (_format, name) => `${name}.js`,
    },
    reportCompressedSize: false,
  },
})
