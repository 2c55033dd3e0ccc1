import { describe, expect, it } from 'vitest'
import type { FileEntry } from '../bridge/native'
import { canGoUp, entryIcon, formatSize, parentFolder, visibleEntries } from './localFiles'

const entry = (name: string, is_dir = false, size = 0): FileEntry => ({ name, path: `/home/u/${name}`, is_dir, size })

describe('local files', () => {
  it('hides dot entries and puts folders first, each group in the locale’s order', () => {
    const shown = visibleEntries(
      [
        entry('zeta.txt'),
        entry('.git', true),
        entry('Ärger.md'),
        entry('beta', true),
        entry('.env'),
        entry('alpha.txt'),
        entry('Archive', true),
      ],
      'de',
    )
    expect(shown.map((e) => e.name)).toEqual(['Archive', 'beta', 'alpha.txt', 'Ärger.md', 'zeta.txt'])
  })

  it.each([
    ['/home/u/projects', '/home/u'],
    ['/home/u/projects/', '/home/u'],
    ['/Users', '/'],
    ['/', '/'],
  ])('the parent of %s is %s', (path, parent) => {
    expect(parentFolder(path)).toBe(parent)
  })

  it.each([
    ['/', false],
    ['', false],
    ['/home', true],
  ])('going up from %j: %s', (path, allowed) => {
    expect(canGoUp(path)).toBe(allowed)
  })

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1024 * 1024 - 1, '1024.0 KB'],
    [5 * 1024 * 1024, '5.0 MB'],
    [3 * 1024 ** 3, '3072.0 MB'],
  ])('%i bytes show as %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text)
  })

  it.each([
    [entry('src', true), 'mdi-folder', 'primary'],
    [entry('vue.config', true), 'mdi-folder', 'primary'],
    [entry('main.TS'), 'mdi-language-typescript', 'grey'],
    [entry('App.vue'), 'mdi-vuejs', 'grey'],
    [entry('lib.rs'), 'mdi-language-rust', 'grey'],
    [entry('photo.JPEG'), 'mdi-file-image', 'grey'],
    [entry('logo.svg'), 'mdi-file-image', 'grey'],
    [entry('manual.pdf'), 'mdi-file-pdf-box', 'grey'],
    [entry('archive.tar.gz'), 'mdi-file-outline', 'grey'],
    [entry('README'), 'mdi-file-outline', 'grey'],
  ])('%j shows %s in %s', (e, icon, color) => {
    expect(entryIcon(e)).toEqual({ icon, color })
  })
})
