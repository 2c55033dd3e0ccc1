// The connect screen's behaviour, apart from its template.
import { computed, ref, watch } from 'vue'
import { useRouter, type LocationQuery } from 'vue-router'
import { useI18n } from 'vue-i18n'
import { cleanDomain, linkDomain, normaliseAddress, recordAddress, resolveTypedAddress } from './domain'
import { clearPendingSignIn } from './pendingSignIn'
import { probeWorkspace, startBrowserSignIn } from './signIn'
import { isGenericConfig, lockedDomainOf, readTenantConfig } from '../config/tenantConfig'
import { settings } from '../config/settings'
import { nativeErrorMessage, openUrl, setMenuVisible } from '../bridge/native'
import { useDesktopStore, type WorkspaceRecord } from '../stores/desktop'

export interface Preset {
  domain: string
  name: string
  logo_url: string | null
  primary_color: string | null
  logo_placement: string | null
}

const AUTH_ERRORS = ['auth_failed', 'connect_failed']
export const LOCKED_LOGO = '/tenant-logo.png'

function text(value: unknown): string | null {
  const first = Array.isArray(value) ? value[0] : value
  return typeof first === 'string' && first !== '' ? first : null
}

const HEX_COLOUR = /^#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i
const FUNCTION_COLOUR = /^(?:rgba?|hsla?)\(\s*[\d.%]+(?:\s*[,\s/]\s*[\d.%]+){2,3}\s*\)$/i
const NAMED_COLOUR = /^[a-z]{3,20}$/i

/** A colour the page may paint with: hex, rgb/hsl with plain numbers, or a colour name. */
export function safeColor(value: unknown): string | null {
  if (typeof value !== 'string') return null
  const colour = value.trim()
  return HEX_COLOUR.test(colour) || FUNCTION_COLOUR.test(colour) || NAMED_COLOUR.test(colour) ? colour : null
}

/** Logos load from the workspace's own https address or the build's locked logo only. */
export function safeLogo(value: unknown): string | null {
  if (typeof value !== 'string' || value === '') return null
  if (value === LOCKED_LOGO) return value
  try {
    return new URL(value).protocol === 'https:' ? value : null
  } catch {
    return null
  }
}

/** The preset a route query names (`domain`, or `tenant` with `host`), or null. */
export function presetFromQuery(query: LocationQuery): Preset | null {
  const raw = linkDomain({ domain: text(query.domain), tenant: text(query.tenant), host: text(query.host) })
  const domain = cleanDomain(raw)
  if (domain === null) return null
  return {
    domain,
    name: text(query.name) ?? domain,
    logo_url: safeLogo(text(query.logo_url)),
    primary_color: null,
    logo_placement: text(query.logo_placement),
  }
}

export function workspaceInitial(record: WorkspaceRecord): string {
  return (record.name || record.domain || '?').charAt(0).toUpperCase()
}

export function useWorkspaceConnect() {
  const { t } = useI18n()
  const router = useRouter()
  const desktop = useDesktopStore()

  const preset = ref<Preset | null>(null)
  // A preset the probe found belongs to what was typed; Start over drops it.
  const presetFromProbe = ref(false)
  let probing: AbortController | null = null
  const address = ref('')
  const busy = ref(false)
  const waiting = ref(false)
  const error = ref('')
  const createOpen = ref(false)

  const caption = computed(() => normaliseAddress(address.value) ?? `name.${settings.workspaceDomain}`)
  const canContinue = computed(() => !busy.value && (preset.value !== null || address.value.trim() !== ''))
  const showSaved = computed(() => preset.value === null && desktop.workspaces.length > 0)
  const probingNow = ref(false)

  function cancelProbe(): void {
    probing?.abort()
    probing = null
    probingNow.value = false
  }

  // Typing on gives up a probe of the earlier text.
  watch(
    address,
    () => {
      if (probing) cancelProbe()
    },
    { flush: 'sync' },
  )

  async function presetFromConfig(): Promise<Preset | null> {
    try {
      const config = await readTenantConfig()
      if (isGenericConfig(config)) return null
      const domain = cleanDomain(lockedDomainOf(config))
      if (domain === null || !config) return null
      return {
        domain,
        name: config.name || domain,
        logo_url: LOCKED_LOGO,
        primary_color: safeColor(config.primary_color),
        logo_placement: config.logo_placement ?? null,
      }
    } catch {
      return null
    }
  }

  async function fillLogoPlacement(target: Preset): Promise<void> {
    if (target.logo_placement) return
    const probe = await probeWorkspace(target.domain)
    if (probe.status === 'found' && typeof probe.branding.logo_placement === 'string' && preset.value === target) {
      preset.value = { ...target, logo_placement: probe.branding.logo_placement }
    }
  }

  /** Sets the screen up from its route query, else from the build's workspace lock. */
  async function init(query: LocationQuery): Promise<void> {
    error.value = AUTH_ERRORS.includes(text(query.error) ?? '') ? t('desktop.authFailed') : ''
    const fromQuery = presetFromQuery(query)
    const hasQueryTarget = text(query.domain) !== null || text(query.tenant) !== null
    presetFromProbe.value = false
    preset.value = fromQuery ?? (hasQueryTarget ? null : await presetFromConfig())
    if (preset.value) await fillLogoPlacement(preset.value)
  }

  async function mount(query: LocationQuery): Promise<void> {
    await setMenuVisible(false)
    await init(query)
  }

  async function beginSignIn(domain: string): Promise<void> {
    await startBrowserSignIn(domain)
    waiting.value = true
  }

  let runs = 0

  async function continueSignIn(): Promise<void> {
    const run = ++runs
    let target = preset.value?.domain ?? null
    if (target === null) {
      const typed = resolveTypedAddress(address.value)
      if (typed.domain === null) {
        error.value = 'invalid' in typed && typed.invalid ? t('desktop.workspaceNotFound') : ''
        return
      }
      target = typed.domain
    }
    busy.value = true
    error.value = ''
    try {
      if (!waiting.value && preset.value === null) {
        cancelProbe()
        const controller = new AbortController()
        probing = controller
        probingNow.value = true
        const probe = await probeWorkspace(target, { signal: controller.signal })
        if (probing === controller) {
          probing = null
          probingNow.value = false
        }
        if (probe.status === 'cancelled') return
        if (probe.status === 'not-found') {
          error.value = t('desktop.workspaceNotFound')
          return
        }
        if (probe.status === 'unreachable') {
          error.value = t('desktop.workspaceUnreachable')
          return
        }
        const b = probe.branding
        preset.value = {
          domain: target,
          name: text(b.name) ?? text(b.company_name) ?? target,
          logo_url: safeLogo(b.logo_url),
          primary_color: safeColor(b.bar_color) ?? safeColor(b.primary_color),
          logo_placement: text(b.logo_placement),
        }
        presetFromProbe.value = true
      }
      await beginSignIn(target)
    } catch (failure) {
      error.value = nativeErrorMessage(failure)
    } finally {
      // A later Continue (after typing on) owns the busy state now.
      if (run === runs) busy.value = false
    }
  }

  function startOver(): void {
    cancelProbe()
    waiting.value = false
    error.value = ''
    clearPendingSignIn()
    if (presetFromProbe.value) {
      preset.value = null
      presetFromProbe.value = false
      address.value = ''
    }
  }

  async function chooseWorkspace(record: WorkspaceRecord): Promise<void> {
    busy.value = true
    error.value = ''
    try {
      await desktop.connectWorkspace(record.id)
      await desktop.expandWindow()
      await router.push('/')
    } catch (failure) {
      const message = nativeErrorMessage(failure)
      const domain = cleanDomain(recordAddress(record) ?? record.id)
      if (/token/i.test(message) && domain !== null) {
        try {
          await beginSignIn(domain)
        } catch (signInFailure) {
          error.value = nativeErrorMessage(signInFailure)
        }
      } else {
        error.value = message
      }
    } finally {
      busy.value = false
    }
  }

  async function removeWorkspace(record: WorkspaceRecord): Promise<void> {
    try {
      await desktop.removeWorkspace(record.id)
    } catch (failure) {
      error.value = nativeErrorMessage(failure)
    }
  }

  async function openCreateSite(): Promise<void> {
    createOpen.value = false
    await openUrl(settings.siteUrl).catch((failure) => {
      error.value = nativeErrorMessage(failure)
    })
  }

  return {
    preset,
    address,
    busy,
    probing: probingNow,
    waiting,
    error,
    createOpen,
    caption,
    canContinue,
    showSaved,
    workspaces: computed(() => desktop.workspaces),
    mount,
    init,
    continueSignIn,
    startOver,
    chooseWorkspace,
    removeWorkspace,
    openCreateSite,
  }
}
