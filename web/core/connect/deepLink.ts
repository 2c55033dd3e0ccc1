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
import { describeError } from '../logging/describeError'
import { hookList, runHooksInTurn, type HookList } from '../hooks/orderedHooks'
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

/** Links that core hands on to the layers above it, which register for their action. */
export type HandedOnLink = Extract<DeepLink, { action: 'oauth-complete' }>
type HandedOnAction = HandedOnLink['action']
type LinkOf<A extends HandedOnAction> = Extract<HandedOnLink, { action: A }>
type ActionHandler = (link: HandedOnLink) => unknown

/**
 * The turn of each handler of an action: areas reload their own data first,
 * then the frame marks the open tabs for reload and refreshes the explorer,
 * so a reloading panel finds the new data.
 */
export const DeepLinkOrder = {
  area: 100,
  tabs: 200,
  explorer: 210,
} as const

const actionHandlers = new Map<HandedOnAction, HookList<ActionHandler>>()

/** Answers links of `action`; handlers run one after another, and one that fails never stops the rest. */
export function onDeepLinkAction<A extends HandedOnAction>(
  action: A,
  name: string,
  handler: (link: LinkOf<A>) => unknown,
  order: number = DeepLinkOrder.area,
): () => void {
  let list = actionHandlers.get(action)
  if (!list) {
    list = hookList<ActionHandler>()
    actionHandlers.set(action, list)
  }
  return list.add(name, handler as ActionHandler, order)
}

function handOn(link: HandedOnLink, failureText: string): Promise<void> {
  const list = actionHandlers.get(link.action)
  if (!list) return Promise.resolve()
  return runHooksInTurn(
    list,
    (run) => run(link),
    (_name, error) => console.error(failureText, describeError(error)),
  )
}

async function completeOAuth(link: HandedOnLink): Promise<void> {
  try {
    if (isDesktop) await currentWindow.setFocus()
  } catch (error) {
    console.error('OAuth complete handler error:', describeError(error))
  }
  await handOn(link, 'OAuth complete handler error:')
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
      await completeOAuth(link)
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
