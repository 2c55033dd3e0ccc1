import { fileURLToPath, URL } from 'node:url'
import { defineConfig, mergeConfig } from 'vitest/config'
import viteConfig from './vite.config'

// The unit tests' own settings, apart from the page's build settings.
export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      root: fileURLToPath(new URL('.', import.meta.url)),
      include: ['**/*.test.ts'],
      exclude: ['node_modules/**'],
      environment: 'happy-dom',
      setupFiles: ['core/testing/patientWaits.ts', 'core/testing/leftovers.ts', 'core/testing/endOfTest.ts'],
      // Vuetify's components import their style sheets; let Vite handle them.
      server: { deps: { inline: ['vuetify'] } },
      // Tests start real servers and load views lazily; a cold, busy run is slow.
      testTimeout: 60000,
      hookTimeout: 60000,
    },
  }),
)
