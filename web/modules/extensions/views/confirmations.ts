// The questions asked before an extension is installed or removed, the same
// in the library and in the extension's own view.
type Translate = (key: string, named?: Record<string, unknown>) => string

export interface Confirmation {
  title: string
  text: string
  action: string
  danger: boolean
}

interface Publisher {
  id: string
  is_system?: boolean
  developer_name?: string
  app_name?: string
}

export const publisherOf = (record: Publisher) => record.app_name || record.developer_name || record.id

/** Nothing for a platform extension; a third party's is installed only once the user trusts its developer. */
export function installConfirmation(record: Publisher, t: Translate): Confirmation | null {
  if (record.is_system === true) return null
  const developer = record.developer_name || record.app_name || record.id
  return {
    title: t('extensionsLibrary.thirdPartyTitle'),
    text: t('extensionsLibrary.thirdPartyText', { developer }),
    action: t('extensionsLibrary.install'),
    danger: false,
  }
}

export function uninstallConfirmation(name: string, t: Translate): Confirmation {
  return {
    title: t('extensionsLibrary.uninstallTitle', { name }),
    text: t('extensionsLibrary.uninstallText'),
    action: t('extensionsLibrary.uninstall'),
    danger: true,
  }
}
