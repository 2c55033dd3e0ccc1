import { describe, expect, it } from 'vitest'
import {
  assignField,
  choicesFor,
  columnNames,
  decodeBytes,
  guessField,
  guessMapping,
  guessSeparator,
  looksLikeHeader,
  parseSheet,
  splitLine,
} from './attendeeImport'

const utf16le = (text: string) => {
  const out = new Uint8Array(2 + text.length * 2)
  out.set([0xff, 0xfe])
  for (let i = 0; i < text.length; i++) {
    out[2 + i * 2] = text.charCodeAt(i) & 0xff
    out[3 + i * 2] = text.charCodeAt(i) >> 8
  }
  return out
}
const utf16be = (text: string) => {
  const le = utf16le(text)
  const out = new Uint8Array(le.length)
  out.set([0xfe, 0xff])
  for (let i = 2; i < le.length; i += 2) [out[i], out[i + 1]] = [le[i + 1], le[i]]
  return out
}

describe('decodeBytes', () => {
  const text = 'Name,Email\nZoë Müller,zoe@x.test\n'
  it.each([
    ['UTF-8', new TextEncoder().encode(text)],
    ['UTF-8 with its mark', new Uint8Array([0xef, 0xbb, 0xbf, ...new TextEncoder().encode(text)])],
    ['UTF-16LE with its mark', utf16le(text)],
    ['UTF-16BE with its mark', utf16be(text)],
  ])('reads %s as the same text', (_, bytes) => {
    expect(decodeBytes(bytes)).toBe(text)
  })

  it('falls back to Windows-1252 when the bytes are not UTF-8', () => {
    // "Zoë €5" in Windows-1252
    expect(decodeBytes(new Uint8Array([0x5a, 0x6f, 0xeb, 0x20, 0x80, 0x35]))).toBe('Zoë €5')
  })
})

describe('guessSeparator', () => {
  it.each([
    ['a,b,c', ','],
    ['a;b;c', ';'],
    ['a\tb\tc', '\t'],
    ['"x,y,z";b;c', ';'],
    ['a;b,c', ','],
    ['a\tb;c', ';'],
    ['a\tb\tc;d;e', ';'],
    ['a\tb\tc\t;d;e,f', '\t'],
    ['plain', ','],
  ] as const)('%j → %j', (line, separator) => {
    expect(guessSeparator(line)).toBe(separator)
  })
})

describe('splitLine', () => {
  it.each([
    ['a, b ,c', ',', ['a', 'b', 'c']],
    ['"Smith, Jo";"jo@x.test"', ';', ['Smith, Jo', 'jo@x.test']],
    ['"He said ""hi""",x', ',', ['He said "hi"', 'x']],
    ['a,,', ',', ['a', '', '']],
    ['"a;b"\tc', '\t', ['a;b', 'c']],
    ['"unclosed, cell', ',', ['unclosed, cell']],
  ] as const)('%j', (line, separator, cells) => {
    expect(splitLine(line, separator)).toEqual(cells)
  })
})

describe('parseSheet', () => {
  it('drops blank lines and carriage returns and guesses from the first line', () => {
    expect(parseSheet('\uFEFFName;Company\r\n\r\n"Jo";"A, B"\r\n  \n')).toEqual({
      separator: ';',
      rows: [
        ['Name', 'Company'],
        ['Jo', 'A, B'],
      ],
    })
  })

  it('has nothing for blank text', () => {
    expect(parseSheet(' \n\r\n')).toBeNull()
  })

  it('a UTF-16 file reads like its UTF-8 twin', () => {
    const text = 'Name;Email\n"Zoë, M";zoe@x.test\n'
    expect(parseSheet(decodeBytes(utf16le(text)))).toEqual(parseSheet(decodeBytes(new TextEncoder().encode(text))))
  })
})

describe('header', () => {
  it.each([
    [['Name', 'Email'], true],
    [['Jo', 'jo@x.test'], false],
    [['Jo', 'at @ home'], true],
    [['Jo', 'jo@localhost'], true],
  ])('%j is a header: %s', (row, header) => {
    expect(looksLikeHeader(row)).toBe(header)
  })

  it('names columns by position up to the widest row without a header', () => {
    expect(columnNames([['a'], ['b', 'c', 'd']], false, 'Column')).toEqual(['Column 1', 'Column 2', 'Column 3'])
    expect(
      columnNames(
        [
          ['Name', ''],
          ['b', 'c', 'd'],
        ],
        true,
        'Column',
      ),
    ).toEqual(['Name', 'Column 2', 'Column 3'])
  })
})

describe('mapping', () => {
  it.each([
    ['Full Name', 'name'],
    ['Company name', 'company'],
    ['E-mail', 'email'],
    ['Work email', 'email'],
    ['Mailbox', 'email'],
    ['Nationality', 'country'],
    ['Country', 'country'],
    ['Job title', 'role'],
    ['Role', 'role'],
    ['Phone', null],
  ] as const)('%j → %s', (header, field) => {
    expect(guessField(header)).toBe(field)
  })

  it('two email columns cannot both map', () => {
    const mapping = guessMapping(['Name', 'Email', 'Other email'])
    expect(mapping).toEqual({ name: 0, email: 1 })
    expect(choicesFor(mapping, 2)).not.toContain('email')
    expect(assignField(mapping, 2, 'email')).toBe(mapping)
    const moved = assignField(assignField(mapping, 1, null), 2, 'email')
    expect(moved).toEqual({ name: 0, email: 2 })
    expect(choicesFor(moved, 1)).toEqual(['company', 'country', 'role'])
  })
})
