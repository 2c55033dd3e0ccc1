// A department's governance: each module's settings with the option chosen,
// or the module's default where nothing is chosen yet.

export interface GovernanceSetting {
  key: string
  options: string[]
  default?: string
  label_key?: string
  hint_key?: string
}
export interface GovernanceDescriptor {
  extension_id: string
  name?: string
  settings: GovernanceSetting[]
}
export type GovernanceValues = Record<string, Record<string, string>>
export interface GovernanceAnswer {
  descriptors: GovernanceDescriptor[]
  values: GovernanceValues
}
export interface GovernanceRow {
  extensionId: string
  moduleName: string
  key: string
  options: string[]
  value: string
  labelKey?: string
  hintKey?: string
}

export function governanceChoices({ descriptors, values }: GovernanceAnswer): GovernanceRow[] {
  const rows: GovernanceRow[] = []
  for (const d of descriptors ?? []) {
    for (const s of Array.isArray(d?.settings) ? d.settings : []) {
      const options = Array.isArray(s.options) ? s.options : []
      if (!s.key || options.length === 0) continue
      const chosen = values?.[d.extension_id]?.[s.key]
      const fallback = s.default && options.includes(s.default) ? s.default : options[0]!
      rows.push({
        extensionId: d.extension_id,
        moduleName: d.name || d.extension_id,
        key: s.key,
        options,
        value: chosen && options.includes(chosen) ? chosen : fallback,
        labelKey: s.label_key,
        hintKey: s.hint_key,
      })
    }
  }
  return rows
}
