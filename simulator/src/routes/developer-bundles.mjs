// A developer extension's MCP tools and its new-version uploads. An upload
// must be a zip archive; one whose archive holds the text "FAIL-CHECKS"
// uploads but does not pass the checks, so the studio sees both verdicts.
import { ApiError, invalid, notFound } from '../http.mjs';

const ZIP_MAGIC = Buffer.from([0x50, 0x4b, 0x03, 0x04]);
const MAX_BUNDLE = 5 * 1024 * 1024;

function extensionOf(ctx) {
  const id = Number(ctx.params.id);
  const ext = ctx.store('developerStudio').extensions.find((e) => e.id === id);
  if (!ext) throw notFound('No such extension.');
  return ext;
}

function nextVersion(version) {
  const parts = String(version ?? '0.0.0')
    .split('.')
    .map((n) => Number(n) || 0);
  while (parts.length < 3) parts.push(0);
  parts[2] += 1;
  return parts.slice(0, 3).join('.');
}

export function register({ router }) {
  router.get('/api/developer/extensions/:id/mcp-tools', (ctx) => {
    const ext = extensionOf(ctx);
    if (!ext.extension_id) return { data: [] };
    return {
      data: [
        { name: `${ext.extension_id}.list`, description: 'List the records.' },
        { name: `${ext.extension_id}.create`, description: 'Create a record.' },
      ],
    };
  });

  router.post('/api/developer/extensions/:id/upload-bundle', (ctx) => {
    const ext = extensionOf(ctx);
    const file = ctx.body?.files?.find((f) => f.field === 'bundle');
    if (!file) throw invalid({ bundle: ['Choose a bundle.'] });
    if (file.size > MAX_BUNDLE) throw new ApiError(422, { error: 'The bundle is over 5 MB.' });
    if (!file.bytes.subarray(0, 4).equals(ZIP_MAGIC)) throw new ApiError(422, { error: 'The bundle is not a zip archive.' });
    if (file.bytes.includes('FAIL-CHECKS')) {
      return { data: { verdict: 'fail', issues: ['index.js does not expose AppExtension.mount.'] } };
    }
    ext.version = nextVersion(ext.version);
    ext.updated_at = new Date().toISOString();
    return { data: { verdict: 'pass', version: ext.version } };
  });
}
