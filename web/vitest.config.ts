import { readdirSync, readFileSync } from 'node:fs'
import { fileURLToPath, URL } from 'node:url'
import { defineConfig, mergeConfig } from 'vitest/config'
import viteConfig from './vite.config.ts'

const root = fileURLToPath(new URL('.', import.meta.url))
const AREAS = ['core', 'frame', 'modules']
const TESTS = AREAS.map((area) => `${area}/**/*.test.ts`)

// A file runs in a fresh page and module graph of its own when it prepares
// the modules it imports (a fake host installed first, then imports awaited),
// replaces modules or globals, or starts a simulator; or when it sets global
// state the others would see (cookies, the clock's zone, the theme). The rest
// share their worker's loaded modules and page, which spares importing the
// widget library and the views again for each file.
const NEEDS_ISOLATION = new RegExp(
  [
    String.raw`^const .* = await import\(|^\s*await import\(`,
    String.raw`vi\.(mock|doMock|resetModules|stubGlobal|stubEnv|useFakeTimers|setSystemTime)\(`,
    String.raw`@vitest-environment|FakeHost|simulatorSuite|startTestSimulator`,
    String.raw`document\.cookie|happyDOM|localStorage|sessionStorage|defineProperty\((window|globalThis|navigator|document)\b`,
  ].join('|'),
  'm',
)
const SETS_GLOBAL_STATE = [
  'core/theme/themes.test.ts',
  'frame/dates/formatDate.test.ts',
  'modules/extensions/studio/agent/lib/agentRequestHeaders.test.ts',
]
const isolated = AREAS.flatMap((area) =>
  readdirSync(new URL(area, import.meta.url), { recursive: true, encoding: 'utf8' }).map((path) => `${area}/${path}`),
)
  .filter((file) => file.endsWith('.test.ts'))
  .filter((file) => SETS_GLOBAL_STATE.includes(file) || NEEDS_ISOLATION.test(readFileSync(new URL(file, import.meta.url), 'utf8')))

// The unit tests' own settings, apart from the page's build settings.
export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      root,
      environment: 'happy-dom',
      setupFiles: ['core/testing/patientWaits.ts', 'core/testing/leftovers.ts', 'core/testing/endOfTest.ts'],
      // Vuetify's components import their style sheets; let Vite handle them.
      server: { deps: { inline: ['vuetify'] } },
      // Tests start real servers and load views lazily; a cold, busy run is slow.
      testTimeout: 60000,
      hookTimeout: 60000,
      projects: [
        { extends: true, test: { name: 'shared', include: TESTS, exclude: isolated, isolate: false } },
        { extends: true, test: { name: 'isolated', include: isolated } },
      ],
    },
  }),
)
