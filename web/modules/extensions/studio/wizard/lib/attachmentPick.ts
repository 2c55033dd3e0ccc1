// Which files of one pick or drop the wizard uploads: at most five, none over
// 10 MB, only documents, images, text and spreadsheets. Every file left out
// is reported, with why.
export const MAX_ATTACHMENTS = 5
export const MAX_ATTACHMENT_BYTES = 10 * 1024 * 1024

const EXTENSIONS = ['pdf', 'doc', 'docx', 'txt', 'md', 'markdown', 'csv', 'png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'json', 'xls', 'xlsx']
const TYPES = [
  'application/pdf',
  'application/msword',
  'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  'text/plain',
  'text/markdown',
  'text/x-markdown',
  'text/csv',
  'image/png',
  'image/jpeg',
  'image/gif',
  'image/webp',
  'image/svg+xml',
  'application/json',
  'application/vnd.ms-excel',
  'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
]

export type SkipReason = 'too_large' | 'type' | 'too_many'

export interface PickedFile {
  name: string
  size: number
  type: string
}

const extensionOf = (name: string) => (name.includes('.') ? name.slice(name.lastIndexOf('.') + 1).toLowerCase() : '')

export const acceptedType = (file: PickedFile) => TYPES.includes(file.type.toLowerCase()) || EXTENSIONS.includes(extensionOf(file.name))

export function pickAttachments<F extends PickedFile>(files: readonly F[]): { kept: F[]; skipped: { file: F; reason: SkipReason }[] } {
  const kept: F[] = []
  const skipped: { file: F; reason: SkipReason }[] = []
  for (const file of files) {
    if (file.size > MAX_ATTACHMENT_BYTES) skipped.push({ file, reason: 'too_large' })
    else if (!acceptedType(file)) skipped.push({ file, reason: 'type' })
    else if (kept.length >= MAX_ATTACHMENTS) skipped.push({ file, reason: 'too_many' })
    else kept.push(file)
  }
  return { kept, skipped }
}

export const ATTACHMENT_ACCEPT = EXTENSIONS.map((e) => `.${e}`).join(',')
