// The AI clipboard parse, as a deterministic stand-in: "Key: value" lines
// become extracted fields (dotted keys nest), and "Name <address>" lines
// become key contacts. Nothing recognised answers an empty extraction.
import { invalid } from '../http.mjs';

const ENTITY_TYPES = ['group_account', 'department', 'hiring_candidate'];
const snake = (text) =>
  text
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9.]+/g, '_')
    .replace(/^_+|_+$/g, '');

export function parseClipboard(text) {
  const extracted = {};
  const contacts = [];
  for (const line of String(text).split(/\r?\n/)) {
    const person = /^\s*([^<>:]+?)\s*<([^<>@\s]+@[^<>\s]+)>\s*$/.exec(line);
    if (person) {
      contacts.push({ name: person[1], email: person[2] });
      continue;
    }
    const field = /^\s*([^:]+):\s*(.+?)\s*$/.exec(line);
    if (!field) continue;
    const path = snake(field[1]).split('.').filter(Boolean);
    if (path.length === 0 || path.some((p) => p === '__proto__' || p === 'constructor' || p === 'prototype')) continue;
    let at = extracted;
    path.slice(0, -1).forEach((key) => {
      if (typeof at[key] !== 'object' || at[key] === null) at[key] = {};
      at = at[key];
    });
    at[path.at(-1)] = field[2];
  }
  return { extracted_data: extracted, key_contacts: contacts.length ? contacts : null };
}

export function register({ router }) {
  router.post('/api/clipboard-parse', (ctx) => {
    const body = ctx.body ?? {};
    if (typeof body.source_text !== 'string' || body.source_text.trim() === '')
      throw invalid({ source_text: ['The source text is required.'] });
    if (!ENTITY_TYPES.includes(body.entity_type)) throw invalid({ entity_type: ['The entity type is invalid.'] });
    if (body.entity_id === undefined || body.entity_id === null || body.entity_id === '')
      throw invalid({ entity_id: ['The entity id is required.'] });
    return { data: parseClipboard(body.source_text) };
  });
}
