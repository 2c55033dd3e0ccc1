// The two settings one studio serves: the developer portal (the default) and
// the workspace's own studio tab.
export type StudioContextName = 'developer' | 'tenant'

export interface StudioContext {
  studioBasePath: string
  mcpBasePath: string
  builderContext: StudioContextName
  widthsKey: string
}

export const STUDIO_CONTEXTS: Readonly<Record<StudioContextName, Readonly<StudioContext>>> = Object.freeze({
  developer: Object.freeze({
    studioBasePath: '/developer/studio',
    mcpBasePath: '/developer/mcp',
    builderContext: 'developer',
    widthsKey: 'studio-panel-widths',
  }),
  tenant: Object.freeze({
    studioBasePath: '/extension-builder',
    mcpBasePath: '/mcp',
    builderContext: 'tenant',
    widthsKey: 'tenant-studio-panel-widths',
  }),
})

export const isStudioContext = (value: unknown): value is StudioContextName => value === 'developer' || value === 'tenant'
