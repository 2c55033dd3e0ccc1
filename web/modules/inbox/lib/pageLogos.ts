// Sender logos for a page of mail: cached ones go in with the page, the
// others are found together and put in by one change of the list.
import type { useSenderLogos } from '@core/avatars/senderLogos'
import type { MessageSummary } from './mailList'

type SenderLogos = ReturnType<typeof useSenderLogos>

const senderOf = (m: MessageSummary) => m.from?.address

function withLogos(list: MessageSummary[], logoOf: (address: string | undefined) => string | null | undefined): MessageSummary[] {
  return list.map((m) => {
    const url = m.logo_url ? null : logoOf(senderOf(m))
    return url ? { ...m, logo_url: url } : m
  })
}

export function pageLogos(logos: SenderLogos) {
  return {
    withCached: (list: MessageSummary[]) => withLogos(list, (address) => logos.getDomainLogoUrl(address)),
    /** The list with the page's other logos, once all are found; null when none was. */
    async found(list: MessageSummary[]): Promise<((shown: MessageSummary[]) => MessageSummary[]) | null> {
      const found = await logos.resolveLogos(list.filter((m) => !m.logo_url).map(senderOf))
      return found.size === 0 ? null : (shown) => withLogos(shown, (address) => found.get(address ?? ''))
    },
  }
}
