// The file viewer's path map over a developer extension's record, its size
// text and the request path of a fetched file.
import { describe, expect, it } from 'vitest'
import { extensionFilePath, extensionFileText, fileSize } from './extensionFileText'
import type { DeveloperExtension } from '../stores/developerExtension'

const record: DeveloperExtension = {
  id: 101,
  extension_id: 'ext_dev_notes',
  name: 'Field Notes',
  manifest: { version: '0.3.0', data_model: { tables: { notes: {} } } },
  bundle_js: 'window.AppExtension = {}',
  toolkit: null,
  credentials_schema: { api_key: { type: 'string' } },
  permissions_config: { notes: ['view'] },
  mentions_config: '',
  readme: '# Notes',
  lang_files: { 'en-US': { 'notes.title': 'Field notes' }, 'de-DE': { 'notes.title': 'Feldnotizen' } },
}

describe('the file text of a record', () => {
  it.each([
    ['manifest.json', JSON.stringify(record.manifest, null, 2)],
    ['index.js', 'window.AppExtension = {}'],
    ['credentials.json', '{\n  "api_key": {\n    "type": "string"\n  }\n}'],
    ['data-model.json', '{\n  "tables": {\n    "notes": {}\n  }\n}'],
    ['permissions.json', '{\n  "notes": [\n    "view"\n  ]\n}'],
    ['README.md', '# Notes'],
    ['lang/de-DE.json', '{\n  "notes.title": "Feldnotizen"\n}'],
    // Not carried by the record: fetched or reported missing by the viewer.
    ['toolkit.js', null],
    ['mentions.json', null],
    ['lang/fr-FR.json', null],
    ['lang/constructor.json', null],
    ['other.txt', null],
  ])('%s', (path, text) => {
    expect(extensionFileText(record, path)).toBe(text)
  })
})

describe('the size of a file', () => {
  it.each([
    ['', '0 B'],
    ['x'.repeat(1023), '1023 B'],
    ['x'.repeat(1024), '1.0 KB'],
    ['ä'.repeat(1000), '2.0 KB'],
  ])('%#', (text, size) => expect(fileSize(text)).toBe(size))
})

describe('the request path of a file', () => {
  it('encodes each segment and keeps the slashes', () => {
    expect(extensionFilePath(102, 'lang/de DE.json')).toBe('/developer/extensions/102/files/lang/de%20DE.json')
    expect(extensionFilePath(102, 'a?b#c/d%2F')).toBe('/developer/extensions/102/files/a%3Fb%23c/d%252F')
  })

  it.each(['../secrets', 'lang/./x', 'lang//x', '/README.md', 'lang/..'])('refuses %s', (path) => {
    expect(() => extensionFilePath(102, path)).toThrow()
  })
})
