// Up to two letters for an avatar: the first letters of the first and last
// word of the name, else the e-mail's first letter.
export function initialsOf(name: string | null | undefined, email: string | null | undefined): string {
  const words = (name ?? '').trim().split(/\s+/).filter(Boolean)
  if (words.length > 0) {
    const first = [...words[0]][0] ?? ''
    const last = words.length > 1 ? ([...words[words.length - 1]][0] ?? '') : ''
    return (first + last).toUpperCase()
  }
  const letter = [...(email ?? '').trim()][0]
  return letter ? letter.toUpperCase() : '?'
}
