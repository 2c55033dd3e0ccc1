// Links of the app's own scheme. The sign-in page of a workspace ends in
// `vask://connect?...&token=`; that token is trusted only as the answer to a
// sign-in this page started (see pendingSignIn). Any link may come from any
// web page, so nothing else in a link is trusted either: the domain must be a
// plain host, and the token never reaches a log line or the page's history.
import type { Router } from 'vue-router'
import { cleanDomain, linkDomain } from './domain'
import { acceptSignInAnswer } from './pendingSignIn'
import { currentWindow, isDesktop, onDeepLink, type Unlisten } from '../bridge/native'
import { useDesktopStore } from '../stores/desktop'
import { useTabsStore } from '../../frame/stores/tabs'
import { useExplorerStore } from '../../frame/stores/explorer'
import { useInboxStore } from '../../modules/inbox/stores/inbox'
import { describeError } from '../logging/describeError'
import { redactUrl } from '../logging/redact'

export type DeepLink =
  | { action: 'connect'; domain: string; name: string | null; token: string | null }
  | { action: 'connect-missing-domain' }
  | { action: 'connect-bad-domain' }
  | { action: 'workspace'; id: string }
  | { action: 'oauth-complete'; context: string }
  | { action: 'auth' }
  | { action: 'unknown'; host: string }

/** Reads a link; null when it is not of the app's scheme. Throws for text that is no address. */
export function parseDeepLink(url: string): DeepLink | null {
  let parsed: URL
  try {
    parsed = new URL(url)
  } catch {
    throw new Error('Deep link is not a valid address')
  }
  if (!parsed.protocol.startsWith('vask')) return null
  const query = parsed.searchParams
  const host = parsed.hostname.toLowerCase()

  switch (host) {
    case 'connect': {
      const raw = linkDomain({ domain: query.get('domain'), tenant: query.get('tenant'), host: query.get('host') })
      if (raw === null) return { action: 'connect-missing-domain' }
      const domain = cleanDomain(raw)
      if (domain === null) return { action: 'connect-bad-domain' }
      return { action: 'connect', domain, name: query.get('name') || null, token: query.get('token') || null }
    }
    case 'workspace': {
      let id = parsed.pathname.replace(/^\//, '')
      try {
        id = decodeURIComponent(id)
      } catch {
        // keep the path as it came
      }
      return { action: 'workspace', id }
    }
    case 'oauth-complete':
      return { action: 'oauth-complete', context: query.get('context') || 'inbox' }
    case 'auth':
      return { action: 'auth' }
    default:
      return { action: 'unknown', host }
  }
}

/** Tab types whose panels reload after an outside connection of each context finished. */
const OAUTH_REFRESHED_TABS: Record<string, (type: string) => boolean> = {
  inbox: (type) => type === 'inbox_settings' || type === 'inbox',
  calendar: (type) => type === 'inbox_settings' || type === 'inbox',
  ecommerce: (type) => type.startsWith('ecommerce'),
  slack: (type) => type === 'native_slack' || type === 'slack_channel',
  billing: (type) => type === 'settings',
}

async function completeOAuth(context: string): Promise<void> {
  try {
    if (isDesktop) await currentWindow.setFocus()
    if (context === 'inbox' || context === 'calendar') await useInboxStore().loadInboxes()
    const refreshed = OAUTH_REFRESHED_TABS[context]
    if (refreshed) {
      const tabs = useTabsStore()
      for (const tab of tabs.tabs.filter((t) => refreshed(t.type))) tabs.markTabNeedsRefresh(tab.type, tab.resource_id)
    }
    const explorer = useExplorerStore()
    if (explorer.initialized) await explorer.refreshAllIndexes()
  } catch (error) {
    console.error('OAuth complete handler error:', describeError(error))
  }
}

export async function handleDeepLink(url: string, router: Router): Promise<void> {
  const link = parseDeepLink(url)
  if (link === null) return
  const desktop = useDesktopStore()

  switch (link.action) {
    case 'connect-missing-domain':
      console.warn('Deep link missing required params: domain (or tenant+host)')
      return
    case 'connect-bad-domain':
      console.warn('Deep link names no valid workspace address')
      return
    case 'connect': {
      const { domain, name, token } = link
      const query = name ? { domain, name } : { domain }
      if (token !== null && acceptSignInAnswer(domain)) {
        try {
          await desktop.addWorkspace({ domain, token, name })
          await router.push('/')
        } catch (error) {
          console.error('Connect deep link failed:', describeError(error))
          await router.push({ name: 'connect', query: { ...query, error: 'connect_failed' } })
        }
        return
      }
      // No sign-in of this page awaits this answer: the token is dropped.
      await router.push({ name: 'connect', query })
      return
    }
    case 'workspace':
      if (link.id === '') return
      try {
        await desktop.connectWorkspace(link.id)
        await desktop.expandWindow()
        await router.push('/')
      } catch (error) {
        console.error('Workspace switch failed:', describeError(error))
      }
      return
    case 'oauth-complete':
      await completeOAuth(link.context)
      return
    case 'auth':
      console.warn('Received legacy vask://auth deep link, ignoring exchange flow')
      return
    case 'unknown':
      console.warn('Unknown deep link action:', link.host)
  }
}

// The one link that arrived while the desktop store was booting.
let heldLink: string | null = null

/** Listens for the shell's deep links; a link that comes during boot is held for `handleHeldDeepLink`. */
export function installDeepLinkListener(router: Router): Promise<Unlisten> {
  return onDeepLink(async (urls) => {
    const desktop = useDesktopStore()
    for (const url of urls) {
      if (desktop.isBooting) {
        heldLink = url
        return
      }
      try {
        await handleDeepLink(url, router)
      } catch (error) {
        console.error('Deep link error:', redactUrl(url), describeError(error))
      }
    }
  })
}

/** Handles the link held during boot, once. */
export async function handleHeldDeepLink(router: Router): Promise<void> {
  const url = heldLink
  heldLink = null
  if (url === null) return
  try {
    await handleDeepLink(url, router)
  } catch (error) {
    console.error('Pending deep link error:', redactUrl(url), describeError(error))
  }
}
