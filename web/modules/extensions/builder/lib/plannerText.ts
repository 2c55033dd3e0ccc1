// The planner's words as the user sees them: the readiness markers it leaves
// for the server are cut out, with the blanks around them.

const MARKER = /\s*<!--PM_READINESS:[\s\S]*?-->\s*/g
const UNTERMINATED = /\s*<!--PM_READINESS:[\s\S]*$/
const SIGNAL = /\s*<!--(?:(?!-->)[\s\S])*:true}-->\s*/g

export function cleanPlannerText(text: string): string {
  return text.replace(MARKER, '').replace(SIGNAL, '').replace(UNTERMINATED, '').trim()
}
