import { describe, expect, it } from 'vitest'
import { admitFiles, fileKind, MAX_FILE_BYTES, previewMode } from './attachments'

const file = (name: string, type = 'application/pdf', size = 10) => ({ name, type, size })

describe('attachment rules', () => {
  it('takes 10 of 12 files and reports the limit once', () => {
    const files = Array.from({ length: 12 }, (_, i) => file(`f${i}.pdf`))
    const { accepted, problems } = admitFiles(0, files)
    expect(accepted.map((f) => f.name)).toEqual(files.slice(0, 10).map((f) => f.name))
    expect(problems).toEqual([{ key: 'tooMany' }])
  })

  it('counts the files already attached', () => {
    expect(admitFiles(9, [file('a.pdf'), file('b.pdf')]).accepted).toHaveLength(1)
    expect(admitFiles(10, [file('a.pdf')])).toEqual({ accepted: [], problems: [{ key: 'tooMany' }] })
  })

  it.each([
    ['a file of exactly 20 MiB', file('ok.pdf', 'application/pdf', MAX_FILE_BYTES), []],
    ['a file over 20 MiB', file('big.pdf', 'application/pdf', MAX_FILE_BYTES + 1), [{ key: 'tooBig', name: 'big.pdf' }]],
    ['Markdown by an upper-case extension and no type', file('notes.MD', ''), []],
    ['a listed type under any name', file('scan', 'image/webp'), []],
    ['a program', file('x.exe', 'application/x-msdownload'), [{ key: 'notSupported', name: 'x.exe' }]],
    ['an unlisted image type', file('v.svg', 'image/svg+xml'), [{ key: 'notSupported', name: 'v.svg' }]],
  ])('%s', (_name, candidate, problems) => {
    const result = admitFiles(0, [candidate])
    expect(result.problems).toEqual(problems)
    expect(result.accepted).toHaveLength(problems.length ? 0 : 1)
  })

  it('skips a refused file and goes on with the next', () => {
    expect(admitFiles(0, [file('x.exe', ''), file('a.png', 'image/png')]).accepted.map((f) => f.name)).toEqual(['a.png'])
  })
})

describe('file kinds and previews', () => {
  it.each([
    ['application/pdf', 'a.pdf', 'PDF'],
    ['application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', 'b.xlsx', 'Excel'],
    ['image/png', 'c.png', 'PNG'],
    ['', 'notes.md', 'Markdown'],
    ['application/zip', 'd.zip', 'File'],
  ])('%s %s is %s', (mime, name, kind) => {
    expect(fileKind(mime, name)).toBe(kind)
  })

  it('never sends an office file to the outside viewer unless one is set, and shows HTML as text', () => {
    const docx = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document'
    expect([previewMode(docx, false), previewMode(docx, true)]).toEqual(['none', 'office'])
    expect([previewMode('text/html', true), previewMode('application/json', false), previewMode('application/pdf', false)]).toEqual([
      'text',
      'text',
      'pdf',
    ])
    expect(previewMode('application/zip', true)).toBe('none')
  })
})
