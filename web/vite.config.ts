import { fileURLToPath, URL } from 'node:url'
import { defineConfig, type Plugin } from 'vite'
import vue from '@vitejs/plugin-vue'
import vuetify from 'vite-plugin-vuetify'

// The connect screen is the first screen of a new start, but its view is
// only loaded once the boot has chosen the route. Its script and the scripts it
// imports are fetched and compiled meanwhile, without running (modulepreload),
// and their style sheets fetched without being applied, so a silent sign-in
// never runs or shows any of it.
function preloadConnectScreen(): Plugin {
  return {
    name: 'preload-connect-screen',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        const bundle = ctx.bundle
        if (!bundle) return
        const chunk = Object.values(bundle).find(
          (output) => output.type === 'chunk' && output.facadeModuleId?.endsWith('/views/WorkspaceConnect.vue'),
        )
        if (!chunk || chunk.type !== 'chunk') return
        const files = new Set<string>()
        const sheets = new Set<string>()
        const add = (file: string) => {
          if (files.has(file)) return
          files.add(file)
          const imported = bundle[file]
          if (imported?.type !== 'chunk') return
          imported.viteMetadata?.importedCss.forEach((sheet) => sheets.add(sheet))
          imported.imports.forEach(add)
        }
        add(chunk.fileName)
        const entry = Object.values(bundle).find((output) => output.type === 'chunk' && output.isEntry)
        if (entry) {
          files.delete(entry.fileName)
          entry.viteMetadata?.importedCss.forEach((sheet) => sheets.delete(sheet))
        }
        const link = (attrs: Record<string, string | boolean>) => ({ tag: 'link', attrs, injectTo: 'head' as const })
        return [
          ...[...files].map((file) => link({ rel: 'modulepreload', crossorigin: true, href: `/${file}` })),
          ...[...sheets].map((sheet) => link({ rel: 'preload', as: 'style', crossorigin: true, href: `/${sheet}` })),
        ]
      },
    },
  }
}

// The page is served from the host's asset table at the root of its own
// scheme. Asset paths are absolute: the router keeps real paths in the
// address (/connect, /settings), and a relative asset path would resolve
// against them. The build lands where the host's build packs it from.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  publicDir: fileURLToPath(new URL('./public', import.meta.url)),
  base: '/',
  plugins: [vue(), vuetify({ autoImport: true }), preloadConnectScreen()],
  resolve: {
    alias: {
      '@core': fileURLToPath(new URL('./core', import.meta.url)),
      '@frame': fileURLToPath(new URL('./frame', import.meta.url)),
      '@modules': fileURLToPath(new URL('./modules', import.meta.url)),
      '@': fileURLToPath(new URL('.', import.meta.url)),
    },
  },
  server: { port: 5174, strictPort: true },
  build: {
    outDir: fileURLToPath(new URL('../dist-desktop', import.meta.url)),
    emptyOutDir: true,
    assetsDir: 'assets',
    reportCompressedSize: true,
  },
})
