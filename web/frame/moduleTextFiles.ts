// "<module>/lang/<locale>.json" of every module of the page, in every locale:
// a long list, loaded only for a page in another locale than en-US.
export type Texts = Record<string, unknown>

export const FILES = import.meta.glob<Texts>('../modules/*/lang/*.json', { import: 'default' })
