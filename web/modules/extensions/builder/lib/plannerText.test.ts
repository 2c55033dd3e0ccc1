import { describe, expect, it } from 'vitest'
import { cleanPlannerText } from './plannerText'

describe('the planner text shown', () => {
  it.each([
    ['a marker at the end', 'Ready. <!--PM_READINESS:{"ready":true}-->', 'Ready.'],
    ['a marker between lines', 'One\n<!--PM_READINESS:{"ready":false,"missing":["x"]}-->\nTwo', 'OneTwo'],
    ['several markers', '<!--PM_READINESS:a--> A <!--PM_READINESS:b-->', 'A'],
    ['an unterminated marker, cut to the end', 'Plan so far <!--PM_READINESS:{"ready":tr', 'Plan so far'],
    ['another comment ending in :true}', 'Done <!--SIGNAL:{"final":true}-->', 'Done'],
    ['an ordinary comment, kept', 'Keep <!-- note -->', 'Keep <!-- note -->'],
    ['the blanks around the text', '  plain  ', 'plain'],
  ])('%s', (_case, text, shown) => {
    expect(cleanPlannerText(text)).toBe(shown)
  })
})
