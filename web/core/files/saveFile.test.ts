import { describe, expect, it } from 'vitest'
import { safeDownloadName } from './saveFile'

describe('download names', () => {
  it.each([
    ['report.pdf', 'report.pdf'],
    ['../../etc/passwd', 'passwd'],
    ['../x.pdf', 'x.pdf'],
    ['a/b', 'b'],
    ['a\\b/c.txt', 'c.txt'],
    ['folder/', 'download'],
    ['../..', 'download'],
    ['bell\u0007\u007f.txt', 'bell.txt'],
    ['line\nbreak\t.txt', 'linebreak.txt'],
    ['  spaced name.txt  ', 'spaced name.txt'],
    ['Grüße (1).txt', 'Grüße (1).txt'],
    ['', 'download'],
    ['/', 'download'],
    ['..', 'download'],
    [null, 'download'],
  ])('%j is saved as %j', (name, safe) => {
    expect(safeDownloadName(name)).toBe(safe)
  })
})
