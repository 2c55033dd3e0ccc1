// The workspace's branding pictures, public like the files a web server keeps
// under storage: logos and app icons in several sizes. Each is a small SVG
// naming itself, so a test can tell which one a page shows.
import { notFound } from '../http.mjs';
import { Reply } from '../router.mjs';

export const BRANDING_FILES = Object.freeze([
  'logo.svg',
  'logo-new.svg',
  'icon-16.svg',
  'icon-32.svg',
  'icon-180.svg',
  'icon-192.svg',
  'icon-512.svg',
]);

const svg = (name) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="120" height="40" viewBox="0 0 120 40"><rect width="120" height="40" fill="#2b6cb0"/><text x="6" y="26" font-size="14" fill="#fff">${name}</text></svg>`;

export function register({ router }) {
  router.get('/storage/branding/:file', (ctx) => {
    const name = ctx.params.file;
    if (!BRANDING_FILES.includes(name)) throw notFound('No such file.');
    return Reply.bytes(200, svg(name), 'image/svg+xml', { 'Cache-Control': 'no-store' });
  });
}
