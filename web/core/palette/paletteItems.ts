// The desktop command palette's list, in its fixed order.
import type { Router } from 'vue-router'
import { recordAddress } from '../connect/domain'
import type { WorkspaceRecord } from '../stores/desktop'
import { useDesktopStore } from '../stores/desktop'
import { navigate, raise, switchToWorkspace } from './desktopActions'
import { shortcutHint } from './shortcutHint'

export interface PaletteItem {
  id: string
  icon: string
  label: string
  hint: string
  shortcut: string | null
  action: () => unknown
}

export type Translate = (key: string, params?: Record<string, unknown>) => string

export function paletteItems(router: Router, workspaces: readonly WorkspaceRecord[], t: Translate): PaletteItem[] {
  const go = (path: string) => () => navigate(router, path)
  const text = (id: string) => ({ label: t(`desktop.palette.${id}.label`), hint: t(`desktop.palette.${id}.hint`) })
  const switches = workspaces.map((workspace, index): PaletteItem => ({
    id: `workspace-${workspace.id}`,
    icon: 'mdi-swap-horizontal',
    label: t('desktop.palette.switchTo', { name: workspace.name }),
    hint: recordAddress(workspace) ?? workspace.id,
    shortcut: index < 9 ? shortcutHint(String(index + 1)) : null,
    action: () => switchToWorkspace(index),
  }))
  return [
    { id: 'home', icon: 'mdi-home-outline', ...text('home'), shortcut: null, action: go('/') },
    { id: 'terminal', icon: 'mdi-console', ...text('terminal'), shortcut: shortcutHint('T'), action: go('/terminal') },
    {
      id: 'files',
      icon: 'mdi-folder-outline',
      ...text('files'),
      shortcut: shortcutHint('F', { shift: true }),
      action: go('/files'),
    },
    { id: 'settings', icon: 'mdi-cog-outline', ...text('settings'), shortcut: shortcutHint(','), action: go('/settings') },
    {
      id: 'new-chat',
      icon: 'mdi-message-plus-outline',
      ...text('newChat'),
      shortcut: shortcutHint('N'),
      action: () => raise('vask:focus-chat'),
    },
    {
      id: 'notifications',
      icon: 'mdi-bell-outline',
      ...text('notifications'),
      shortcut: null,
      action: () => raise('vask:open-notifications'),
    },
    ...switches,
    { id: 'add-workspace', icon: 'mdi-plus', ...text('addWorkspace'), shortcut: null, action: go('/connect') },
    {
      id: 'disconnect',
      icon: 'mdi-logout',
      ...text('disconnect'),
      shortcut: null,
      action: () => {
        void useDesktopStore().disconnect()
        return navigate(router, '/connect')
      },
    },
  ]
}

/** Items whose label or hint holds the query, compared in lower case. */
export function filterPaletteItems(items: PaletteItem[], query: string): PaletteItem[] {
  const needle = query.trim().toLowerCase()
  if (!needle) return items
  return items.filter((item) => item.label.toLowerCase().includes(needle) || item.hint.toLowerCase().includes(needle))
}
