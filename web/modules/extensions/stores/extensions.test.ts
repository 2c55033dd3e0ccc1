import { beforeEach, describe, expect, it } from 'vitest'
import { freshPinia } from '../../../core/testing/pinia'
import { useExtensionsStore } from './extensions'

beforeEach(() => {
  freshPinia()
})

describe('installed modules with their library records', () => {
  it('reads entity ids from a list or from JSON text, and none from a record without them', () => {
    const store = useExtensionsStore()
    store.library = [
      { id: 'ext_a', entities: [{ id: 'jobs' }, { id: 'vehicles' }] },
      { id: 'ext_b', entities: '[{"id":"jobs"},{"id":"vehicles"}]' },
      { id: 'ext_c' },
      { id: 'ext_d', entities: '{not json' },
    ]
    expect(store.getExtensionEntities('ext_a')).toEqual(['jobs', 'vehicles'])
    expect(store.getExtensionEntities('ext_b')).toEqual(['jobs', 'vehicles'])
    expect(store.getExtensionEntities('ext_c')).toEqual([])
    expect(store.getExtensionEntities('ext_d')).toEqual([])
    expect(store.getExtensionEntities('unknown')).toEqual([])
  })

  it('lays library metadata over installed records, with defaults for a module the library does not list', () => {
    const store = useExtensionsStore()
    store.library = [{ id: 'ext_a', name: 'Alpha', developer_name: 'Acme Labs', icon: 'fa-solid fa-flask' }]
    store.installed = [{ extension_id: 'ext_a' }, { extension_id: 'ext_x' }]
    store.updatingIds = ['ext_a']
    expect(store.installedWithMeta).toEqual([
      expect.objectContaining({
        extension_id: 'ext_a',
        name: 'Alpha',
        title: 'Alpha',
        app_name: 'Acme Labs',
        developer_name: 'Acme Labs',
        icon: 'fa-solid fa-flask',
        updating: true,
      }),
      expect.objectContaining({
        extension_id: 'ext_x',
        name: 'ext_x',
        title: 'ext_x',
        icon: 'mdi-puzzle-outline',
        color: '#666',
        logo: null,
        is_system: false,
        updating: false,
      }),
    ])
    expect(store.browseExtensions).toEqual([])
    expect(store.installedIds).toEqual(['ext_a', 'ext_x'])
  })

  it('merges a library update into the known record instead of adding a second one', () => {
    const store = useExtensionsStore()
    store.library = [{ id: 'ext_a', name: 'Alpha', title: 'Old' }]
    store.handleLibraryUpdate({ id: 'ext_a', title: 'New' })
    store.handleLibraryUpdate({ id: 'ext_b', name: 'Bravo' })
    store.handleLibraryUpdate({ name: 'no id' } as never)
    expect(store.library).toEqual([
      { id: 'ext_a', name: 'Alpha', title: 'New' },
      { id: 'ext_b', name: 'Bravo' },
    ])
  })
})
