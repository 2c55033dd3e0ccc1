import { describe, expect, it } from 'vitest'
import { safeDownloadName } from './saveFile'

describe('download names', () => {
  it.each([
    ['report.pdf', 'report.pdf'],
    ['../../etc/passwd', '....etcpasswd'],
    ['a\\b/c.txt', 'abc.txt'],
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
