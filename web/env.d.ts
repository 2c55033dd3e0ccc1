/// <reference types="vite/client" />
declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}

interface ImportMetaEnv {
  readonly VITE_WORKSPACE_DOMAIN?: string
  readonly VITE_SITE_URL?: string
  readonly VITE_DOCS_URL?: string
  readonly VITE_DOCS_WRENVO_URL?: string
  readonly VITE_DOCS_KAFFORA_URL?: string
  readonly VITE_DOCS_DISPORA_URL?: string
}
