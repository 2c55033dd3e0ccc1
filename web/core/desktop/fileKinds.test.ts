import { describe, expect, it } from 'vitest'
import { fileKind } from './fileKinds'

describe('kinds of dropped files', () => {
  it.each([
    ['/p/photo.JPG', 'image'],
    ['/p/icon.ico', 'image'],
    ['/p/scan.tiff', 'image'],
    ['/p/a.pdf', 'pdf'],
    ['/p/letter.docx', 'document'],
    ['/p/letter.rtf', 'document'],
    ['/p/data.csv', 'csv'],
    ['/p/sheet.ods', 'spreadsheet'],
    ['/p/config.yml', 'text'],
    ['/p/App.vue', 'code'],
    ['/p/site.scss', 'code'],
    ['/p/backup.tar.gz', 'archive'],
    ['/p/x.7z', 'archive'],
    ['/p/song.flac', 'audio'],
    ['/p/clip.webm', 'video'],
    ['/p/Makefile', 'unknown'],
    ['/p/folder', 'unknown'],
    ['/p/dir.with.dots/file', 'unknown'],
    ['/p/archive.', 'unknown'],
    ['/p/binary.exe', 'unknown'],
  ])('%s is %s', (path, kind) => {
    expect(fileKind(path)).toBe(kind)
  })
})
