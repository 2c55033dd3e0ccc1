// A developer extension's MCP tools (its new versions are checked with the
// brief rows).
import { notFound } from '../http.mjs';

function extensionOf(ctx) {
  const id = Number(ctx.params.id);
  const ext = ctx.store('developerStudio').extensions.find((e) => e.id === id);
  if (!ext) throw notFound('No such extension.');
  return ext;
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
}
