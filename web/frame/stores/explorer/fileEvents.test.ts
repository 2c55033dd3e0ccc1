import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useFilesStore } from '../../../modules/files/stores/files'
import { applyFileEvent, type FileChange } from './fileEvents'

beforeEach(() => {
  setActivePinia(createPinia())
  const files = useFilesStore()
  files.folders = [
    { id: 'ff-1', name: 'Invoices', parent_id: null },
    { id: 'ff-3', name: '2024', parent_id: 'ff-1' },
  ]
  files.files = [
    { id: 'fi-1', name: 'logo.png', folder_id: null },
    { id: 'fi-2', name: 'march.pdf', folder_id: 'ff-1' },
  ] as never
})

const names = () => {
  const files = useFilesStore()
  return [...files.folders.map((f) => `${f.name}@${f.parent_id ?? '-'}`), ...files.files.map((f) => `${f.name}@${f.folder_id ?? '-'}`)]
}

describe('file events the explorer hears', () => {
  it.each<[string, FileChange, object, (string | null)[], string[]]>([
    [
      'a file made at the top',
      'created',
      { display_entry: { id: 'fi-7', name: 'new.txt', type: 'file', folder_id: null } },
      [null],
      ['Invoices@-', '2024@ff-1', 'logo.png@-', 'march.pdf@ff-1', 'new.txt@-'],
    ],
    [
      'a folder made inside one',
      'created',
      { display_entry: { id: 'ff-9', name: 'Receipts', type: 'folder', parent_id: 'ff-1' } },
      ['ff-1'],
      ['Invoices@-', '2024@ff-1', 'Receipts@ff-1', 'logo.png@-', 'march.pdf@ff-1'],
    ],
    [
      'a file moved out of a folder, named in both',
      'updated',
      { display_entry: { id: 'fi-2', name: 'march.pdf', type: 'file', folder_id: null } },
      ['ff-1', null],
      ['Invoices@-', '2024@ff-1', 'logo.png@-', 'march.pdf@-'],
    ],
    [
      'a rename in place, named once',
      'updated',
      { display_entry: { id: 'fi-1', name: 'brand.png', type: 'file', folder_id: null } },
      [null],
      ['Invoices@-', '2024@ff-1', 'brand.png@-', 'march.pdf@ff-1'],
    ],
    ['a deleted folder, by its parent', 'deleted', { id: 'ff-3' }, ['ff-1'], ['Invoices@-', 'logo.png@-', 'march.pdf@ff-1']],
    ['a deleted file the page never listed', 'deleted', { id: 'fi-99' }, [], ['Invoices@-', '2024@ff-1', 'logo.png@-', 'march.pdf@ff-1']],
    [
      'an event without an id',
      'updated',
      { display_entry: { name: 'x' } },
      [],
      ['Invoices@-', '2024@ff-1', 'logo.png@-', 'march.pdf@ff-1'],
    ],
  ])('%s', (_, change, payload, touched, after) => {
    expect(applyFileEvent(change, payload, useFilesStore())).toEqual(touched)
    expect(names()).toEqual(after)
  })

  it('a file made twice is listed once', () => {
    const made = { display_entry: { id: 'fi-7', name: 'new.txt', type: 'file', folder_id: 'ff-1' } }
    applyFileEvent('created', made, useFilesStore())
    expect(applyFileEvent('created', made, useFilesStore())).toEqual(['ff-1'])
    expect(useFilesStore().files.filter((f) => f.id === 'fi-7')).toHaveLength(1)
  })
})
