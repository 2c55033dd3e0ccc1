// The section's texts come from the server's vault module: fetched once per
// locale while the view lives, English when the locale has none.
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { mergeExtensionMessages } from '@core/i18n'
import { logApiError } from '@core/logging/logApiError'
import { pathLocale } from './vaultRules'

const FALLBACK = 'en-US'

const isTable = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value)

async function fetchTexts(locale: string): Promise<Record<string, unknown>> {
  const answer = await api.get(apiPath`/installed-extensions/ext_password_vault/lang/${locale}/frontend`)
  if (!isTable(answer.data)) throw new Error('Not a text table')
  return answer.data
}

/** A loader for one view: each locale is fetched at most once. */
export function vaultTextLoader(): (locale: string) => Promise<void> {
  const done = new Map<string, Promise<void>>()
  return (locale) => {
    const asked = pathLocale(locale) ?? FALLBACK
    let run = done.get(asked)
    if (!run) {
      run = (async () => {
        let texts: Record<string, unknown>
        try {
          texts = await fetchTexts(asked)
        } catch (error) {
          if (asked === FALLBACK) return logApiError('Failed to load vault texts:', error)
          try {
            texts = await fetchTexts(FALLBACK)
          } catch (fallbackError) {
            return logApiError('Failed to load vault texts:', fallbackError)
          }
        }
        // The merge keeps prototype names out of the catalogue.
        mergeExtensionMessages(texts)
      })()
      done.set(asked, run)
    }
    return run
  }
}
