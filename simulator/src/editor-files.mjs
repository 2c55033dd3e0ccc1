// The code editor's package files on the "cdn" host, read from the web
// interface's installed registry package: "/monaco-editor@0.45.0/min/vs/…"
// as published, and "/monaco-editor-tampered@0.45.0/min/vs/…" the same files
// with the editor's main script changed by one comment, which a verifying
// loader must refuse. A program that resolves the editor's public host to
// this one asks for "/npm/monaco-editor@0.45.0/min/vs/…": which of the two
// copies answers there is chosen by the control plane.
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

export const EDITOR_VERSION = '0.45.0';
// Found when first asked: a test bundler may give this module another kind of address.
const root = () => fileURLToPath(new URL('../../web/node_modules/monaco-editor/min/vs/', import.meta.url));
const PREFIXES = {
  [`/monaco-editor@${EDITOR_VERSION}/min/vs/`]: false,
  [`/monaco-editor-tampered@${EDITOR_VERSION}/min/vs/`]: true,
};
const PUBLIC_PREFIX = `/npm/monaco-editor@${EDITOR_VERSION}/min/vs/`;
export const EDITOR_COPIES = ['published', 'tampered'];
const TAMPERED = 'editor/editor.main.js';
const TYPES = {
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.ttf': 'font/ttf',
};

/** The file for a "cdn" path, or null when it names none; `publicCopy` answers under the public path. */
export async function editorFile(pathname, publicCopy = 'published') {
  let prefix = Object.keys(PREFIXES).find((p) => pathname.startsWith(p));
  let tampered = prefix ? PREFIXES[prefix] : false;
  if (!prefix && pathname.startsWith(PUBLIC_PREFIX)) {
    prefix = PUBLIC_PREFIX;
    tampered = publicCopy === 'tampered';
  }
  if (!prefix) return null;
  const rel = normalize(decodeURIComponent(pathname.slice(prefix.length)));
  if (rel.startsWith('..') || rel.includes(`${sep}..`) || rel.startsWith(sep)) return null;
  let body;
  try {
    body = await readFile(join(root(), rel));
  } catch {
    return null;
  }
  if (tampered && rel.split(sep).join('/') === TAMPERED) {
    body = Buffer.concat([body, Buffer.from('\n/* changed on the way */\n')]);
  }
  return { body, type: TYPES[extname(rel)] ?? 'application/octet-stream' };
}
