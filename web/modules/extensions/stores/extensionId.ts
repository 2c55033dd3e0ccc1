// Extension ids reach request paths from tabs, agent replies and notification
// data; only this shape is ever sent.
const EXTENSION_ID = /^[A-Za-z0-9_][A-Za-z0-9_.-]{0,99}$/

export const isExtensionId = (value: unknown): value is string => typeof value === 'string' && EXTENSION_ID.test(value)
