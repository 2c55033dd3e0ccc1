// Attendee import from a pasted sheet or a CSV file: bytes to text, text to
// rows, a header guess, and each column's field.

export type ImportField = 'name' | 'email' | 'company' | 'country' | 'role'
export const IMPORT_FIELDS: ImportField[] = ['name', 'email', 'company', 'country', 'role']
/** Column index by field; a column left out is skipped. */
export type ImportMapping = Partial<Record<ImportField, number>>

const BOM = '\uFEFF'

/** UTF-16 after its byte-order mark, else strict UTF-8 (its mark dropped), else Windows-1252. */
export function decodeBytes(bytes: Uint8Array): string {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder('utf-16le').decode(bytes.subarray(2))
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder('utf-16be').decode(bytes.subarray(2))
  try {
    return stripBom(new TextDecoder('utf-8', { fatal: true }).decode(bytes))
  } catch {
    return decodeWindows1252(bytes)
  }
}

// 0x80-0x9F of Windows-1252; some decoders read the label as Latin-1 and give control characters there.
const CP1252_HIGH =
  '\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f' +
  '\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178'

function decodeWindows1252(bytes: Uint8Array): string {
  let out = ''
  for (let i = 0; i < bytes.length; i += 8192) {
    const chunk = bytes.subarray(i, i + 8192)
    out += String.fromCharCode(...chunk).replace(/[\u0080-\u009f]/g, (c) => CP1252_HIGH[c.charCodeAt(0) - 0x80])
  }
  return out
}

const stripBom = (text: string) => (text.startsWith(BOM) ? text.slice(1) : text)

export type Separator = ',' | ';' | '\t'

/** Commas, semicolons and tabs outside quotes on the line decide; commas win ties. */
export function guessSeparator(line: string): Separator {
  let commas = 0
  let semicolons = 0
  let tabs = 0
  let quoted = false
  for (let i = 0; i < line.length; i++) {
    const c = line.charCodeAt(i)
    if (c === 34) quoted = !quoted
    else if (quoted) continue
    else if (c === 44) commas++
    else if (c === 59) semicolons++
    else if (c === 9) tabs++
  }
  if (tabs > commas && tabs > semicolons) return '\t'
  if (semicolons > commas) return ';'
  return ','
}

/** One line's cells: split at the separator outside quotes, a doubled quote is one, cells trimmed. */
export function splitLine(line: string, separator: Separator): string[] {
  // Nothing quoted: a plain split, trimming only the cells that need it.
  if (line.indexOf('"') < 0) {
    const cells = line.split(separator)
    for (let i = 0; i < cells.length; i++) {
      const cell = cells[i]
      if (cell.length && (cell.charCodeAt(0) <= 32 || cell.charCodeAt(cell.length - 1) <= 32)) cells[i] = cell.trim()
    }
    return cells
  }
  const split = separator.charCodeAt(0)
  const cells: string[] = []
  let cell = ''
  let quoted = false
  let from = 0
  for (let i = 0; i < line.length; i++) {
    const c = line.charCodeAt(i)
    if (c === 34) {
      cell += line.slice(from, i)
      if (quoted && line.charCodeAt(i + 1) === 34) {
        cell += '"'
        i++
      } else quoted = !quoted
      from = i + 1
    } else if (c === split && !quoted) {
      cells.push((cell + line.slice(from, i)).trim())
      cell = ''
      from = i + 1
    }
  }
  cells.push((cell + line.slice(from)).trim())
  return cells
}

export interface ParsedSheet {
  separator: Separator
  rows: string[][]
}

const NON_BLANK = /\S/

/** The non-blank lines as rows of cells; null when nothing is left. */
export function parseSheet(text: string): ParsedSheet | null {
  let separator: Separator | null = null
  const rows: string[][] = []
  for (let line of stripBom(text).split('\n')) {
    if (line.charCodeAt(line.length - 1) === 13) line = line.slice(0, -1)
    if (!NON_BLANK.test(line)) continue
    separator ??= guessSeparator(line)
    rows.push(splitLine(line, separator))
  }
  return separator ? { separator, rows } : null
}

const EMAIL_LIKE = /\S@\S+\.\S/

/** A first row holding an e-mail address is data, not a header. */
export const looksLikeHeader = (row: string[]) => !row.some((cell) => EMAIL_LIKE.test(cell))

/** The columns' names: the header's cells, else the word and the position from 1, as wide as the widest row. */
export function columnNames(rows: string[][], hasHeader: boolean, word: string): string[] {
  const width = rows.reduce((most, row) => Math.max(most, row.length), 0)
  return Array.from({ length: width }, (_, i) => (hasHeader ? (rows[0][i] ?? '') : '') || `${word} ${i + 1}`)
}

/** A field from a column's header, or null to skip it. */
export function guessField(header: string): ImportField | null {
  const h = header.toLowerCase()
  if (h.includes('name') && !h.includes('compan')) return 'name'
  if (h.includes('email') || h.includes('mail')) return 'email'
  if (h.includes('compan')) return 'company'
  if (h.includes('countr') || h.includes('nation')) return 'country'
  if (h.includes('role') || h.includes('title')) return 'role'
  return null
}

/** First guesses, left to right; a field already taken by an earlier column is not guessed again. */
export function guessMapping(headers: string[]): ImportMapping {
  const mapping: ImportMapping = {}
  headers.forEach((header, column) => {
    const field = guessField(header)
    if (field && mapping[field] === undefined) mapping[field] = column
  })
  return mapping
}

/** The field a column is mapped to, or null. */
export const fieldOf = (mapping: ImportMapping, column: number): ImportField | null =>
  IMPORT_FIELDS.find((f) => mapping[f] === column) ?? null

/** The fields a column may choose: its own and those no other column holds. */
export const choicesFor = (mapping: ImportMapping, column: number): ImportField[] =>
  IMPORT_FIELDS.filter((f) => mapping[f] === undefined || mapping[f] === column)

/** The column takes the field (null skips it); a field held by another column is refused. */
export function assignField(mapping: ImportMapping, column: number, field: ImportField | null): ImportMapping {
  if (field && mapping[field] !== undefined && mapping[field] !== column) return mapping
  const next: ImportMapping = {}
  for (const f of IMPORT_FIELDS) if (mapping[f] !== undefined && mapping[f] !== column) next[f] = mapping[f]
  if (field) next[field] = column
  return next
}

/** The rows the server checks: without the header when there is one. */
export const dataRows = (rows: string[][], hasHeader: boolean) => (hasHeader ? rows.slice(1) : rows)
