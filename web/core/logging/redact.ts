// Links and addresses can carry a bearer token (`vask://connect?...&token=`),
// an error text can quote an Authorization header, and a signing path holds
// the signer's token; anything written to the console or the diagnostics goes
// through here first.
const SECRET_KEYS = ['token', 'access_token', 'refresh_token']

export function redactUrl(url: unknown): string {
  const text = String(url)
  return text
    .replace(new RegExp(`([?&#](?:${SECRET_KEYS.join('|')})=)[^&#\\s]*`, 'gi'), (_match, key: string) => `${key}[redacted]`)
    .replace(/\b(Bearer\s+)[^\s"',]+/gi, '$1[redacted]')
    .replace(/(\/signing\/)[^/?#\s"']+/g, '$1…')
}

/**
 * Every address in the text cut to scheme, host and path: an agent's pages
 * carry tokens in their queries (magic links, reset links, OAuth codes).
 */
export function cutAddresses(text: unknown): string {
  return redactUrl(
    String(text).replace(
      /\b([a-z][a-z0-9+.-]*:\/\/[^\s?#"'<>]*)(\?[^\s#"'<>]*)?(#[^\s"'<>]*)?/gi,
      (_m, base: string, query?: string, hash?: string) => {
        return base + (query ? '?…' : '') + (hash ? '#…' : '')
      },
    ),
  )
}
