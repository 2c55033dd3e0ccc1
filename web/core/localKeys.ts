// Local-storage keys removed as a group; storage that cannot be reached (a
// locked-down profile) has nothing to remove.
export function removeStoredKeys(keys: readonly string[]): void {
  for (const key of keys) {
    try {
      localStorage.removeItem(key)
    } catch {
      // nothing to remove
    }
  }
}
