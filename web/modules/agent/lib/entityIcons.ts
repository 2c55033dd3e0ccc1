// Icons of records in the chat: list rows and chips, reply buttons, artifacts.

const MENTION_ICONS: Record<string, string> = {
  contact: 'mdi-account',
  task: 'mdi-lightning-bolt',
  department: 'mdi-office-building',
  group_account: 'mdi-domain',
  team_member: 'mdi-badge-account-outline',
  file_folder: 'mdi-folder',
  document_folder: 'mdi-folder',
  file: 'mdi-file-outline',
  document: 'mdi-file-document-outline',
  deal: 'mdi-handshake',
  calendar: 'mdi-calendar',
  calendar_event: 'mdi-calendar-clock',
  agent_team: 'mdi-robot',
  agent_team_member: 'mdi-robot-outline',
  agent_team_project: 'mdi-clipboard-text-outline',
  todo_list: 'mdi-checkbox-marked-outline',
  blog_post: 'mdi-newspaper-variant-outline',
  extension: 'mdi-puzzle-outline',
  flight_offer: 'mdi-airplane',
  stay: 'mdi-bed',
  slack_channel: 'mdi-slack',
  slack_user: 'mdi-slack',
  command: 'mdi-at',
}

export const mentionIcon = (type: string) => MENTION_ICONS[type] ?? 'mdi-link-variant'

const LINK_ICONS: Record<string, string> = {
  contact: 'mdi-account',
  task: 'mdi-lightning-bolt',
  job: 'mdi-briefcase',
  quote: 'mdi-file-document-outline',
  department: 'mdi-office-building',
  team_member: 'mdi-badge-account',
  agent_team: 'mdi-robot',
}

export const entityLinkIcon = (type: string) => LINK_ICONS[type] ?? 'mdi-link-variant'

export function artifactIcon(artifact: { type?: unknown; file_type?: unknown }): string {
  const fileType = String(artifact.file_type ?? '').toLowerCase()
  if (fileType === 'pdf') return 'mdi-file-pdf-box'
  if (['xls', 'xlsx', 'csv'].includes(fileType)) return 'mdi-file-excel-box'
  if (['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg'].includes(fileType)) return 'mdi-file-image'
  if (['doc', 'docx'].includes(fileType)) return 'mdi-file-word-box'
  if (artifact.type === 'invoice') return 'mdi-receipt-text-outline'
  if (artifact.type === 'quote') return 'mdi-file-document-edit-outline'
  return 'mdi-file-outline'
}
