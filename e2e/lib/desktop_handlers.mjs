// The desktop's handlers as a user's session has them: https addresses open
// in the stand-in browser, vask: links in the program under test.
import { mkdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { repoRoot } from './desktop.mjs'

export function registerHandlers(app, { data, config }) {
  const apps = path.join(data, 'applications')
  mkdirSync(apps, { recursive: true })
  const browser = path.join(repoRoot, 'e2e/lib/stand_in_browser.mjs')
  writeFileSync(path.join(apps, 'stand-in-browser.desktop'), ['[Desktop Entry]', 'Type=Application', 'Name=Browser',
    `Exec=${process.execPath} ${browser} %u`, 'MimeType=x-scheme-handler/https;x-scheme-handler/http;', ''].join('\n'))
  writeFileSync(path.join(apps, 'vask-under-test.desktop'), ['[Desktop Entry]', 'Type=Application', 'Name=Vask',
    `Exec=env WEBKIT_INSPECTOR_SERVER=${app.inspectorServer()} ${app.wrapper} --automation %u`,
    'MimeType=x-scheme-handler/vask;', ''].join('\n'))
  mkdirSync(config, { recursive: true })
  writeFileSync(path.join(config, 'mimeapps.list'), ['[Default Applications]',
    'x-scheme-handler/https=stand-in-browser.desktop', 'x-scheme-handler/http=stand-in-browser.desktop',
    'x-scheme-handler/vask=vask-under-test.desktop', ''].join('\n'))
}
