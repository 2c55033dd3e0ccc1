// One lint configuration for the web interface, the workspace simulator and
// the end-to-end tests. It is run from the repository root (`npm --prefix web
// run lint` does that), so every path below is relative to the root.
// Formatting is Prettier's: eslint-config-prettier switches off every rule
// that would argue with it.
import js from '@eslint/js'
import tseslint from 'typescript-eslint'
import vue from 'eslint-plugin-vue'
import prettier from 'eslint-config-prettier/flat'
import globals from 'globals'
import { defineConfig } from 'eslint/config'

// The layers of the page: core knows nothing above it, and the frame uses an
// area only through the area's stores.
const ABOVE_CORE = '(^|/|@)(frame|modules)(/|$)'
const AREA_INTERNALS = '(^|/|@)modules/[^/]+(/(?!stores/)|$)'
const CORE_RULE =
  'web/core may not import from web/frame or web/modules: offer a hook (session lifecycle, deep-link actions, desktop events, realtime hooks) and let the layer above register.'
const NODE_RULE = 'The page runs in a browser: Node.js globals, types and modules are for tests and build scripts only.'
const NODE_MODULES = String.raw`^(node:|(fs|path|os|child_process|crypto|http|https|net|tls|url|util|stream|zlib|events|buffer|worker_threads)(/|$))`
const NODE_TYPES = { selector: "TSQualifiedName[left.name='NodeJS']", message: NODE_RULE }
const FRAME_RULE = 'web/frame reaches an area only through web/modules/<area>/stores/.'

const restrictStatic = (regex, message) => ['error', { patterns: [{ regex, message }] }]
// Lazy `import()` is a dependency too, outside the places that are meant to load panels.
const restrictDynamic = (regex, message) => [
  'error',
  { selector: `ImportExpression[source.type='Literal'][source.value=/${regex.replaceAll('/', '\\/')}/]`, message },
  NODE_TYPES,
]

export default defineConfig(
  {
    ignores: ['**/node_modules/', 'build/', 'build-*/', 'dist-desktop/', 'e2e/out/', 'test-results/', '.cache/'],
  },

  js.configs.recommended,
  ...tseslint.configs.recommended,
  ...vue.configs['flat/recommended'],
  {
    files: ['web/**/*.vue'],
    languageOptions: { parserOptions: { parser: tseslint.parser } },
  },
  {
    files: ['web/**/*.{ts,vue}'],
    languageOptions: { globals: { ...globals.browser } },
  },
  {
    files: ['web/*.ts', 'web/scripts/**', 'simulator/**/*.mjs', 'e2e/**/*.mjs'],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    // Code that Playwright runs inside the page (page.evaluate, addInitScript) sees the browser's globals.
    files: ['e2e/**/*.mjs'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
  },
  {
    files: ['e2e/tests/web/fixtures/**/*.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.browser } },
  },

  {
    rules: {
      // Unused arguments named with a leading underscore are intended (handler shapes, table entries).
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' }],
      'no-unused-vars': 'off',
      // An empty catch says "this failure changes nothing" (best-effort kills, polling until ready).
      'no-empty': ['error', { allowEmptyCatch: true }],
    },
  },
  {
    files: ['web/**/*.vue'],
    rules: {
      // Views are named after what they show (TopBar, Dashboard); one-word names are the house habit.
      'vue/multi-word-component-names': 'off',
      // Optional typed props are meant to be undefined when not given.
      'vue/require-default-prop': 'off',
    },
  },
  {
    files: ['web/**/*.test.ts'],
    rules: {
      // Tests mount small stand-in components next to the one under test.
      'vue/one-component-per-file': 'off',
    },
  },

  {
    files: ['web/core/**/*.{ts,vue}'],
    ignores: ['web/core/testing/**'],
    rules: { '@typescript-eslint/no-restricted-imports': restrictStatic(ABOVE_CORE, CORE_RULE) },
  },
  {
    // Core's own tests may load the frame's stores to see a hook answered.
    files: ['web/core/**/*.{ts,vue}'],
    ignores: ['web/core/testing/**', 'web/core/**/*.test.ts'],
    rules: { 'no-restricted-syntax': restrictDynamic(ABOVE_CORE, CORE_RULE) },
  },
  {
    files: ['web/frame/**/*.{ts,vue}'],
    rules: { '@typescript-eslint/no-restricted-imports': restrictStatic(AREA_INTERNALS, FRAME_RULE) },
  },
  {
    // The tab registry loads each panel lazily, an area's panel view included;
    // the dashboard's widget registry does the same for an area's widget, and
    // the frame's regions for the area views that fill its places.
    files: ['web/frame/**/*.{ts,vue}'],
    ignores: ['web/frame/host/tabPanels.ts', 'web/frame/dashboard/widgetRegistry.ts', 'web/frame/regions.ts', 'web/frame/**/*.test.ts'],
    rules: { 'no-restricted-syntax': restrictDynamic(AREA_INTERNALS, FRAME_RULE) },
  },

  {
    // The page runs in a browser. One type check covers the page and its tests
    // with Node's types, so this rule keeps Node's globals and modules out of the page.
    files: ['web/**/*.{ts,vue}'],
    ignores: ['web/**/*.test.ts', 'web/core/testing/**', 'web/frame/testing/**', 'web/*.ts', 'web/scripts/**'],
    rules: {
      'no-restricted-globals': [
        'error',
        ...['process', 'Buffer', 'global', 'require', 'module', '__dirname', '__filename'].map((name) => ({ name, message: NODE_RULE })),
      ],
      'no-restricted-imports': ['error', { patterns: [{ regex: NODE_MODULES, message: NODE_RULE }] }],
    },
  },
  {
    // Core and frame files have this check with their own syntax rules above.
    files: ['web/modules/**/*.{ts,vue}', 'web/frame/host/tabPanels.ts', 'web/frame/dashboard/widgetRegistry.ts', 'web/frame/regions.ts'],
    ignores: ['web/**/*.test.ts'],
    rules: { 'no-restricted-syntax': ['error', NODE_TYPES] },
  },

  prettier,
)
