import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vite'

// The scripts and style sheets an extension frame loads from the asset table.
// The scripts run as classic scripts in a frame without an origin of its own,
// so each is one self-contained file at a fixed name: one build per entry,
// since a classic script cannot share chunks. EXT_FRAME_ENTRY picks the entry;
// the first build empties the folder. The style sheets build together, their
// fonts beside them.
const ENTRIES: Record<string, string> = {
  shim: './modules/extensions/frame/shim/shim.ts',
  'host-libs': './modules/extensions/frame/shim/hostLibs.ts',
}
const STYLES = ['widgets', 'mdi', 'fa']
const name = process.env.EXT_FRAME_ENTRY ?? 'shim'
const entry = ENTRIES[name]
if (!entry && name !== 'styles') throw new Error(`unknown extension frame entry: ${name}`)

const at = (path: string) => fileURLToPath(new URL(path, import.meta.url))
const outDir = at('../dist-desktop/ext-frame')

export default defineConfig(
  entry
    ? {
        root: at('.'),
        publicDir: false,
        define: { 'process.env.NODE_ENV': JSON.stringify('production') },
        build: {
          outDir,
          emptyOutDir: name === 'shim',
          lib: {
            entry: { [name]: at(entry) },
            formats: ['iife'],
            name: name === 'shim' ? 'VaskExtensionFrame' : 'VaskExtensionHostLibs',
            fileName: (_format, file) => `${file}.js`,
          },
          reportCompressedSize: false,
        },
      }
    : {
        root: at('.'),
        publicDir: false,
        base: './',
        build: {
          outDir: at('../dist-desktop'),
          emptyOutDir: false,
          assetsInlineLimit: 0,
          cssCodeSplit: true,
          rollupOptions: {
            input: Object.fromEntries(STYLES.map((s) => [s, at(`./modules/extensions/frame/styles/${s}.css`)])),
            output: {
              assetFileNames: (asset) => (asset.names?.[0]?.endsWith('.css') ? 'ext-frame/[name].css' : 'assets/[name]-[hash][extname]'),
            },
          },
          reportCompressedSize: false,
        },
      },
)
