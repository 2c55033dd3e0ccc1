// The outside names the connection view offers, fixed when the page is built.
import { settings } from '@core/config/settings'

const hosts = import.meta.env.VITE_STUDIO_EGRESS_HOSTS as string | undefined

function hostList(value: string | undefined, fallback: string[]): string[] {
  const list = (value ?? '')
    .split(',')
    .map((h) => h.trim())
    .filter((h) => /^(\*\.)?[a-z0-9.-]+$/i.test(h))
  return list.length > 0 ? list : fallback
}

export const connectSettings = Object.freeze({
  /** The platform hosts an agent's sandbox must reach to upload a bundle. */
  egressHosts: Object.freeze(
    hostList(hosts, [settings.workspaceDomain, `*.${settings.workspaceDomain}`, `uploads.${settings.workspaceDomain}`]),
  ),
  /** The build guide's anchor in the documentation site. */
  buildGuideAnchor: '#developer-build',
})

/** "1" hides the connection guide; the developer settings' "Show" removes it. */
export const HELPER_DISMISSED_KEY = 'dev-connect-helper-dismissed'
