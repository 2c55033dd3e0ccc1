// The workspace's own settings that staff change from the frame: the top
// bar's colours. Colours are "#RRGGBB" or null; anything else is refused.
import { forbidden, invalid } from '../http.mjs';

const COLOR = /^#[0-9a-fA-F]{6}$/;
const FIELDS = ['bar_color', 'primary_text_color'];

export function register({ router }) {
  router.put('/api/tenant/settings', (ctx) => {
    if (!ctx.user.is_admin) throw forbidden();
    const body = ctx.body && typeof ctx.body === 'object' ? ctx.body : {};
    for (const field of FIELDS) {
      if (!(field in body)) continue;
      const value = body[field];
      if (value !== null && !(typeof value === 'string' && COLOR.test(value))) {
        throw invalid({ [field]: ['The colour must be a hexadecimal colour such as #1F3A5F.'] });
      }
    }
    for (const field of FIELDS) if (field in body) ctx.tenant[field] = body[field];
    return { data: Object.fromEntries(FIELDS.map((f) => [f, ctx.tenant[f] ?? null])) };
  });
}
