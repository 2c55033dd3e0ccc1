import { describe, expect, it } from 'vitest'
import { fileKind, previewTree } from './previewTree'

describe("the preview explorer's node", () => {
  it('takes the id, name, colour and entities of the manifest, with their defaults', () => {
    const tree = previewTree(
      {
        id: 'ext_jobs',
        name: 'Job Tracker',
        icon: 'mdi-briefcase',
        color: '#3f51b5',
        entities: [
          { id: 'jobs', label: 'Jobs', icon: 'mdi-briefcase-outline', color: 'red' },
          { name: 'notes' },
          { label: 'nameless' },
          'junk',
        ],
      },
      null,
    )
    expect(tree).toEqual({
      id: 'ext_jobs',
      name: 'Job Tracker',
      image: null,
      icon: 'mdi-briefcase',
      color: '#3f51b5',
      children: [
        { id: 'jobs', label: 'Jobs', icon: 'mdi-briefcase-outline', color: 'red', count: 0 },
        { id: 'notes', label: 'notes', icon: 'mdi-database-outline', color: null, count: 0 },
      ],
    })
  })

  it.each([
    [
      'the build icon first',
      { native_menu: { icon: 'mdi-menu' }, icon: 'mdi-x' },
      'https://cdn.sim.test/i.png',
      'https://cdn.sim.test/i.png',
      'mdi-menu',
    ],
    ["the native menu's icon before the manifest's", { native_menu: { icon: 'mdi-menu' }, icon: 'mdi-x' }, null, null, 'mdi-menu'],
    ["the manifest's icon", { icon: 'mdi-x' }, null, null, 'mdi-x'],
    ['a folder without any', {}, null, null, 'mdi-folder'],
    ['no picture from an unsafe address', {}, 'javascript:alert(1)', null, 'mdi-folder'],
  ])('%s', (_case, manifest, buildIcon, image, icon) => {
    const tree = previewTree(manifest, buildIcon)
    expect([tree.image, tree.icon]).toEqual([image, icon])
  })

  it('names an unreadable manifest as a bare extension', () => {
    expect(previewTree('not json', null)).toMatchObject({ id: 'ext_preview', name: 'Extension', children: [] })
  })
})

describe('file kinds', () => {
  it.each([
    ['index.js', 'script'],
    ['src/App.vue', 'component'],
    ['lang/en-US.json', 'json'],
    ['routes/api.php', 'php'],
    ['styles/app.CSS', 'style'],
    ['migrations/001_create.sql', 'sql'],
    ['README.md', 'other'],
    ['Makefile', 'other'],
  ])('%s is %s', (path, kind) => {
    expect(fileKind(path)).toBe(kind)
  })
})
