// The "@" list of a workspace indexed in the page: one keystroke's filtering
// over 10,000 contacts against a plain substring scan of their names
// (target: at most 2x).
import { bench, describe } from 'vitest'
import { buildCommands, combineCandidates, commandMatches, firstMatches, localCandidates } from './mentions'

const CONTACTS = Array.from({ length: 10_000 }, (_, i) => ({
  id: i + 1,
  display_name: `Contact ${i} ${['Ada', 'Grace', 'Alan', 'Edsger', 'Barbara'][i % 5]} ${['Lovelace', 'Hopper', 'Turing'][i % 3]}`,
  email: `person${i}@example.test`,
  company: i % 7 === 0 ? `Company ${i}` : undefined,
}))
const QUERIES = ['a', 'ad', 'ada', 'ada l', 'zzz', 'person99', 'turing']
const LOCAL = localCandidates({ indexes: { contacts: { items: CONTACTS } }, folders: [] })
const COMMANDS = buildCommands([{ key: 'contacts', labelKey: null, mentions: true, indexed: true, atCommands: [] }], () => null, false)

export let sink = 0
const RUN = { time: 3000, warmupTime: 1000 }

describe('one keystroke over 10,000 local contacts', () => {
  bench(
    'a substring scan of the names (baseline)',
    () => {
      for (const q of QUERIES) sink += CONTACTS.filter((c) => c.display_name.toLowerCase().includes(q)).length
    },
    RUN,
  )

  bench(
    'the mention list',
    () => {
      for (const q of QUERIES) {
        const found = [...firstMatches(LOCAL, q), ...COMMANDS.filter((c) => commandMatches(c, q))]
        sink += combineCandidates(found, [], []).length
      }
    },
    RUN,
  )
})
