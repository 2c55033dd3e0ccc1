// Parsing a pasted sheet of 10,000 attendees (separator guess, quotes, header
// guess) against a plain line and comma split of the same text (target: within 3x).
import { bench, describe } from 'vitest'
import { looksLikeHeader, parseSheet } from './attendeeImport'

// One row in ten has a quoted company holding a comma, as sheets exported from
// a contacts program do.
const TEXT = [
  'Name,Email,Company,Country,Role',
  ...Array.from({ length: 10_000 }, (_, i) =>
    i % 10 === 0
      ? `Person ${i},person${i}@example.test,"Company ${i % 97}, Ltd",GB,speaker`
      : `Person ${i},person${i}@example.test,Company ${i % 97},DE,general`,
  ),
].join('\r\n')

export let sink = 0
const RUN = { time: 3000, warmupTime: 1000 }

describe('a pasted sheet of 10,000 rows', () => {
  bench(
    'a plain line and comma split (baseline)',
    () => {
      const rows = TEXT.split('\n').map((line) => line.split(','))
      sink += rows.length
    },
    RUN,
  )

  bench(
    'the import parser',
    () => {
      const sheet = parseSheet(TEXT)!
      sink += sheet.rows.length + Number(looksLikeHeader(sheet.rows[0]))
    },
    RUN,
  )
})
