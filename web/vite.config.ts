import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import vuetify from 'vite-plugin-vuetify'

// The page is served from the host's asset table at the root of its own
// scheme. Asset paths are absolute: the router keeps real paths in the
// address (/connect, /settings), and a relative asset path would resolve
// against them. The build lands where the host's build packs it from.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  publicDir: fileURLToPath(new URL('./public', import.meta.url)),
  base: '/',
  plugins: [vue(), vuetify({ autoImport: true })],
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
  test: {
    root: fileURLToPath(new URL('.', import.meta.url)),
    include: ['**/*.test.ts'],
    exclude: ['node_modules/**'],
    environment: 'happy-dom',
    setupFiles: ['core/testing/patientWaits.ts'],
    // Vuetify's components import their style sheets; let Vite handle them.
    server: { deps: { inline: ['vuetify'] } },
    // Tests start real servers and load views lazily; a cold, busy run is slow.
    testTimeout: 60000,
    hookTimeout: 60000,
  },
})
