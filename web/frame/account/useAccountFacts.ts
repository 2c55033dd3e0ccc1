// What the account menus show besides the user: the workspace's phone
// numbers (copied on click) and, inside the desktop window, the server's
// build. The top bar's menu and the app layout's drawer share one copy, so
// the numbers and the version are fetched once for both.
import { getCurrentInstance, onBeforeUnmount, reactive, readonly } from 'vue'
import { api } from '../../core/http/api'
import { globalClient } from '../../core/http/globalClient'
import { isDesktop } from '../../core/bridge/native'
import { settings } from '../../core/config/settings'
import { usePermissions } from '../permissions/usePermissions'
import { useExtensionLive } from '../useExtensionLive'
import { phoneNumbers, type PhoneNumberEntry } from './phoneNumbers'

export const COPIED_MS = 2000

const facts = reactive({
  numbers: [] as PhoneNumberEntry[],
  serverVersion: null as string | null,
  copied: null as string | null,
})

let users = 0
let numbersLoad: Promise<void> | null = null
let copiedTimer: ReturnType<typeof setTimeout> | null = null

function loadNumbers(): Promise<void> {
  // Two menus hear the same settings change; one request serves both.
  numbersLoad ??= api
    .get('/ext_dialer/settings')
    .then((answer) => {
      facts.numbers = phoneNumbers(answer.data)
    })
    .catch(() => {
      facts.numbers = []
    })
    .finally(() => {
      numbersLoad = null
    })
  return numbersLoad
}

async function loadServerVersion(): Promise<void> {
  try {
    const answer = await globalClient.get('/api/version', { timeout: 5000, vaskSkipServerCheck: true })
    facts.serverVersion = typeof answer.data?.version === 'string' ? answer.data.version : settings.buildVersion
  } catch {
    facts.serverVersion = settings.buildVersion
  }
}

function forget(): void {
  facts.numbers = []
  facts.serverVersion = null
  facts.copied = null
  if (copiedTimer) clearTimeout(copiedTimer)
  copiedTimer = null
}

/** Copies a number and marks it copied for a moment; a refused clipboard marks nothing. */
export async function copyNumber(number: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(number)
  } catch {
    return false
  }
  facts.copied = number
  if (copiedTimer) clearTimeout(copiedTimer)
  copiedTimer = setTimeout(() => {
    copiedTimer = null
    facts.copied = null
  }, COPIED_MS)
  return true
}

/** Call from a component's set-up; the facts are dropped when the last such component goes. */
export function useAccountFacts() {
  const dialer = usePermissions().hasComponentAccess('component.dialer')
  users += 1
  if (users === 1) {
    if (dialer) void loadNumbers()
    if (isDesktop) void loadServerVersion()
  }
  if (dialer) useExtensionLive('ext_dialer', 'ext_dialer_settings', () => loadNumbers())
  if (getCurrentInstance()) {
    onBeforeUnmount(() => {
      users -= 1
      if (users === 0) forget()
    })
  }
  return { facts: readonly(facts), copyNumber }
}
