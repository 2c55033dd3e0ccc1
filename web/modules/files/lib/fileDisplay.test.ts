import { describe, expect, it } from 'vitest'
import {
  accessAction,
  actionMessageKey,
  currentFolderOf,
  fileIcon,
  formatSize,
  recentActivity,
  safeImageSource,
  shareLink,
  viewIcon,
  viewSize,
  viewedAt,
} from './fileDisplay'

describe('file display rules', () => {
  it.each([
    ['Report.PDF', 'fa-solid fa-file-pdf', 'red'],
    ['letter.docx', 'fa-solid fa-file-word', 'blue'],
    ['sheet.xls', 'fa-solid fa-file-excel', 'green'],
    ['rows.csv', 'fa-solid fa-file-csv', 'green'],
    ['pic.jpeg', 'fa-solid fa-file-image', 'purple'],
    ['clip.webm', 'fa-solid fa-file-video', 'pink'],
    ['song.wav', 'fa-solid fa-file-audio', 'orange'],
    ['pack.rar', 'fa-solid fa-file-zipper', 'grey'],
    ['notes.md', 'fa-solid fa-file-lines', 'grey'],
    ['data.json', 'fa-solid fa-code', 'grey'],
    ['archive.tar.gz', 'fa-solid fa-file', 'grey'],
    ['README', 'fa-solid fa-file', 'grey'],
  ])('the manager shows %s with %s in %s', (name, icon, color) => {
    expect(fileIcon(name)).toEqual({ icon, color })
  })

  it.each([
    [0, '0 B', '0 B'],
    [1023, '1023 B', '1023 B'],
    [1024, '1.0 KB', '1.0 KB'],
    [1536, '1.5 KB', '1.5 KB'],
    [1048575, '1024.0 KB', '1024.0 KB'],
    [1048576, '1.0 MB', '1.0 MB'],
    [5 * 1024 ** 3, '5120.0 MB', '5.0 GB'],
    [null, '', '0 B'],
  ])('%s bytes: %s in the manager, %s in the file view', (bytes, manager, view) => {
    expect([formatSize(bytes), viewSize(bytes)]).toEqual([manager, view])
  })

  it.each([
    ['image/png', 'x.png', 'mdi-file-image-outline', 'purple'],
    ['application/pdf', 'x.bin', 'mdi-file-pdf-box', 'red'],
    ['text/csv', 'x.csv', 'mdi-file-document-outline', 'blue'],
    ['application/octet-stream', 'deck.PPTX', 'mdi-file-powerpoint-outline', 'grey'],
    ['application/x-7z', 'a.7z', 'mdi-folder-zip-outline', 'grey'],
    ['audio/flac', 'a.flac', 'mdi-file-music-outline', 'grey'],
    [undefined, 'plain', 'mdi-file-outline', 'grey'],
  ])('the file view shows %s %s with %s', (mime, name, icon, color) => {
    expect(viewIcon(mime, name)).toEqual({ icon, color })
  })

  it.each([
    [undefined, null],
    ['', null],
    ['upload', null],
    ['new-folder', null],
    ['root', null],
    ['list', null],
    ['ff-1', 'ff-1'],
    [42, '42'],
  ])('a tab for %s shows folder %s', (id, folder) => {
    expect(currentFolderOf(id)).toBe(folder)
  })

  it('access-log actions: known ones have words, colour and icon; others show their word in grey', () => {
    expect(accessAction('permission_changed')).toEqual({
      words: 'logAction.permissionChanged',
      color: 'orange',
      icon: 'mdi-shield-outline',
    })
    expect(accessAction('right_click_save')).toEqual({
      words: 'logAction.rightClickSave',
      color: 'red-lighten-1',
      icon: 'mdi-cursor-default-click-outline',
    })
    expect(accessAction('teleported')).toEqual({ words: null, color: 'grey', icon: 'mdi-circle-small' })
    expect(accessAction('constructor').words).toBeNull()
    expect([actionMessageKey('file_deleted'), actionMessageKey('viewed'), actionMessageKey('right_click_save')]).toEqual([
      'actionFileDeleted',
      'actionViewed',
      'actionRightClickSave',
    ])
  })

  it('keeps the last ten activity entries, newest first; reads either name of the view time', () => {
    const entries = Array.from({ length: 12 }, (_, i) => i)
    expect(recentActivity(entries)).toEqual([11, 10, 9, 8, 7, 6, 5, 4, 3, 2])
    expect(recentActivity(null)).toEqual([])
    expect([viewedAt({ viewed_at: 'a', at: 'b' }), viewedAt({ at: 'b' }), viewedAt(null)]).toEqual(['a', 'b', null])
  })

  it.each([
    ['https://acme.eu.vask.app', 'https://acme.vask.app/share/t1'],
    ['https://a.b.c.example.com:8443', 'https://a.example.com/share/t1'],
    ['https://example.com', 'https://example.com/share/t1'],
    ['https://127.0.0.1:8443', 'https://127.0.0.1:8443/share/t1'],
  ])('a share link on %s is %s', (origin, link) => {
    expect(shareLink(origin, 't1')).toBe(link)
  })

  it.each([
    ['https://files.test/a.png', 'https://files.test/a.png'],
    ['http://files.test/a.png', 'http://files.test/a.png'],
    ['javascript:alert(1)', null],
    ['data:image/png;base64,AAAA', null],
    [42, null],
  ])('server image %s is shown as %s', (address, shown) => {
    expect(safeImageSource(address)).toBe(shown)
  })
})
